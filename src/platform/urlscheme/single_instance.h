#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <list>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace kelvo {

// One running Kelvo per user. A second process hands its messages (the
// kelvo: links it was started with) to the running one over a local socket
// in the user's runtime folder and exits. Only processes of the same user
// are listened to.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Outcome {
    handedOver,       // a running instance took the messages
    becamePrimary,    // this process is the running instance now
    failed,           // neither: the error says why
  };

  // A connection that has not finished its request by then is closed.
  static constexpr int kConnectionTimeoutMs = 5000;
  // At most this many connections are served at once; a new one beyond it
  // closes the oldest.
  static constexpr int kMaxConnections = 32;
  // The largest request a running instance takes.
  static constexpr qint64 kMaxRequestBytes = 64 * 1024;

  // $XDG_RUNTIME_DIR/kelvo.socket (Qt's private runtime folder when unset).
  // When that path is too long for a local socket: kelvo.socket in a private
  // folder of the user's own under the temporary folder.
  static QString defaultSocketPath();

  explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // Hands the messages to a running instance, or becomes the running one.
  // Works before the application object exists; listening starts with
  // listen() once it does.
  Outcome claim(const QStringList& messages, QString* error);
  // Starts serving other processes. Needs a QCoreApplication.
  bool listen(QString* error);

  // The connections being served now.
  int openConnections() const { return static_cast<int>(connections_.size()); }

  // The bytes of a request carrying the messages.
  static QByteArray request(const QStringList& messages);
  // Sends the messages and waits for the running instance's answer.
  static bool send(const QString& socketPath, const QStringList& messages, int timeoutMs = 2000);

 signals:
  void messagesReceived(const QStringList& messages);

 private:
  void acceptConnections();
  void serve(QLocalSocket* socket);
  void forget(QLocalSocket* socket);

  QString socketPath_;
  // The open lock file whose lock this process holds (-1: none). The lock
  // goes with the process, however it ends; the file stays.
  int lockFd_ = -1;
  QLocalServer* server_ = nullptr;
  std::list<QLocalSocket*> connections_;  // oldest first
  // Counted so that a flood of connections logs a line per hundred.
  quint64 evictions_ = 0;
  quint64 timeouts_ = 0;
};

}  // namespace kelvo
