#pragma once

#include "core/atomic_variable.h"

#include <utility>

namespace kelvo {

// Runs a block the first time only. The check and the mark are two separate
// locked steps, so run() is meant for one thread (its users call it on the
// main thread); a block running for the first time that calls run() again
// on the same guard runs that block too.
class Once {
 public:
  template <class Block>
  void run(Block&& block) {
    if (already_.value()) {
      return;
    }
    std::forward<Block>(block)();
    already_.setValue(true);
  }

 private:
  AtomicVariable<bool> already_{false};
};

}  // namespace kelvo
