#pragma once

#include "core/api_service.h"
#include "platform/dispatch/dispatch_queue.h"

#include <QByteArray>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;

namespace kelvo {

// Whether an address may carry the API key or a signed upload: https, or
// plain http to this computer (loopback).
bool isSecureAddress(const QUrl& url);

// The serial queue on which the exchanges of one owner complete (a
// background thread, so that whatever reads a body never holds up the main
// thread). The owner holds it; when the last holder lets go, the replies not
// yet handled are dropped and the one being handled is waited for; let go
// of by the block being handled, the queue ends on the main thread after it.
class NetworkReplies {
 public:
  NetworkReplies();
  ~NetworkReplies();
  NetworkReplies(const NetworkReplies&) = delete;
  NetworkReplies& operator=(const NetworkReplies&) = delete;

  DispatchQueue& queue() { return *queue_; }

 private:
  std::unique_ptr<DispatchQueue> queue_;
};

// One HTTP exchange, carried out on the main thread on a network access
// manager of its own that goes when the exchange ends. start() may be called
// from any thread. Progress comes on the main thread; the completion comes
// once, on the queue of `replies`, unless their owner has let go of them by
// then (the completion is then dropped, on the main thread or with the
// queue). A completion takes no strong hold of the replies' owner, so that
// the owner never ends on its own replies queue.
//
// A reply body is taken in as it arrives and never beyond `maxBodyBytes`:
// an exchange whose body would pass it (by its announced length or by what
// arrived) is aborted and ends as bodyTooLarge. An exchange given a bound
// (`exchangeTimeoutMs`) that has not ended when it passes, however steadily
// its bytes come, is aborted and ends as timedOut. A redirect is followed only
// to the same origin; one to anywhere else ends as redirectedElsewhere.
class NetworkExchange final : public NetworkRequest, public std::enable_shared_from_this<NetworkExchange> {
 public:
  // What arrived. An HTTP reply has a status; its body is what was
  // delivered (zero bytes when there was none).
  struct Outcome {
    bool cancelled = false;
    // A transfer that failed before any reply (only without a status).
    QNetworkReply::NetworkError transportError = QNetworkReply::NoError;
    QString errorString;
    std::optional<int> statusCode;
    QByteArray body;
    // The server sent the request to another origin, where it was not
    // followed (only without a status).
    bool redirectedElsewhere = false;
    // The reply body passed the limit; nothing of it is kept (only without
    // a status).
    bool bodyTooLarge = false;
    qint64 bodyLimitBytes = 0;
    // The exchange was still going when its bound passed; nothing of the
    // reply is kept (only without a status).
    bool timedOut = false;
    int exchangeTimeoutMs = 0;
  };
  using Progress = std::function<void(qint64 sent, qint64 total)>;
  using Completion = std::function<void(const Outcome&)>;

  // Requests time out after 60 s of no transfer.
  static constexpr int transferTimeoutMs = 60000;
  // Far above any answer of the web API, whose bodies are small JSON.
  static constexpr qint64 defaultMaxBodyBytes = 8 * 1024 * 1024;

  // `exchangeTimeoutMs`: the bound of the whole exchange, from the moment
  // the request is made; 0 for none.
  static std::shared_ptr<NetworkExchange> start(QNetworkRequest request, HTTPMethod method,
                                                std::optional<QByteArray> body, std::weak_ptr<NetworkReplies> replies,
                                                Completion completion, Progress uploadProgress = {},
                                                qint64 maxBodyBytes = defaultMaxBodyBytes, int exchangeTimeoutMs = 0);

  // The same with the request body read from `file` as it is sent, never
  // whole in memory. The file must be open for reading; it is handed to the
  // main thread and closed when the exchange ends. It has no bound as a
  // whole: a large file takes as long as it takes while it moves.
  static std::shared_ptr<NetworkExchange> start(QNetworkRequest request, HTTPMethod method,
                                                std::unique_ptr<QFile> file, std::weak_ptr<NetworkReplies> replies,
                                                Completion completion, Progress uploadProgress = {},
                                                qint64 maxBodyBytes = defaultMaxBodyBytes);

  // Any thread. Before the request is sent it is never sent; while it is in
  // flight it is aborted. Either way the outcome is a cancellation, unless
  // the exchange had already ended.
  void cancel() override;

 private:
  NetworkExchange(QNetworkRequest request, HTTPMethod method, std::optional<QByteArray> body,
                  std::unique_ptr<QFile> file, std::weak_ptr<NetworkReplies> replies, Completion completion,
                  Progress uploadProgress, qint64 maxBodyBytes, int exchangeTimeoutMs);
  static std::shared_ptr<NetworkExchange> launch(std::shared_ptr<NetworkExchange> exchange);
  void run();
  // Main thread: takes in what arrived, or aborts when it passes the limit.
  void takeBody();
  void complete(Outcome outcome);

  QNetworkRequest request_;
  HTTPMethod method_;
  std::optional<QByteArray> body_;
  std::unique_ptr<QFile> bodyFile_;
  std::weak_ptr<NetworkReplies> replies_;
  Completion completion_;
  Progress uploadProgress_;
  std::atomic<bool> cancelled_{false};
  const qint64 maxBodyBytes_;
  const int exchangeTimeoutMs_;
  // Main thread only.
  bool completed_ = false;
  bool tooLarge_ = false;
  bool timedOut_ = false;
  QByteArray received_;
  QNetworkAccessManager* manager_ = nullptr;
  QNetworkReply* reply_ = nullptr;
};

// The outcome as the plain HTTP layer reads it: a success with the status
// and body for 200-299; HTTPError.badResponse for another status;
// HTTPError.cancelledTask; the transport error (a redirect elsewhere and a
// body past the limit among them); HTTPError.invalidResponse
// without a status. Reads the body of an error reply: call it off the main
// thread.
Result<HTTPResponse> validateResponse(const NetworkExchange::Outcome& outcome);

}  // namespace kelvo
