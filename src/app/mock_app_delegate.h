#pragma once

#include "app/kelvo_application.h"

namespace kelvo {

// The delegate while a test harness runs the program: it does nothing.
class MockAppDelegate : public ApplicationDelegate {};

}  // namespace kelvo
