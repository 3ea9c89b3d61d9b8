/*
 * Opens an xcb connection, picks its screen and answers atom and geometry queries over it. Users
 * share one connection, replaced once it has failed, and test isConnected() because the
 * replacement may fail too. Queries wait for the server's reply; a request that fails yields a
 * null reply and so an empty result.
 */
#include "platform/screen/x11_connection.h"

#include "platform/logging/log.h"

#include <cstdlib>

namespace kelvo {

X11Connection::X11Connection(const QByteArray& displayName) {
  int screenNumber = 0;
  connection_ = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
  // xcb_connect returns an object even on failure, so the error state is tested, not the pointer;
  // screen_ then stays null.
  if (xcb_connection_has_error(connection_) != 0) {
    Log::error(QStringLiteral("Can't connect to the X server %1").arg(QString::fromLocal8Bit(displayName)));
    return;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; it.rem > 0 && i < screenNumber; ++i) xcb_screen_next(&it);
  screen_ = it.rem > 0 ? it.data : nullptr;
}

X11Connection::~X11Connection() {
  if (connection_) xcb_disconnect(connection_);
}

std::shared_ptr<X11Connection> X11Connection::shared() {
  static std::mutex mutex;
  static std::shared_ptr<X11Connection> connection;
  std::lock_guard lock(mutex);
  // Holders of the old connection keep it alive through their own pointer. The new one starts with
  // an empty atom cache, since a restarted server may number atoms differently.
  if (!connection || !connection->isConnected()) connection = std::make_shared<X11Connection>();
  return connection;
}

bool X11Connection::isConnected() const {
  return connection_ && screen_ && xcb_connection_has_error(connection_) == 0;
}

xcb_atom_t X11Connection::atom(const QByteArray& name, bool onlyIfExists) const {
  if (!isConnected()) return XCB_ATOM_NONE;
  {
    // The lock is not held during the round trip below. Two threads may both ask for a new name,
    // but they get the same atom, so the second insert is harmless.
    std::lock_guard lock(atomMutex_);
    if (const auto it = atoms_.constFind(name); it != atoms_.constEnd()) return *it;
  }
  const auto cookie = xcb_intern_atom(connection_, onlyIfExists ? 1 : 0, static_cast<uint16_t>(name.size()),
                                      name.constData());
  const auto reply = xcbReply(xcb_intern_atom_reply(connection_, cookie, nullptr));
  if (!reply || reply->atom == XCB_ATOM_NONE) return XCB_ATOM_NONE;
  // Atoms that do not exist yet are not kept: they may be made later.
  std::lock_guard lock(atomMutex_);
  atoms_.insert(name, reply->atom);
  return reply->atom;
}

QSize X11Connection::rootSize() const {
  if (!isConnected()) return {};
  const auto reply = xcbReply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root()), nullptr));
  if (!reply) return {};
  return {reply->width, reply->height};
}

QString X11Connection::atomName(xcb_atom_t atom) const {
  if (!isConnected() || atom == XCB_ATOM_NONE) return {};
  const auto reply = xcbReply(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
  if (!reply) return {};
  // The name in the reply has no terminating null, so its length is passed along.
  return QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

}  // namespace kelvo
