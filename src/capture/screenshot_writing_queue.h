#pragma once

#include "platform/dispatch/dispatch_queue.h"

namespace kelvo {

// The one queue every ScreenshotTaker grabs, scales and writes on, one
// capture at a time, so two captures for the clipboard never clear the
// folder under each other. A container service: when it goes at the
// program's end, the captures already asked for are written (the user
// pressed the key, the name is taken) and then its thread is joined.
class ScreenshotWritingQueue {
 public:
  void async(DispatchQueue::Block block) { queue_.async(std::move(block)); }

 private:
  DispatchQueue queue_{QStringLiteral("com.kelvo.ScreenshotTaker"), QoS::userInitiated};
};

}  // namespace kelvo
