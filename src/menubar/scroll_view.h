#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

namespace kelvo {

// Holds the popover's list. While `disableScroll` is set, the scroll wheel
// over the list (its viewport and scroll bars) does nothing: the list does
// not scroll and the popover around it does not get the wheel either.
class ScrollView final : public QWidget {
  Q_OBJECT

 public:
  explicit ScrollView(QWidget* parent = nullptr);

  bool disableScroll = false;

  // The list shown, filling the view; it becomes the view's child.
  void setDocumentView(QAbstractScrollArea* view);
  QAbstractScrollArea* documentView() const { return documentView_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QAbstractScrollArea> documentView_;
};

}  // namespace kelvo
