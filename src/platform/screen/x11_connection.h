#pragma once

// The X server connection of the screen layer. Internal to
// src/platform/screen/: only its .cpp files include this header, so the xcb
// types stay out of every public header.

#include <QByteArray>
#include <QHash>
#include <QSize>
#include <QString>

#include <xcb/xcb.h>

#include <memory>
#include <mutex>

namespace kelvo {

// One xcb connection with its first screen. xcb connections may be used from
// any thread; the atom cache has its own lock.
class X11Connection {
 public:
  // Opens `displayName` ($DISPLAY when empty). A failed connection stays
  // usable as an object: isConnected() is false and every request fails.
  explicit X11Connection(const QByteArray& displayName = {});
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  // The connection of $DISPLAY shared by the screen layer's grabs and window
  // lists; opened on first use, and opened again when the server went away.
  static std::shared_ptr<X11Connection> shared();

  bool isConnected() const;
  xcb_connection_t* connection() const { return connection_; }
  // The first screen (Kelvo drives one X screen, with any number of monitors).
  xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_ ? screen_->root : xcb_window_t{XCB_WINDOW_NONE}; }
  // The root window's size now, in pixels. The size in screen() is the one
  // the server had when the connection opened; RandR changes it whenever
  // monitors are added, removed or moved. Empty without a server.
  QSize rootSize() const;

  // The atom of the name; XCB_ATOM_NONE when the server cannot be asked or,
  // with `onlyIfExists`, has no such atom.
  xcb_atom_t atom(const QByteArray& name, bool onlyIfExists = false) const;
  // The name of an atom, empty when it has none.
  QString atomName(xcb_atom_t atom) const;

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  mutable std::mutex atomMutex_;
  // Atoms live as long as the server; a name found once is kept.
  mutable QHash<QByteArray, xcb_atom_t> atoms_;
};

// A reply that frees itself.
template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
XcbReply<T> xcbReply(T* reply) {
  return XcbReply<T>(reply, &std::free);
}

}  // namespace kelvo
