#pragma once

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace kelvo {

// The length of a status item that takes the room its content needs.
inline constexpr double variableStatusItemLength = -1;

// The program's item in the desktop's tray: a button with an image, a short
// title (the upload percentage, the recording time) and an action for a click.
//
// A tray icon has neither a title nor a length of its own: the title is drawn
// into the icon and set as its tooltip, and the length is kept as a model
// value, so the rules about widths hold as they would in a menu bar.
// Main thread only.
class StatusItem {
 public:
  virtual ~StatusItem() = default;

  virtual double length() const = 0;
  virtual void setLength(double length) = 0;

  // Whether the item has a button; without one the title, the image and the
  // popover have nowhere to go.
  virtual bool hasButton() const = 0;

  virtual QString title() const = 0;
  virtual void setTitle(const QString& title) = 0;
  virtual void setImage(const QIcon& image) = 0;

  // The width of the button's frame, in points.
  virtual double buttonWidth() const = 0;
  // The font the button sets its title in; none when it has none.
  virtual std::optional<QFont> buttonFont() const = 0;
  // The button's place on the screen, in window-system (X11 root)
  // coordinates; none where the tray does not tell.
  virtual std::optional<QRect> buttonGeometry() const = 0;

  // Called on the main thread when the user clicks the button.
  virtual void setAction(std::function<void()> action) = 0;
};

}  // namespace kelvo
