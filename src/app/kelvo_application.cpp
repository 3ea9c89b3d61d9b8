#include "app/kelvo_application.h"

#include "controls/dialogs_in_front.h"
#include "controls/miniaturizable_window_controller.h"
#include "platform/logging/log.h"

#include <QEvent>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <cstdlib>
#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace kelvo {
namespace {

int signalPipe[2] = {-1, -1};
// The application's watchdog, for the signal handler.
std::atomic<EndWatchdog*> signalWatchdog{nullptr};

void onTerminationSignal(int signal) {
  // The deadline counts from the signal, whatever the main thread is doing.
  if (EndWatchdog* watchdog = signalWatchdog.load()) watchdog->startFromSignal();
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

KelvoApplication::KelvoApplication(int& argc, char** argv)
    : QApplication(argc, argv), watchdog_(std::make_unique<EndWatchdog>()) {
  setQuitOnLastWindowClosed(false);
  watchdog_->setSignalLimit(signalEndLimit);
  installTerminationSignals();
  installEventFilter(new DialogsInFront(this));
  connect(this, &QGuiApplication::lastWindowClosed, this, [this] {
    if (delegate_) delegate_->applicationShouldTerminateAfterLastWindowClosed();
  });
  connect(this, &QCoreApplication::aboutToQuit, this, [this] {
    if (delegate_) delegate_->applicationWillTerminate();
  });
  // A presented window makes the program a regular application in front.
  setWindowPresentationActivator([] {
    if (KelvoApplication* application = instance()) {
      application->setActivationPolicy(ActivationPolicy::regular);
      application->activate();
    }
  });
}

KelvoApplication::~KelvoApplication() {
  setWindowPresentationActivator({});
  signalWatchdog = nullptr;
}

KelvoApplication* KelvoApplication::instance() {
  return qobject_cast<KelvoApplication*>(QCoreApplication::instance());
}

void KelvoApplication::setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }

void KelvoApplication::setActivationPolicy(ActivationPolicy policy) {
  if (policy == activationPolicy_) return;
  activationPolicy_ = policy;
  emit activationPolicyChanged(policy);
}

void KelvoApplication::activate() {
  QWidget* window = activeWindow();
  if (!window) {
    for (QWidget* candidate : topLevelWidgets()) {
      if (candidate->isVisible() && candidate->isWindow()) window = candidate;
    }
  }
  if (window) {
    window->raise();
    window->activateWindow();
  }
}

void KelvoApplication::presentRegular(QWidget* window) {
  setActivationPolicy(ActivationPolicy::regular);
  window->show();
  window->raise();
  window->activateWindow();
}

int KelvoApplication::run() {
  if (delegate_) delegate_->applicationWillFinishLaunching();
  if (delegate_) delegate_->applicationDidFinishLaunching();
  return exec();
}

bool KelvoApplication::event(QEvent* event) {
  // A quit ends the event loop in any state. QApplication's own first asks
  // every window to close and gives the quit up when one refuses, leaving
  // the windows it had not come to open; the image and video editors refuse
  // (their controllers close them), so with one of them open a quit would
  // be lost or not depending on the order of the windows. The delegate's
  // teardown after the loop closes every window instead.
  if (event->type() == QEvent::Quit) return QCoreApplication::event(event);
  return QApplication::event(event);
}

void KelvoApplication::endWithin(std::chrono::milliseconds limit) { watchdog_->start(limit); }

void KelvoApplication::setEndWaitingFor(const QString& what) { watchdog_->setWaitingFor(what); }

// Termination signals end the event loop the ordinary way, so the delegate's
// applicationWillTerminate runs and nothing is cut off half-way.
void KelvoApplication::installTerminationSignals() {
  if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    Log::error(QStringLiteral("Can't create the signal pipe: termination signals end the program at once"));
    return;
  }
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char byte = 0;
    while (::read(signalPipe[0], &byte, 1) > 0) {
    }
    Log::info(QStringLiteral("Termination requested by signal %1").arg(static_cast<int>(byte)));
    // The session asks the program to go: it goes, promptly, in any state
    // (the signal handler has started the watchdog).
    quit();
  });
  signalWatchdog = watchdog_.get();
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace kelvo
