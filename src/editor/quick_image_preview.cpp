/*
 * Brings windows to the front and builds a simple window that shows one picture. The assembler
 * stores the picture in the content, which hands it to its canvas at the first show, so the
 * picture has to be stored before the window is presented. Showing, placing and raising all go
 * through one shared function.
 */
#include "editor/quick_image_preview.h"

#include "controls/miniaturizable_window_controller.h"
#include "editor/picture_decorator_canvas_view.h"

#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace kelvo {

namespace {
constexpr QSize kWindowSize(700, 800);
constexpr QSize kCanvasSize(500, 500);
}  // namespace

void presentCentredWindow(QWidget* window) {
  if (!window) return;
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  // Only a hidden window is moved. One that is already open, or minimised, which Qt still counts
  // as visible, keeps the place the user gave it.
  if (screen && !window->isVisible()) placeCentred(*window, screen->availableGeometry().center());
  window->showNormal();
  window->raise();
  window->activateWindow();
}

QuickImagePreviewController::QuickImagePreviewController(QWidget* parent)
    : QWidget(parent), canvasView_(new ImageSocialEditorCanvasView) {
  canvasView_->setFixedSize(kCanvasSize);
  auto* layout = new QGridLayout(this);
  layout->addWidget(canvasView_, 0, 0, Qt::AlignCenter);
}

void QuickImagePreviewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again after a hide, so the flag limits the hand-over to the first one; a
  // picture stored later does not reach the canvas from here.
  if (appeared_) return;
  appeared_ = true;
  if (imageToDisplay) canvasView_->setImage(*imageToDisplay);
}

QuickImagePreviewWindowController::QuickImagePreviewWindowController(QuickImagePreviewController* content)
    : QWidget(nullptr, Qt::Window), content_(content) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content_);
  resize(kWindowSize);
}

std::unique_ptr<QuickImagePreviewWindowController> QuickImagePreviewAssembler::assemble(const QImage& image) const {
  auto* content = new QuickImagePreviewController;
  content->imageToDisplay = image;
  return std::make_unique<QuickImagePreviewWindowController>(content);
}

}  // namespace kelvo
