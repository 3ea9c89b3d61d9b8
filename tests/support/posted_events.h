#pragma once

// Waiting for what the main thread was told to do: a marker posted behind
// the blocks and queued calls already on the main queue runs only after
// they have, so once it has run, their effects are there to be checked.

#include "platform/dispatch/main_queue.h"

#include <QTest>

#include <atomic>
#include <memory>

namespace kelvo::test {

// True once everything posted to the main thread before the call has run.
[[nodiscard]] inline bool waitForPostedEvents(int timeoutMs = 5000) {
  const auto reached = std::make_shared<std::atomic<bool>>(false);
  MainQueue::async([reached] { reached->store(true); });
  return QTest::qWaitFor([&] { return reached->load(); }, timeoutMs);
}

}  // namespace kelvo::test
