/*
 * Serves canned HTTP/1.1 answers through a QTcpServer, driven by socket signals on the thread's
 * event loop. accept() gives a new connection its own byte buffer; readFrom() appends what
 * arrives, has takeRequest() cut complete requests off the front, picks an answer with
 * responseFor() and hands it to write() or stream(). A request is recorded before requestReceived
 * is emitted, and that signal is what wakes waitForRequests(). An entry in buffers_ marks a
 * connection as live: the disconnected handler removes it, and readFrom() looks for it before
 * going on.
 */
#include "support/local_http_server.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

namespace kelvo::test {
namespace {

// Headers larger than this are not a request any test client sends.
constexpr qsizetype maxHeaderBytes = 1 << 20;

// Clients go by the number, so a status not listed here still gets a well-formed status line.
QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Decodes a complete chunked body starting at `from`; returns the index after
// it, or -1 while more data is needed, or -2 when it is malformed.
qsizetype decodeChunked(const QByteArray& buffer, qsizetype from, QByteArray& body) {
  // For "3\r\nabc\r\n0\r\n\r\n" from 0: the size line ends at 1, the data starts at 3 and the next
  // chunk at 8. The zero size moves on to 11, where the empty line ends the body, and 13 is
  // returned. The buffer is left as it is, so a later call starts again from the first chunk.
  qsizetype position = from;
  body.clear();
  for (;;) {
    const qsizetype lineEnd = buffer.indexOf("\r\n", position);
    if (lineEnd < 0) return -1;
    QByteArray sizeText = buffer.mid(position, lineEnd - position);
    // A size may carry extensions, as in "5;name=value"; they are cut off before the hex number is
    // read.
    if (const qsizetype extension = sizeText.indexOf(';'); extension >= 0) sizeText.truncate(extension);
    bool ok = false;
    const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
    if (!ok || size < 0) return -2;
    position = lineEnd + 2;
    if (size == 0) {
      // Trailers, then an empty line.
      for (;;) {
        const qsizetype trailerEnd = buffer.indexOf("\r\n", position);
        if (trailerEnd < 0) return -1;
        const bool empty = trailerEnd == position;
        position = trailerEnd + 2;
        if (empty) return position;
      }
    }
    // The two extra bytes are the CRLF that closes the chunk. Waiting for them lets the check
    // below tell a wrong ending from one still on its way.
    if (buffer.size() < position + size + 2) return -1;
    body.append(buffer.mid(position, size));
    if (buffer.mid(position + size, 2) != "\r\n") return -2;
    position += size + 2;
  }
}

}  // namespace

// The target has no scheme or host, so one is put in front for QUrl to parse. The query is left
// out and percent codes are decoded: "/p/a%20b?x=1" gives "/p/a b".
QString LocalHttpServer::Request::path() const {
  return QUrl::fromEncoded("http://127.0.0.1" + target).path();
}

LocalHttpServer::LocalHttpServer(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
  // Port 0 lets the system choose a free port. ADD_FAILURE() marks the test failed but does not
  // stop it, so the object is still built, without a listening socket.
  if (!server_->listen(QHostAddress::LocalHost, 0)) {
    ADD_FAILURE() << "The local HTTP server cannot listen: " << server_->errorString().toStdString();
  }
  connect(server_, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
}

LocalHttpServer::~LocalHttpServer() = default;

bool LocalHttpServer::isListening() const { return server_->isListening(); }

quint16 LocalHttpServer::port() const { return server_->serverPort(); }

QUrl LocalHttpServer::url(const QString& path) const {
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(QStringLiteral("127.0.0.1"));
  url.setPort(port());
  url.setPath(path);
  return url;
}

void LocalHttpServer::enqueue(Response response) { queued_.push_back(std::move(response)); }

void LocalHttpServer::setHandler(Handler handler) { handler_ = std::move(handler); }

void LocalHttpServer::setDefaultResponse(Response response) { defaultResponse_ = std::move(response); }

bool LocalHttpServer::waitForRequests(int count, std::chrono::milliseconds timeout) {
  const QDeadlineTimer deadline(timeout);
  // The count starts from the last clearRequests(), and requests already recorded count at once,
  // without running the loop.
  while (requestCount() < count && !deadline.hasExpired()) {
    QEventLoop loop;
    connect(this, &LocalHttpServer::requestReceived, &loop, &QEventLoop::quit);
    // Wakes the loop after at most 100 ms, so the count and the deadline are looked at again even
    // when no signal comes.
    QTimer::singleShot(std::min<qint64>(deadline.remainingTime(), 100), &loop, &QEventLoop::quit);
    loop.exec();
  }
  return requestCount() >= count;
}

void LocalHttpServer::accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    // A pending socket belongs to the QTcpServer; from here it belongs to this object and goes
    // with it at the latest.
    socket->setParent(this);
    buffers_.insert(socket, {});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      buffers_.remove(socket);
      // The signal can come from inside a call on this very socket, such as abort() in readFrom(),
      // so deletion waits for the event loop.
      socket->deleteLater();
    });
  }
}

