#pragma once

#include <QPoint>
#include <QRectF>

#include <functional>
#include <optional>

class QWidget;

namespace kelvo {

// Brings one of the program's ordinary windows (editors, settings, the GIF
// settings) on screen: a normal window (not kept above others), shown, in
// front and active, at `globalFrame` (global coordinates, placed at once,
// without animation) or centred on the screen it stands on. Then the
// program comes to the front through the activator, when one is set. Main
// thread.
void presentWindow(QWidget& window, const std::optional<QRectF>& globalFrame = std::nullopt);

// Moves a top-level window so that it stands with its window manager's
// frame centred on `centre` (root coordinates), also before its first
// showing: then it is framed where it is placed and never moved after.
// Main thread; before a first showing it waits for the window manager's
// answer (see WindowFrame::extentsBeforeMapping()).
void placeCentred(QWidget& window, QPoint centre);

// What the program does to come to the front as a regular application;
// set once by the application at start-up.
void setWindowPresentationActivator(std::function<void()> activator);

// A window controller whose window is presented the shared way.
class MiniaturizableWindowController {
 public:
  virtual ~MiniaturizableWindowController() = default;
  // None while the controller has no window.
  virtual QWidget* presentedWindow() const = 0;

  // presentWindow() for the controller's window; without one only the
  // program comes to the front.
  void present(const std::optional<QRectF>& globalFrame = std::nullopt);
};

}  // namespace kelvo
