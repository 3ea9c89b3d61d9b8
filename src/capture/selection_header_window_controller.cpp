/*
 * Creates the header's content and a bare window and passes both to the tool window base, along
 * with a callback that computes the window's shape from the pin button's current place.
 */
#include "capture/selection_header_window_controller.h"

#include "controls/image_button.h"

namespace kelvo {

namespace {

// What shows of the header: the round pin image, wherever the layout put
// it.
ToolWindowController::Shape headerShape(SelectionHeaderViewController* content) {
  // showsPinButton() is asked first because pinButton() would otherwise create a button just to
  // measure it.
  return [content] {
    if (!content->showsPinButton()) return QRegion();
    QWidget* pin = content->pinButton();
    // Qt also reports the button as not visible while a parent is hidden, so the region is then
    // empty.
    if (!pin->isVisible()) return QRegion();
    return QRegion(QRect(pin->mapTo(content->window(), QPoint(0, 0)), pin->size()), QRegion::Ellipse);
  };
}

}  // namespace

SelectionHeaderWindowController::SelectionHeaderWindowController(Container& container,
                                                                 std::shared_ptr<ScreenProvider> screens)
    : SelectionHeaderWindowController(std::make_unique<QWidget>(), new SelectionHeaderViewController(container),
                                      std::move(screens)) {}

SelectionHeaderWindowController::SelectionHeaderWindowController(std::unique_ptr<QWidget> window,
                                                                 SelectionHeaderViewController* content,
                                                                 std::shared_ptr<ScreenProvider> screens)
    : ToolWindowController(std::move(window), content, std::move(screens), headerShape(content)), content_(content) {
  // The constructor parameter hides the accessor and has already been moved from, so this-> is
  // required.
  this->window()->setObjectName(QStringLiteral("selectionHeaderWindow"));
  unmapWhenFadedOut(*content);
}

}  // namespace kelvo
