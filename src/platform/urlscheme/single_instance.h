#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;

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

  // $XDG_RUNTIME_DIR/kelvo.socket (Qt's private runtime folder when unset).
  static QString defaultSocketPath();

  explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // Hands the messages to a running instance, or becomes the running one.
  // Works before the application object exists; listening starts with
  // listen() once it does.
  Outcome claim(const QStringList& messages, QString* error);
  // Starts serving other processes. Needs a QCoreApplication.
  bool listen(QString* error);

  // Sends the messages and waits for the running instance's answer.
  static bool send(const QString& socketPath, const QStringList& messages, int timeoutMs = 2000);

 signals:
  void messagesReceived(const QStringList& messages);

 private:
  void acceptConnections();

  QString socketPath_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace kelvo
