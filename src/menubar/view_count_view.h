#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace kelvo {

// The dark rounded badge with an eye and the number of views of an uploaded
// capture. Its width follows the count's text.
class ViewCountView final : public QWidget {
  Q_OBJECT

 public:
  explicit ViewCountView(QWidget* parent = nullptr);

  QLabel* iconView() const { return iconView_; }
  QLabel* countTextField() const { return countTextField_; }

  // 999, 1.5k, 12k.
  static QString formattedCount(qint64 count);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* iconView_;
  QLabel* countTextField_;
};

}  // namespace kelvo
