#pragma once

namespace kelvo {

// The shared controls are bound to the main thread. Each public operation
// calls this on entry; off the main thread it logs a fault naming the
// operation and carries on (Qt itself decides what happens next).
void checkMainThread(const char* operation);

}  // namespace kelvo
