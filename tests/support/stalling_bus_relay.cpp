/*
 * Relays bytes between clients of its own Unix socket and a D-Bus bus, on one thread that polls
 * all descriptors. The constructor starts that thread only after the bus path, the wake pipe and
 * the listening socket are ready; otherwise listener_ stays -1 and isRunning() is false. stall(),
 * resume() and the destructor set an atomic flag first and then write to the pipe, so that relay()
 * leaves poll() and sees the new value. The connection pairs belong to relay() alone and need no
 * lock.
 */
#include "support/stalling_bus_relay.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace kelvo::test {

namespace {

sockaddr_un socketAddress(const QString& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray bytes = QFile::encodeName(path);
  // The structure is zeroed and one byte of the field is left uncopied, so the path ends in a null
  // byte.
  std::strncpy(address.sun_path, bytes.constData(), sizeof(address.sun_path) - 1);
  return address;
}

// Passes what one side has to the other; false once either has gone.
bool pass(int from, int to) {
  char buffer[65536];
  const ssize_t read = ::read(from, buffer, sizeof buffer);
  if (read <= 0) return false;
  // A write may take only part of the data, so it is repeated until the whole read has gone on.
  for (ssize_t written = 0; written < read;) {
    const ssize_t now = ::write(to, buffer + written, size_t(read - written));
    if (now <= 0) return false;
    written += now;
  }
  return true;
}

}  // namespace

StallingBusRelay::StallingBusRelay(const QString& busAddress) {
  const QString address = busAddress.isEmpty() ? qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS") : busAddress;
  // Takes the path up to the next comma or semicolon: "unix:path=/run/user/1000/bus,guid=ab" gives
  // "/run/user/1000/bus".
  busPath_ = QRegularExpression(QStringLiteral("unix:path=([^,;]+)")).match(address).captured(1);
  if (busPath_.isEmpty()) return;
  // The process id and the object's address keep relays that exist at the same time apart. A file
  // left under that name is removed, since bind() fails on an existing path.
  path_ = QDir(QDir::tempPath()).filePath(QStringLiteral("kelvo-stalling-bus-%1-%2")
                                              .arg(::getpid())
                                              .arg(reinterpret_cast<quintptr>(this), 0, 16));
  ::unlink(QFile::encodeName(path_).constData());
  int pipe[2];
  // Non-blocking, so that draining the pipe in relay() ends when it is empty and wake() does not
  // wait when it is full.
  if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  wakeRead_ = pipe[0];
  wakeWrite_ = pipe[1];
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un local = socketAddress(path_);
  if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(listener, 4) != 0) {
    if (listener >= 0) ::close(listener);
    return;
  }
  listener_ = listener;
  thread_ = std::thread([this] { relay(); });
}

StallingBusRelay::~StallingBusRelay() {
  stopping_ = true;
  wake();
  // The thread uses the descriptors closed below, so it has to end first.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
  if (!path_.isEmpty()) ::unlink(QFile::encodeName(path_).constData());
}

void StallingBusRelay::stall() {
  stalled_ = true;
  wake();
}

void StallingBusRelay::resume() {
  stalled_ = false;
  wake();
}

void StallingBusRelay::wake() {
  // The result can be ignored: when the pipe is full, a waiting byte wakes the thread anyway.
  if (wakeWrite_ >= 0) (void)!::write(wakeWrite_, "w", 1);
}

void StallingBusRelay::relay() {
  struct Pair {
    int client;
    int bus;
  };
  std::vector<Pair> pairs;
  while (!stopping_) {
    // The bus's side is not read while stalled: what it sends waits in the
    // socket.
    const bool stalled = stalled_;
    // Rebuilt each round: the pipe is at 0, the listener at 1, and pair i at 2 + 2i and 3 + 2i, so
    // pair 1 has 4 and 5.
    std::vector<pollfd> fds{{wakeRead_, POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const Pair& pair : pairs) {
      fds.push_back({pair.client, POLLIN, 0});
      fds.push_back({pair.bus, short(stalled ? 0 : POLLIN), 0});
    }
    if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      char drained[64];
      while (::read(wakeRead_, drained, sizeof drained) > 0) {
      }
    }
    if (fds[1].revents & POLLIN) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_un remote = socketAddress(busPath_);
      if (client >= 0 && bus >= 0 && ::connect(bus, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
        pairs.push_back({client, bus});
      } else {
        if (client >= 0) ::close(client);
        if (bus >= 0) ::close(bus);
      }
      // `fds` has no entries for the new pair. The next poll() includes it and reports again
      // whatever is still waiting on the others.
      continue;
    }
    std::vector<Pair> open;
    for (size_t i = 0; i < pairs.size(); ++i) {
      const pollfd& client = fds[2 + 2 * i];
      const pollfd& bus = fds[3 + 2 * i];
      bool alive = !(client.revents & (POLLERR | POLLNVAL)) && !(bus.revents & (POLLERR | POLLNVAL));
      // A hang-up is handled by reading, so bytes sent before it are still passed on; the pair
      // ends when read() returns 0.
      if (alive && (client.revents & (POLLIN | POLLHUP))) alive = pass(pairs[i].client, pairs[i].bus);
      // Reads the flag afresh, so a stall() made while poll() waited already holds the bus's data
      // back.
      if (alive && !stalled_ && (bus.revents & (POLLIN | POLLHUP))) alive = pass(pairs[i].bus, pairs[i].client);
      if (alive) {
        open.push_back(pairs[i]);
      } else {
        ::close(pairs[i].client);
        ::close(pairs[i].bus);
      }
    }
    pairs = std::move(open);
  }
  for (const Pair& pair : pairs) {
    ::close(pair.client);
    ::close(pair.bus);
  }
}

}  // namespace kelvo::test