void LocalHttpServer::readFrom(QTcpSocket* socket) {
  if (!buffers_.contains(socket)) return;
  QByteArray& buffer = buffers_[socket];
  buffer.append(socket->readAll());
  // One read may bring several requests, or only part of one; the loop answers the complete ones
  // in order and leaves the rest in the buffer for the next readyRead.
  for (;;) {
    bool malformed = false;
    std::optional<Request> request = takeRequest(buffer, malformed);
    // A malformed request gets a 400 and the connection ends. It is neither recorded nor
    // signalled, so waitForRequests() does not count it.
    if (malformed) {
      write(socket, Response::json(400, "{\"error\":\"malformed request\"}"), false, false);
      socket->disconnectFromHost();
      return;
    }
    if (!request) return;
    // A missing header reads as empty, so the connection stays open unless the client asks for
    // "close".
    const bool keepAlive = request->header("connection").toLower() != "close";
    // The answer is chosen before the request is recorded, so a handler that looks at
    // requestCount() does not find the current request in it.
    const Response response = responseFor(*request);
    requests_.append(*request);
    // dropConnection wins over hang, and hang over a streamed body. Dropped and hanging requests
    // are still recorded and signalled below.
    if (response.dropConnection) {
      socket->abort();
    } else if (response.hang) {
      // Nothing is written: the request waits until the client gives up.
    } else if (response.streamedBodyBytes > 0) {
      // stream() closes the connection itself once the body is done, so the loop ends here.
      stream(socket, response);
      emit requestReceived(requests_.last());
      return;
    } else {
      write(socket, response, keepAlive, request->method == "HEAD");
      if (!keepAlive) socket->disconnectFromHost();
    }
    emit requestReceived(requests_.last());
    // The socket may have disconnected during the calls above or in a slot of the signal. Its
    // entry in buffers_ is then gone, and `buffer` refers to nothing.
    if (response.dropConnection || response.hang || !keepAlive || !buffers_.contains(socket)) return;
  }
}

// Takes one request off the front of the buffer. With nothing returned and `malformed` unset, more
// data is needed; the buffer is then unchanged and parsing starts over on the next call.
std::optional<LocalHttpServer::Request> LocalHttpServer::takeRequest(QByteArray& buffer, bool& malformed) {
  const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
  if (headerEnd < 0) {
    malformed = buffer.size() > maxHeaderBytes;
    return std::nullopt;
  }
  // Splitting at the line feed leaves a carriage return on the lines, which trimmed() takes off.
  const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
  const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
  if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
    malformed = true;
    return std::nullopt;
  }
  Request request;
  request.method = requestLine[0];
  request.target = requestLine[1];
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) {
      malformed = true;
      return std::nullopt;
    }
    // Names are stored in lower case to match the lookup in Request::header(). When a name comes
    // twice, the later value replaces the earlier one.
    request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
  }

  // For "GET / HTTP/1.1\r\n\r\n" the headers end at 14 and the body would start at 18. With
  // neither body header, `end` stays there and the body is empty.
  const qsizetype bodyStart = headerEnd + 4;
  qsizetype end = bodyStart;
  // Chunked encoding is looked at first, so a Content-Length sent along with it is ignored.
  if (request.header("transfer-encoding").toLower().contains("chunked")) {
    end = decodeChunked(buffer, bodyStart, request.body);
    if (end == -2) malformed = true;
    if (end < 0) return std::nullopt;
  } else if (request.headers.contains("content-length")) {
    bool ok = false;
    const qsizetype length = request.header("content-length").toLongLong(&ok);
    if (!ok || length < 0) {
      malformed = true;
      return std::nullopt;
    }
    if (buffer.size() < bodyStart + length) return std::nullopt;
    request.body = buffer.mid(bodyStart, length);
    end = bodyStart + length;
  }
  // Only a complete request is removed; what follows it is the start of the next one.
  buffer.remove(0, end);
  return request;
}

