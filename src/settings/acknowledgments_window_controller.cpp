/*
 * Builds, shows and closes a self-deleting window around the acknowledgements view. open() reuses
 * the window its caller's QPointer still holds or creates one, and closeEvent() tells the delegate
 * before the window is deleted.
 */
#include "settings/acknowledgments_window_controller.h"

#include "controls/miniaturizable_window_controller.h"
#include "settings/acknowledments_view_controller.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace kelvo {

AcknowledgmentsWindowController::AcknowledgmentsWindowController(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      content_(new AcknowledmentsViewController) {
  setObjectName(QStringLiteral("AcknowledgmentsWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(qtTrId("acknowledgements_title"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content_);
  resize(480, 270);
}

AcknowledgmentsWindowController::~AcknowledgmentsWindowController() = default;

void AcknowledgmentsWindowController::present() {
  // Placed before show(), so the window doesn't appear elsewhere first.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) placeCentred(*this, screen->availableGeometry().center());
  show();
  raise();
  activateWindow();
}

AcknowledgmentsWindowController* AcknowledgmentsWindowController::open(
    QPointer<AcknowledgmentsWindowController>& holder, AcknowledgmentsWindowControllerDelegate* delegate) {
  // Deletion on close empties the QPointer, so the next call builds a fresh window.
  if (!holder) holder = new AcknowledgmentsWindowController;
  // The latest caller's delegate replaces the earlier one; it is a plain pointer and must outlive
  // its use here.
  holder->setDelegate(delegate);
  holder->present();
  return holder;
}

void AcknowledgmentsWindowController::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // A refused close leaves the window open, so the delegate isn't told.
  if (event->isAccepted() && delegate_) delegate_->acknowledgmentsWindowWillClose();
}

}  // namespace kelvo
