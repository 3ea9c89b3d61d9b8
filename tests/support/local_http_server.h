#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace kelvo::test {

// A small HTTP/1.1 server on 127.0.0.1 for tests of network clients. It
// records every request and answers with canned responses: first those queued
// with enqueue(), then the handler's answer when one is set, else the default
// response (200 with an empty JSON object). Keep-alive connections, bodies
// with Content-Length and chunked bodies are understood.
//
// Lives on the thread that makes it and serves while that thread runs its
// event loop (waitForRequests() runs it).
class LocalHttpServer : public QObject {
  Q_OBJECT

 public:
  struct Request {
    QByteArray method;
    // The request target as sent: path and query.
    QByteArray target;
    // Header names in lower case.
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;

    QString path() const;
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
  };

  struct Response {
    int status = 200;
    QByteArray body = "{}";
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    // Close the connection without answering (the client sees a network error).
    bool dropConnection = false;
    // Never answer; the connection stays open (the client waits).
    bool hang = false;
    // Instead of `body`: this many bytes of 'x', written a piece at a time
    // as the client takes them (never held whole), announced by
    // Content-Length or, without `announceLength`, sent chunked.
    qint64 streamedBodyBytes = 0;
    bool announceLength = true;
    // With the streamed body: one byte every this many milliseconds (a
    // server that answers slowly for ever) rather than as fast as it goes.
    int streamIntervalMs = 0;

    static Response json(int status, const QByteArray& body) {
      Response response;
      response.status = status;
      response.body = body;
      return response;
    }
  };

  using Handler = std::function<Response(const Request&)>;

  // Listens on 127.0.0.1 at a free port; a failure to listen fails the
  // calling test (check isListening()).
  explicit LocalHttpServer(QObject* parent = nullptr);
  ~LocalHttpServer() override;

  bool isListening() const;
  quint16 port() const;
  // http://127.0.0.1:<port><path>
  QUrl url(const QString& path = QStringLiteral("/")) const;

  void enqueue(Response response);
  void setHandler(Handler handler);
  void setDefaultResponse(Response response);

  QList<Request> requests() const { return requests_; }
  int requestCount() const { return static_cast<int>(requests_.size()); }
  void clearRequests() { requests_.clear(); }
  // How many bytes of the last streamed body were written before the client
  // went or the body was done.
  qint64 streamedBytes() const { return streamedBytes_; }

  // Runs the event loop until at least `count` requests have been answered
  // or the time is up; returns whether they arrived.
  bool waitForRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

 signals:
  void requestReceived(const kelvo::test::LocalHttpServer::Request& request);

 private:
  void accept();
  void readFrom(QTcpSocket* socket);
  std::optional<Request> takeRequest(QByteArray& buffer, bool& malformed);
  Response responseFor(const Request& request);
  static void write(QTcpSocket* socket, const Response& response, bool keepAlive, bool headRequest);
  void stream(QTcpSocket* socket, const Response& response);

  QTcpServer* server_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  std::deque<Response> queued_;
  Handler handler_;
  Response defaultResponse_;
  QList<Request> requests_;
  qint64 streamedBytes_ = 0;
};

}  // namespace kelvo::test