LocalHttpServer::Response LocalHttpServer::responseFor(const Request& request) {
  // A queued response is used once, even when a handler is set.
  if (!queued_.empty()) {
    Response response = std::move(queued_.front());
    queued_.pop_front();
    return response;
  }
  if (handler_) return handler_(request);
  return defaultResponse_;
}

void LocalHttpServer::write(QTcpSocket* socket, const Response& response, bool keepAlive, bool headRequest) {
  // HTTP gives these statuses no body. Bytes sent after them would be read as the start of the
  // next response on a kept connection.
  const bool withoutBody = response.status == 204 || response.status == 304 || response.status < 200;
  QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
  if (!withoutBody) {
    if (!response.contentType.isEmpty()) head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  }
  head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "\r\n";
  socket->write(head);
  // A HEAD answer keeps the Content-Length of the body it leaves out.
  if (!withoutBody && !headRequest) socket->write(response.body);
  socket->flush();
}

void LocalHttpServer::stream(QTcpSocket* socket, const Response& response) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
  if (!response.contentType.isEmpty()) head += "Content-Type: " + response.contentType + "\r\n";
  head += response.announceLength ? "Content-Length: " + QByteArray::number(response.streamedBodyBytes) + "\r\n"
                                  : QByteArray("Transfer-Encoding: chunked\r\n");
  head += "Connection: close\r\n\r\n";
  socket->write(head);
  // Counts body bytes handed to the socket, without chunk framing, and starts again with each
  // streamed response.
  streamedBytes_ = 0;
  const qint64 total = response.streamedBodyBytes;
  const bool chunked = !response.announceLength;
  if (response.streamIntervalMs > 0) {
    // The timer is the socket's child, so it cannot outlive the socket its lambda uses.
    auto* drip = new QTimer(socket);
    connect(drip, &QTimer::timeout, socket, [this, socket, drip, total, chunked] {
      if (socket->state() != QAbstractSocket::ConnectedState) {
        drip->stop();
        return;
      }
      socket->write(chunked ? QByteArray("1\r\nx\r\n") : QByteArray("x"));
      if (++streamedBytes_ >= total) {
        drip->stop();
        if (chunked) socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
      }
    });
    drip->start(response.streamIntervalMs);
    return;
  }
  // Topped up whenever what waits in the socket falls under a megabyte.
  auto pump = [this, socket, total, chunked] {
    static const QByteArray piece(64 * 1024, 'x');
    while (socket->state() == QAbstractSocket::ConnectedState && streamedBytes_ < total &&
           socket->bytesToWrite() < 1024 * 1024) {
      // The last piece is cut to what is left: a total of 100000 goes out as 65536 and 34464
      // bytes, with chunk sizes "10000" and "86a0" in hex.
      const QByteArray part = piece.left(static_cast<qsizetype>(std::min<qint64>(piece.size(), total - streamedBytes_)));
      if (chunked) socket->write(QByteArray::number(part.size(), 16) + "\r\n");
      socket->write(part);
      if (chunked) socket->write("\r\n");
      streamedBytes_ += part.size();
    }
    // disconnectFromHost() takes the socket out of ConnectedState, so later bytesWritten signals
    // do not send the closing chunk again.
    if (streamedBytes_ >= total && socket->state() == QAbstractSocket::ConnectedState) {
      if (chunked) socket->write("0\r\n\r\n");
      socket->disconnectFromHost();
    }
  };
  connect(socket, &QTcpSocket::bytesWritten, socket, pump);
  pump();
}

}  // namespace kelvo::test
