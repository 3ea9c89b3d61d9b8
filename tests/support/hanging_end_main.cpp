// A program whose end never ends by itself, for the tests of the watchdog
// that ends it: the application object of the program with its termination
// signals, and then, as its first argument says, either a main thread that
// stays busy from its first turn of the event loop on ("busy") or an end that
// waits forever in a named step ("end"). It prints "ready" once the loop
// runs.
#include "app/kelvo_application.h"

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace kelvo;

namespace {

[[noreturn]] void waitForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace

int main(int argc, char** argv) {
  const bool busy = argc > 1 && std::strcmp(argv[1], "busy") == 0;
  KelvoApplication application(argc, argv);
  QTimer::singleShot(0, &application, [busy] {
    std::puts("ready");
    std::fflush(stdout);
    if (busy) waitForever();
  });
  application.run();
  application.endWithin(std::chrono::milliseconds(3500));
  application.setEndWaitingFor(QStringLiteral("a step that never ends"));
  waitForever();
}
