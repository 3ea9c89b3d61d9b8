/*
 * Puts the text recognition button in a tool window and supplies the function that describes the
 * window's visible shape as the ellipse of that button.
 */
#include "capture/ocr_toolbar_window_controller.h"

#include "controls/button_with_image_insets.h"

namespace kelvo {

namespace {

// What shows: the round button, while it is shown.
ToolWindowController::Shape ocrToolbarShape(OCRToolbarViewController* content) {
  // The lambda keeps a plain pointer, so content must outlive every call to it. The region is
  // worked out afresh on each call and so follows the button's position and visibility.
  return [content] {
    QWidget* button = content->ocrTextButton();
    if (!button->isVisible()) return QRegion();
    // The button's corner is mapped to window coordinates: a 32 x 32 button at (4, 4) gives the
    // circle inside that square.
    return QRegion(QRect(button->mapTo(content->window(), QPoint(0, 0)), button->size()), QRegion::Ellipse);
  };
}

}  // namespace

OCRToolbarWindowController::OCRToolbarWindowController(std::shared_ptr<ScreenProvider> screens)
    : OCRToolbarWindowController(std::make_unique<QWidget>(), new OCRToolbarViewController(), std::move(screens)) {}

OCRToolbarWindowController::OCRToolbarWindowController(std::unique_ptr<QWidget> window,
                                                       OCRToolbarViewController* content,
                                                       std::shared_ptr<ScreenProvider> screens)
    : ToolWindowController(std::move(window), content, std::move(screens), ocrToolbarShape(content)),
      content_(content) {
  // The parameter named window hides the accessor and has already been moved from, so this-> is
  // needed to reach the window.
  this->window()->setObjectName(QStringLiteral("ocrToolbarWindow"));
}

}  // namespace kelvo
