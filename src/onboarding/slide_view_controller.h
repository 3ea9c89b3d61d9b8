#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

namespace kelvo {

class PageView;

// A carousel page that shows one PageView over its whole area. Only such
// pages slide their content in when they come into view.
class SlideViewController final : public QWidget {
  Q_OBJECT

 public:
  explicit SlideViewController(PageView* pageView, QWidget* parent = nullptr);

  PageView* pageView() const { return pageView_; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  PageView* pageView_;
};

// Makes the slides of the login carousel.
class SlideViewControllerFactory {
 public:
  SlideViewController* make(const QIcon& image, const QString& title, const QString& description) const;
};

}  // namespace kelvo
