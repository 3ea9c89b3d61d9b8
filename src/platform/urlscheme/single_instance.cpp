#include "platform/urlscheme/single_instance.h"

#include "platform/logging/log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvo {
namespace {

// Messages are UTF-8 lines, ended by an empty line (CRLF ends are taken too).
constexpr char kAcknowledgement[] = "ok\n";

bool waitFor(int fd, short events, QDeadlineTimer deadline) {
  pollfd descriptor{fd, events, 0};
  for (;;) {
    const int timeout = static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
    const int ready = ::poll(&descriptor, 1, timeout);
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool fitsSocketAddress(const QString& path) {
  return QFile::encodeName(path).size() < static_cast<qsizetype>(sizeof(sockaddr_un::sun_path));
}

// A folder only this user can enter under the temporary folder ("/tmp" when
// that one is long as well); empty when it can't be made or is not ours.
QString privateShortFolder() {
  QString parent = QDir::tempPath();
  if (parent.size() > 40) parent = QStringLiteral("/tmp");
  const QString folder = parent + QStringLiteral("/kelvo-%1").arg(::getuid());
  const QByteArray native = QFile::encodeName(folder);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return {};
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0) {
    return {};
  }
  return folder;
}

}  // namespace

QString SingleInstance::defaultSocketPath() {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  }
  const QString path = folder + QStringLiteral("/kelvo.socket");
  if (fitsSocketAddress(path)) return path;
  const QString fallback = privateShortFolder();
  if (fallback.isEmpty()) return path;  // listen() says why links can't be taken
  Log::info(QStringLiteral("The runtime folder %1 is too long for a local socket; using %2").arg(folder, fallback));
  return fallback + QStringLiteral("/kelvo.socket");
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
  if (server_) {
    server_->close();
    QLocalServer::removeServer(socketPath_);
  }
  if (lockFd_ >= 0) ::close(lockFd_);
}

QByteArray SingleInstance::request(const QStringList& messages) {
  QByteArray request;
  for (const QString& message : messages) request += message.toUtf8().replace('\n', ' ').replace('\r', ' ') + '\n';
  request += '\n';  // an empty line ends the request
  return request;
}

// Plain POSIX here: this runs before the application object exists.
bool SingleInstance::send(const QString& socketPath, const QStringList& messages, int timeoutMs) {
  const QByteArray path = QFile::encodeName(socketPath);
  sockaddr_un address{};
  if (path.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) return false;
  const QByteArray request = SingleInstance::request(messages);
  if (request.size() > kMaxRequestBytes) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool delivered = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype written = 0;
    bool ok = true;
    while (ok && written < request.size()) {
      const ssize_t n = ::send(fd, request.constData() + written, static_cast<size_t>(request.size() - written),
                               MSG_NOSIGNAL);
      if (n > 0) {
        written += n;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        ok = false;
      }
    }
    QByteArray answer;
    while (ok && !answer.contains('\n') && waitFor(fd, POLLIN, deadline)) {
      char buffer[16];
      const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      answer.append(buffer, n);
    }
    delivered = ok && answer == kAcknowledgement;
  }
  ::close(fd);
  return delivered;
}

