#pragma once

#include "capture/any_toolbar_view_controller.h"
#include "core/easy_timer.h"
#include "core/key_combo.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;

namespace kelvo {

class HotKeySettingsService;

// Registers one global hot key whose presses call `pressed` on the main
// thread, until the returned registration is dropped; none when it cannot.
using ToolbarHotKeyRegistrar =
    std::function<std::shared_ptr<void>(const KeyCombo& combo, std::function<void()> pressed)>;

// The registrar of the running program: the desktop's hot-key registry for
// combinations with modifiers; plain keys act while a window of the capture
// session has the keyboard (SessionKeyboard).
ToolbarHotKeyRegistrar systemToolbarHotKeyRegistrar();

// The horizontal capture toolbar in its own window under the selection:
// annotation tools, shutter and pause in the middle, modes and inputs to the
// right. While it is shown it holds hot keys for the modes, the camera and
// the microphone (by default single letters).
class BottomToolbarViewController : public AnyToolbarViewController {
  Q_OBJECT

 public:
  static constexpr double recordingWidth = 645;
  static constexpr double recordingHeight = 68;
  // The camera and microphone keys act at most once in this many seconds.
  static constexpr double inputKeyThrottleInterval = 0.6;

  explicit BottomToolbarViewController(Container& container = Container::shared(),
                                       std::shared_ptr<ScreenProvider> screens = systemScreenProvider(),
                                       ToolbarHotKeyRegistrar registerHotKey = systemToolbarHotKeyRegistrar(),
                                       QWidget* parent = nullptr);
  ~BottomToolbarViewController() override;

  bool isVerticalLayout() const override { return false; }
  void selectMode(CaptureModeType mode) override;
  QRectF colorsPickerFrame() const override;
  void showRecordingState() override;
  // The window's size on a screen of `room` (points) where the controls do
  // not fit in one row there: the tools above the shutter, the modes and
  // the inputs, or each in a row of its own. None where the row fits.
  std::optional<QSizeF> sizeFitting(const QSizeF& room);

  virtual void setupLayout();
  // Drops the hot keys and registers them again from the stored shortcuts;
  // also sets the mode buttons' and the inputs' tooltips.
  virtual void registerHotKeys();
  // Drops every hot key.
  void clearHotKeys();
  // How many hot keys the toolbar holds.
  std::size_t hotKeyCount() const { return hotkeys_.size(); }

  bool canRunWebcamHotKey() const { return canRunWebcamHotKey_; }
  bool canRunMicrophoneHotKey() const { return canRunMicrophoneHotKey_; }

  // Whether its window is off the screen because the toolbar faded out:
  // that hiding and the showing again keep the hot keys as they are.
  void setWindowFadedOut(bool fadedOut) { windowFadedOut_ = fadedOut; }

  // The window it stands in, as the toolbar's own window delegate sees it.
  void windowDidMove();
  void windowDidResize();
  void windowWillClose();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutControls();
  // The controls row by row, for one, two or three rows.
  std::vector<std::vector<QWidget*>> rowsOfControls(int rows);
  // The most a control takes, whatever it shows.
  QSize largestSize(QWidget* control);
  // The size the controls need in `rows` rows (one row: without margins).
  QSize arrangedSize(int rows);
  // The fewest rows the controls need in a width.
  int rowsFitting(double roomWidth);
  // The rows the view shows its controls in at its present size.
  int rowsShown();
  void layoutInRows(int rows);
  // The width that shows every control whole.
  int neededWidth();
  // Without a compositor a window's clear parts would show black: the
  // window keeps only the controls' own shapes.
  void scheduleWindowMask();
  void updateWindowMask();
  void throttledToggle(CaptureDeviceType type, bool& canRun, std::unique_ptr<EasyTimer>& timer);

  Injected<HotKeySettingsService> hotkeysSettings_;
  ToolbarHotKeyRegistrar registerHotKey_;
  std::vector<std::shared_ptr<void>> hotkeys_;
  std::unique_ptr<EasyTimer> webcamKeyThrottleTimer_;
  bool canRunWebcamHotKey_ = true;
  std::unique_ptr<EasyTimer> microphoneKeyThrottleTimer_;
  bool canRunMicrophoneHotKey_ = true;
  QWidget* middleStack_ = nullptr;
  QHBoxLayout* middleLayout_ = nullptr;
  QWidget* rightStack_ = nullptr;
  QPointer<QWidget> watchedWindow_;
  QString cameraShortcutText_ = QStringLiteral("W");
  QString microphoneShortcutText_ = QStringLiteral("M");
  bool isLaidOut_ = false;
  bool isMaskScheduled_ = false;
  bool windowFadedOut_ = false;
};

}  // namespace kelvo
