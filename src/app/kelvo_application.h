#pragma once

#include "app/end_watchdog.h"

#include <chrono>
#include <memory>

#include <QApplication>

namespace kelvo {

class ApplicationDelegate;

// How the program shows itself: an accessory (tray only, no taskbar window
// of its own) or, while one of its windows is shown, a regular application
// whose windows are raised and focused.
enum class ActivationPolicy { regular, accessory };

// The application object. It quits only when asked to (SIGTERM, SIGINT,
// SIGHUP or quit()), never because its last window closed.
class KelvoApplication : public QApplication {
  Q_OBJECT

 public:
  KelvoApplication(int& argc, char** argv);
  ~KelvoApplication() override;

  static KelvoApplication* instance();

  void setDelegate(ApplicationDelegate* delegate);
  ApplicationDelegate* delegate() const { return delegate_; }

  ActivationPolicy activationPolicy() const { return activationPolicy_; }
  void setActivationPolicy(ActivationPolicy policy);
  // Raises and focuses the program's active window, if any.
  void activate();
  // Shows a window of the program as a regular application: the policy
  // turns regular and the window is raised and focused. When the last
  // window closes, the delegate returns the program to accessory.
  void presentRegular(QWidget* window);

  // Started by the desktop's autostart with `--login-item`.
  bool isLaunchedAsLoginItem() const { return launchedAsLoginItem_; }
  void setLaunchedAsLoginItem(bool value) { launchedAsLoginItem_ = value; }

  // Runs the event loop, calling the delegate around it.
  int run();

  // How long the end may take after a termination signal.
  static constexpr std::chrono::milliseconds signalEndLimit{4500};

  // Makes sure the process ends within `limit` from now, whatever its end
  // still waits for: past it a line on standard error names the wait it
  // cuts and the process ends with EndWatchdog::forcedEndStatus. A
  // termination signal sets the deadline from the signal itself; the first
  // deadline set stays.
  void endWithin(std::chrono::milliseconds limit);
  // What the end waits for now, for that line.
  void setEndWaitingFor(const QString& what);

 signals:
  void activationPolicyChanged(kelvo::ActivationPolicy policy);

 protected:
  bool event(QEvent* event) override;

 private:
  void installTerminationSignals();

  std::unique_ptr<EndWatchdog> watchdog_;
  ApplicationDelegate* delegate_ = nullptr;
  ActivationPolicy activationPolicy_ = ActivationPolicy::accessory;
  bool launchedAsLoginItem_ = false;
};

// What the application object tells its delegate, on the main thread.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationWillFinishLaunching() {}
  virtual void applicationDidFinishLaunching() {}
  virtual void applicationWillTerminate() {}
  virtual bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
  // A kelvo: link handed to the program (at start or by a second process).
  virtual void handleURLEvent(const QString& /*url*/) {}
};

}  // namespace kelvo