SingleInstance::Outcome SingleInstance::claim(const QStringList& messages, QString* error) {
  const QString folder = QFileInfo(socketPath_).absolutePath();
  if (!QDir().mkpath(folder)) {
    if (error) *error = QStringLiteral("Can't create %1").arg(folder);
    return Outcome::failed;
  }
  // The running instance would drop it: say so now rather than wait for an
  // answer that can't come.
  if (request(messages).size() > kMaxRequestBytes) {
    if (error) {
      *error = QStringLiteral("The link is too long to hand over to Kelvo (more than %1 KB)")
                   .arg(kMaxRequestBytes / 1024);
    }
    return Outcome::failed;
  }
  // The lock is the kernel's lock on the open file: it is free again the
  // moment its owner ends, however it ends, and taking it writes nothing to
  // the disk (a start on a busy disk does not wait for it). The file is
  // never removed: a process that had opened it just before could lock a
  // file no other process finds any more.
  const QString lockPath = socketPath_ + QStringLiteral(".lock");
  const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) {
      *error = QStringLiteral("Can't open %1: %2").arg(lockPath, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return Outcome::failed;
  }
  // A process that holds the lock but does not answer yet is still starting:
  // keep trying for a few seconds.
  const QDeadlineTimer deadline(5000);
  do {
    if (send(socketPath_, messages)) {
      ::close(fd);
      return Outcome::handedOver;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lockFd_ = fd;
      return Outcome::becamePrimary;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      if (error) {
        *error = QStringLiteral("Can't lock %1: %2").arg(lockPath, QString::fromLocal8Bit(std::strerror(errno)));
      }
      ::close(fd);
      return Outcome::failed;
    }
    QThread::msleep(100);
  } while (!deadline.hasExpired());
  ::close(fd);
  if (error) *error = QStringLiteral("Another Kelvo holds %1.lock but does not answer").arg(socketPath_);
  return Outcome::failed;
}

bool SingleInstance::listen(QString* error) {
  if (lockFd_ < 0) {
    if (error) *error = QStringLiteral("listen() before claim()");
    return false;
  }
  // We hold the lock, so a socket file left behind belongs to a dead process.
  if (!fitsSocketAddress(socketPath_)) {
    if (error) {
      *error = QStringLiteral("The socket path %1 is longer than a local socket allows (%2 bytes), so kelvo: "
                              "links from other processes can't reach this Kelvo")
                   .arg(socketPath_)
                   .arg(sizeof(sockaddr_un::sun_path) - 1);
    }
    return false;
  }
  QLocalServer::removeServer(socketPath_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socketPath_)) {
    if (error) *error = server_->errorString();
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
  return true;
}

void SingleInstance::acceptConnections() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    const int fd = static_cast<int>(socket->socketDescriptor());
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.uid != ::getuid()) {
      Log::error(QStringLiteral("Refused a connection from another user on %1").arg(socketPath_));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    if (static_cast<int>(connections_.size()) >= kMaxConnections) {
      QLocalSocket* oldest = connections_.front();
      if (evictions_++ % 100 == 0) {
        Log::error(QStringLiteral("Too many open connections on %1: closing the oldest (%2 so far)")
                       .arg(socketPath_)
                       .arg(evictions_));
      }
      forget(oldest);
      oldest->abort();
      oldest->deleteLater();
    }
    serve(socket);
  }
}

void SingleInstance::forget(QLocalSocket* socket) {
  connections_.remove(socket);
  socket->disconnect(this);
}

void SingleInstance::serve(QLocalSocket* socket) {
  connections_.push_back(socket);
  auto* timeout = new QTimer(socket);
  timeout->setSingleShot(true);
  connect(timeout, &QTimer::timeout, this, [this, socket] {
    if (timeouts_++ % 100 == 0) {
      Log::error(QStringLiteral("Closed a connection on %1 that sent no complete request in time (%2 so far)")
                     .arg(socketPath_)
                     .arg(timeouts_));
    }
    forget(socket);
    socket->abort();
    socket->deleteLater();
  });
  timeout->start(kConnectionTimeoutMs);

  auto buffer = std::make_shared<QByteArray>();
  connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, timeout] {
    buffer->append(socket->readAll());
    if (buffer->size() > kMaxRequestBytes) {
      Log::error(QStringLiteral("Dropped an oversized request on %1").arg(socketPath_));
      forget(socket);
      socket->abort();
      socket->deleteLater();
      return;
    }
    QByteArray text = *buffer;
    text.replace("\r\n", "\n");
    if (!text.endsWith("\n\n") && text != "\n") return;
    QStringList messages;
    for (const QByteArray& line : text.split('\n')) {
      if (!line.isEmpty()) messages << QString::fromUtf8(line);
    }
    buffer->clear();
    timeout->stop();
    forget(socket);
    socket->write(kAcknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
    emit messagesReceived(messages);
  });
  connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
    forget(socket);
    socket->deleteLater();
  });
}

}  // namespace kelvo
