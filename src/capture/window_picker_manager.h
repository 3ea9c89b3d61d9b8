#pragma once

#include "capture/highlight_window_controller.h"
#include "capture/window_picker.h"
#include "platform/screen/screen_provider.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class PointerGrab;

enum class WindowPickerManagerListeningState { listening, notListening };

// Lets the user point at a window: while it listens, the application window
// under the pointer is outlined in red, a left click picks the window under
// the pointer (none over the bare desktop) and Escape cancels.
//
// On X11 it holds the pointer and keyboard while it listens (PointerGrab),
// so the click that picks a window does not also reach it. Main thread.
class WindowPickerManager final : public QObject {
  Q_OBJECT

 public:
  using Callback = std::function<void(std::optional<SystemWindow>)>;

  explicit WindowPickerManager(std::shared_ptr<ScreenProvider> screens = systemScreenProvider());
  ~WindowPickerManager() override;

  // Stops any pick, then listens. After a click the callback gets the window
  // (or none) and the manager goes on listening until its owner stops it;
  // Escape stops it and calls the callback with none. A pointer held by
  // the shortcut that started the pick is waited for without blocking; when
  // the pointer cannot be had (another program keeps it) the pick ends as
  // Escape would end it, and the reason is logged.
  void startListening(Callback callback);
  // Ends a pick without calling the callback; events still queued do
  // nothing.
  void stopListening();

  WindowPickerManagerListeningState listeningState() const { return listeningState_; }
  // The outline shown now, if any.
  HighlightWindowController* highlightWindowController() const { return highlightWindowController_.get(); }

 private:
  void handleEvent(bool leftMouseUp);
  void cancel();
  void closeHighlight();

  std::shared_ptr<ScreenProvider> screens_;
  std::unique_ptr<PointerGrab> grab_;
  std::unique_ptr<HighlightWindowController> highlightWindowController_;
  Callback windowSelectedCallback_;
  WindowPickerManagerListeningState listeningState_ = WindowPickerManagerListeningState::notListening;
  // Raised by every start and stop, so events queued for an earlier pick are
  // recognised and dropped.
  quint64 generation_ = 0;
};

}  // namespace kelvo
