#include "platform/urlscheme/single_instance.h"

#include "platform/logging/log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvo {
namespace {

// Messages are UTF-8 lines; a request is capped so that a stray peer can't
// make the program buffer without end.
constexpr qint64 kMaxRequestBytes = 64 * 1024;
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

}  // namespace

QString SingleInstance::defaultSocketPath() {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  }
  return folder + QStringLiteral("/kelvo.socket");
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
  if (server_) {
    server_->close();
    QLocalServer::removeServer(socketPath_);
  }
}

// Plain POSIX here: this runs before the application object exists.
bool SingleInstance::send(const QString& socketPath, const QStringList& messages, int timeoutMs) {
  const QByteArray path = QFile::encodeName(socketPath);
  sockaddr_un address{};
  if (path.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool delivered = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    QByteArray request;
    for (const QString& message : messages) request += message.toUtf8().replace('\n', ' ') + '\n';
    request += '\n';  // an empty line ends the request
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
  // A process that holds the lock but does not answer yet is still starting:
  // keep trying for a few seconds.
  const QDeadlineTimer deadline(5000);
  do {
    if (send(socketPath_, messages)) return Outcome::handedOver;
    auto lock = std::make_unique<QLockFile>(socketPath_ + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);  // stale only when its owner is gone
    if (lock->tryLock(0)) {
      lock_ = std::move(lock);
      return Outcome::becamePrimary;
    }
    QThread::msleep(100);
  } while (!deadline.hasExpired());
  if (error) *error = QStringLiteral("Another Kelvo holds %1.lock but does not answer").arg(socketPath_);
  return Outcome::failed;
}

bool SingleInstance::listen(QString* error) {
  if (!lock_) {
    if (error) *error = QStringLiteral("listen() before claim()");
    return false;
  }
  // We hold the lock, so a socket file left behind belongs to a dead process.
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
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      if (buffer->size() > kMaxRequestBytes) {
        Log::error(QStringLiteral("Dropped an oversized request on %1").arg(socketPath_));
        socket->abort();
        return;
      }
      if (!buffer->endsWith("\n\n") && *buffer != "\n") return;
      QStringList messages;
      for (const QByteArray& line : buffer->split('\n')) {
        if (!line.isEmpty()) messages << QString::fromUtf8(line);
      }
      buffer->clear();
      socket->write(kAcknowledgement);
      socket->flush();
      socket->disconnectFromServer();
      emit messagesReceived(messages);
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  }
}

}  // namespace kelvo
