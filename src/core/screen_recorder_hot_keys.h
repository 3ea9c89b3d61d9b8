#pragma once

#include "core/key_combo.h"
#include "core/screencast_events_handler.h"

#include <functional>
#include <memory>

namespace kelvo {

class HotKeySettingsService;

// The global hot keys that control a running recording from any program:
// stop, stop and trim, pause or resume. They are registered when the
// recording starts and always dropped when it ends (finished, failed or
// interrupted). The capture session owns one and gives it fresh handlers
// before each recording. Main thread.
class ScreenRecorderHotKeys final : public ScreencastEventsHandler {
 public:
  // A registered hot key; dropping it unregisters it.
  using Registration = std::shared_ptr<void>;
  // Registers `combo` globally, calling `pressed` on each press, until the
  // registration is dropped.
  using RegisterHotKey = std::function<Registration(const KeyCombo& combo, std::function<void()> pressed)>;

  ScreenRecorderHotKeys(std::shared_ptr<HotKeySettingsService> hotKeysSettings, RegisterHotKey registerHotKey);
  ~ScreenRecorderHotKeys() override;

  void setStopScreencastHandler(std::function<void()> handler) { stopScreencastHandler_ = std::move(handler); }
  void setStopAndTrimScreencastHandler(std::function<void()> handler) {
    stopAndTrimScreencastHandler_ = std::move(handler);
  }
  void setPauseScreencastHandler(std::function<void()> handler) { pauseScreencastHandler_ = std::move(handler); }

  void screencastDidFail(const QString& error) override;
  void screencastDidStart() override;
  void screencastDidFinish(const Screen& screen, const ScreencastResult& result) override;
  void screencastWasInterrupted(const std::optional<QString>& error) override;

  // Registers the stored combinations of the three shortcuts, each with
  // the handler set now; a shortcut the user removed gets no hot key.
  void registerHotKeys();
  void unregisterHotKeys();
  // How many of the three hot keys are registered.
  int registeredCount() const;

 private:
  std::shared_ptr<HotKeySettingsService> hotKeysSettings_;
  RegisterHotKey registerHotKey_;
  Registration stopScreencastHotkey_;
  Registration stopAndTrimScreencastHotKey_;
  Registration pauseScreencastHotKey_;
  std::function<void()> stopScreencastHandler_;
  std::function<void()> stopAndTrimScreencastHandler_;
  std::function<void()> pauseScreencastHandler_;
};

}  // namespace kelvo
