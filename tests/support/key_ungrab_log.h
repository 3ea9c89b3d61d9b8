#pragma once

// Every key grab the test program lets go of: this definition of
// xcb_ungrab_key stands in front of the X library's own for the program's
// code, notes each call and passes it on. Include it in one source file of
// a test program only.

#include <xcb/xcb.h>

#include <dlfcn.h>

#include <utility>
#include <vector>

namespace kelvo::test {

// (keycode, modifiers) of each key grab let go of, oldest first.
inline std::vector<std::pair<xcb_keycode_t, uint16_t>>& ungrabbedKeys() {
  static std::vector<std::pair<xcb_keycode_t, uint16_t>> keys;
  return keys;
}

}  // namespace kelvo::test

extern "C" xcb_void_cookie_t xcb_ungrab_key(xcb_connection_t* connection, xcb_keycode_t key, xcb_window_t window,
                                            uint16_t modifiers) {
  using Ungrab = xcb_void_cookie_t (*)(xcb_connection_t*, xcb_keycode_t, xcb_window_t, uint16_t);
  static const auto library = reinterpret_cast<Ungrab>(dlsym(RTLD_NEXT, "xcb_ungrab_key"));
  kelvo::test::ungrabbedKeys().emplace_back(key, modifiers);
  return library(connection, key, window, modifiers);
}
