/*
 * Joins the size control's view and window under the common tool window controller, adding the
 * shape to cut and an animated move. The shape is computed anew at each cut, from the backdrop's
 * current place and visibility.
 */
#include "capture/size_control_window_controller.h"

#include <QPainterPath>

namespace kelvo {

namespace {

// What shows of the size control: the rounded backdrop with the button on it.
ToolWindowController::Shape sizeControlShape(SizeControlViewController* content) {
  return [content] {
    QRegion region;
    QWidget* backdrop = content->effectView();
    // isVisible() is false while the window itself is hidden, so a cut before showing yields an
    // empty region; the base class cuts again once the window is shown.
    if (backdrop->isVisible()) {
      QPainterPath rounded;
      // The mask is in window coordinates, hence the mapping from the backdrop's own.
      rounded.addRoundedRect(QRectF(backdrop->mapTo(content->window(), QPoint(0, 0)), backdrop->size()),
                             SizeControlViewController::effectViewCornerRadius,
                             SizeControlViewController::effectViewCornerRadius);
      region += QRegion(rounded.toFillPolygon().toPolygon());
    }
    // The button lies on the backdrop.
    return region;
  };
}

}  // namespace

SizeControlWindowController::SizeControlWindowController(Container& container,
                                                         std::shared_ptr<ScreenProvider> screens)
    : SizeControlWindowController(std::make_unique<SizeControlWindow>(), new SizeControlViewController(container),
                                  std::move(screens)) {}

SizeControlWindowController::SizeControlWindowController(std::unique_ptr<SizeControlWindow> window,
                                                         SizeControlViewController* content,
                                                         std::shared_ptr<ScreenProvider> screens)
    : ToolWindowController(std::move(window), content, std::move(screens), sizeControlShape(content)),
      content_(content) {
  // The parameter of the same name hides the method and was emptied by the move above, so the
  // window is reached through this.
  this->window()->setObjectName(QStringLiteral("sizeControlWindow"));
}

void SizeControlWindowController::setFrameAnimated(const QRectF& frame) {
  // Stored first, so frame() gives the target during the whole animation, not the place the window
  // has reached.
  storeFrame(frame);
  sizeControlWindow()->setGeometryAnimated(screens().coordinates().globalToX11Pixels(frame));
}

}  // namespace kelvo
