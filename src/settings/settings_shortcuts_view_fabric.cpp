/*
 * Fits a scroll view into a host widget and gives it a form to scroll. The first step styles the
 * view and leaves an event filter on the host, which places the view again whenever the host is
 * resized or shown.
 */
#include "settings/settings_shortcuts_view_fabric.h"

#include <QEvent>
#include <QObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace kelvo {
namespace {

// Keeps the scroll view on its root's edges, less the bottom band.
class EdgesFollower final : public QObject {
 public:
  EdgesFollower(QWidget* root, QScrollArea* scrollView, int bottomOffset)
      : QObject(scrollView), root_(root), scrollView_(scrollView), bottomOffset_(bottomOffset) {
    root->installEventFilter(this);
    apply();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == root_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) apply();
    return false;
  }

 private:
  void apply() {
    // A root 400 high with an offset of -60 gives a height of 340; a root lower than the band
    // gives 0, not a negative height.
    scrollView_->setGeometry(0, 0, root_->width(), std::max(0, root_->height() + bottomOffset_));
  }

  QWidget* root_;
  QScrollArea* scrollView_;
  int bottomOffset_;
};

}  // namespace

void SettingsShortcutsViewFabric::embedScrollView(QWidget* root, QScrollArea* scrollView, int bottomOffset) {
  scrollView->setParent(root);
  scrollView->setFrameShape(QFrame::NoFrame);
  scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollView->setAutoFillBackground(false);
  scrollView->viewport()->setAutoFillBackground(false);
  scrollView->setBackgroundRole(QPalette::Window);
  // The scroll view is the follower's QObject parent and deletes it, so no pointer is kept here.
  new EdgesFollower(root, scrollView, bottomOffset);
  scrollView->show();
}

void SettingsShortcutsViewFabric::embedDocumentView(QWidget* documentView, QScrollArea* scrollView) {
  documentView->setAutoFillBackground(false);
  scrollView->setWidgetResizable(true);
  scrollView->setWidget(documentView);
  // QScrollArea::setWidget turns background filling on for its widget, so it has to be switched
  // off again after that call.
  scrollView->widget()->setAutoFillBackground(false);
}

}  // namespace kelvo
