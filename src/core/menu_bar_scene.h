#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace kelvo {

// The popover list as the start-up service holds it: assembled once from a
// new view model, with the start-up service as the delegate of the list and
// of its gear menu.
class MenuBarScene {
 public:
  virtual ~MenuBarScene() = default;

  // The list's view, shown as the popover's content (the popover takes it
  // over then).
  virtual QWidget* viewController() = 0;
  // Whether the list's router has a modal window open (the popover must not
  // close then).
  virtual bool modalWindowPresented() const = 0;
  // Brings that modal window to the front.
  virtual void raiseModalWindow() {}
  // Ends that modal window as if it had been cancelled.
  virtual void cancelModalWindow() {}
};

}  // namespace kelvo
