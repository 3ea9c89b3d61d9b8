/*
 * Carries one HTTP request from start to a single outcome. launch() queues run() on the main
 * thread, where the Qt objects live; the reply's signals gather the body under a size limit, and
 * the finished signal sorts out what happened. complete() then releases the Qt objects and passes
 * the outcome to the owner's NetworkReplies queue, or drops it if that owner has gone. Limits and
 * timeouts set a flag and abort the reply, so they end by the same path as an ordinary answer.
 * validateResponse() turns an outcome into a result or an error.
 */
#include "cloud/network_exchange.h"

#include "platform/dispatch/main_queue.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QTimer>

#include <algorithm>

namespace kelvo {
namespace {

// What the reply's buffer may hold before Qt stops reading from the socket
// until the body has been taken in.
constexpr qint64 replyReadBufferBytes = 256 * 1024;

// Whole megabytes, rounded down: 1,572,864 bytes give "1".
QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

}  // namespace

bool isSecureAddress(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = url.host().toLower();
  if (host == QLatin1String("localhost")) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

NetworkReplies::NetworkReplies()
    : queue_(std::make_unique<DispatchQueue>(QStringLiteral("com.kelvo.NetworkReplies"), QoS::utility)) {}

NetworkReplies::~NetworkReplies() {
  queue_->cancel();
  // Possibly inside one of its own blocks: a reply's block that held its
  // owner last.
  letGoOfQueue(std::move(queue_));
}

NetworkExchange::NetworkExchange(QNetworkRequest request, HTTPMethod method, std::optional<QByteArray> body,
                                 std::unique_ptr<QFile> file, std::weak_ptr<NetworkReplies> replies,
                                 Completion completion, Progress uploadProgress, qint64 maxBodyBytes,
                                 int exchangeTimeoutMs)
    : request_(std::move(request)),
      method_(method),
      body_(std::move(body)),
      bodyFile_(std::move(file)),
      replies_(std::move(replies)),
      completion_(std::move(completion)),
      uploadProgress_(std::move(uploadProgress)),
      maxBodyBytes_(maxBodyBytes),
      exchangeTimeoutMs_(exchangeTimeoutMs) {}

std::shared_ptr<NetworkExchange> NetworkExchange::start(QNetworkRequest request, HTTPMethod method,
                                                        std::optional<QByteArray> body,
                                                        std::weak_ptr<NetworkReplies> replies, Completion completion,
                                                        Progress uploadProgress, qint64 maxBodyBytes,
                                                        int exchangeTimeoutMs) {
  return launch(std::shared_ptr<NetworkExchange>(new NetworkExchange(
      std::move(request), method, std::move(body), nullptr, std::move(replies), std::move(completion),
      std::move(uploadProgress), maxBodyBytes, exchangeTimeoutMs)));
}

std::shared_ptr<NetworkExchange> NetworkExchange::start(QNetworkRequest request, HTTPMethod method,
                                                        std::unique_ptr<QFile> file,
                                                        std::weak_ptr<NetworkReplies> replies, Completion completion,
                                                        Progress uploadProgress, qint64 maxBodyBytes) {
  // The reply reads the file on the main thread, in small pieces as the
  // socket takes them.
  if (QCoreApplication* application = QCoreApplication::instance()) file->moveToThread(application->thread());
  // The size is read while `file` is still held here; the next statement moves it into the
  // exchange.
  request.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
  // The last argument, 0, means that run() sets no timer for the whole exchange, so a long upload
  // is bounded by the transfer timeout alone.
  return launch(std::shared_ptr<NetworkExchange>(new NetworkExchange(std::move(request), method, std::nullopt,
                                                                     std::move(file), std::move(replies),
                                                                     std::move(completion), std::move(uploadProgress),
                                                                     maxBodyBytes, 0)));
}

std::shared_ptr<NetworkExchange> NetworkExchange::launch(std::shared_ptr<NetworkExchange> exchange) {
  // Qt's transfer timeout runs out when no bytes move for that long. A reply that keeps trickling
  // in isn't stopped by it, which is what the timer in run() is for.
  exchange->request_.setTransferTimeout(transferTimeoutMs);
  // A redirect never takes the request (and its headers) to another origin.
  exchange->request_.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  // The queued block owns the exchange, so the caller may drop the returned handle without
  // stopping the request.
  MainQueue::async([exchange] { exchange->run(); });
  return exchange;
}

void NetworkExchange::run() {
  // A cancel that came before this turn of the main queue: nothing is sent, yet the completion
  // still hears of it.
  if (cancelled_) {
    Outcome outcome;
    outcome.cancelled = true;
    complete(std::move(outcome));
    return;
  }
  manager_ = new QNetworkAccessManager();
  const QByteArray verb = rawValue(method_).toLatin1();
  if (method_ == HTTPMethod::head) {
    reply_ = manager_->head(request_);
  } else if (bodyFile_) {
    // The reply reads from the raw device for as long as it sends, so bodyFile_ must stay in place
    // until the reply is done with.
    reply_ = manager_->sendCustomRequest(request_, verb, bodyFile_.get());
  } else if (body_) {
    reply_ = manager_->sendCustomRequest(request_, verb, *body_);
  } else {
    reply_ = manager_->sendCustomRequest(request_, verb);
  }
  reply_->setReadBufferSize(replyReadBufferBytes);
  // Each handler below holds the exchange, which keeps it alive until the reply and its
  // connections are deleted.
  auto self = shared_from_this();
  if (uploadProgress_) {
    QObject::connect(reply_, &QNetworkReply::uploadProgress, reply_,
                     [self](qint64 sent, qint64 total) {
                       // complete() empties uploadProgress_, and calling an empty function would
                       // throw, so a late signal is ignored.
                       if (!self->completed_) self->uploadProgress_(sent, total);
                     });
  }
  // A body announced larger than the limit is refused before any of it
  // is read.
  QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, [self] {
    const QVariant length = self->reply_->header(QNetworkRequest::ContentLengthHeader);
    // A length equal to the limit is accepted. A reply that announces no length gets past this
    // check and is measured in takeBody().
    if (length.isValid() && length.toLongLong() > self->maxBodyBytes_ && !self->tooLarge_) {
      // The flag must be set before abort(), which can emit finished() before it returns; the
      // handler for that signal reads the flags to tell why the reply ended.
      self->tooLarge_ = true;
      self->reply_->abort();
    }
  });
  QObject::connect(reply_, &QIODevice::readyRead, reply_, [self] { self->takeBody(); });
  if (exchangeTimeoutMs_ > 0) {
    // Goes with the reply.
    auto* bound = new QTimer(reply_);
    bound->setSingleShot(true);
    QObject::connect(bound, &QTimer::timeout, reply_, [self] {
      if (self->completed_ || !self->reply_) return;
      self->timedOut_ = true;
      // The partial body is of no use after a timeout, so its memory is given back at once.
      self->received_.clear();
      self->received_.squeeze();
      self->reply_->abort();
    });
    bound->start(exchangeTimeoutMs_);
  }
  QObject::connect(reply_, &QNetworkReply::finished, reply_, [self] {
    QNetworkReply* reply = self->reply_;
    // Bytes may still wait in the reply when it finishes. Taking them can push the body over the
    // limit, so tooLarge_ is tested after this call.
    if (!self->tooLarge_ && !self->timedOut_) self->takeBody();
    Outcome outcome;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The exchange's own reasons are tested first: Qt reports each of those aborts as a cancelled
    // operation, and the branch for cancels would otherwise claim them.
    if (self->tooLarge_) {
      outcome.bodyTooLarge = true;
      outcome.bodyLimitBytes = self->maxBodyBytes_;
    } else if (self->timedOut_) {
      outcome.timedOut = true;
      outcome.exchangeTimeoutMs = self->exchangeTimeoutMs_;
    } else if (reply->error() == QNetworkReply::InsecureRedirectError ||
               reply->error() == QNetworkReply::TooManyRedirectsError) {
      outcome.redirectedElsewhere = true;
      outcome.transportError = reply->error();
      outcome.errorString = reply->errorString();
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
      outcome.cancelled = true;
    } else if (status.isValid()) {
      // An answered request: its status says how it went, whatever error
      // Qt derived from it.
      outcome.statusCode = status.toInt();
      outcome.body = std::move(self->received_);
    } else {
      outcome.transportError = reply->error();
      outcome.errorString = reply->errorString();
    }
    self->received_.clear();
    self->complete(std::move(outcome));
  });
  // A cancel that came while the request was being made.
  if (cancelled_) reply_->abort();
}

void NetworkExchange::takeBody() {
  if (!reply_ || tooLarge_ || timedOut_) return;
  const qint64 available = reply_->bytesAvailable();
  if (available <= 0) return;
  // With a limit of 1000 and 900 bytes held, 100 more are taken and 101 end the exchange.
  if (received_.size() + available > maxBodyBytes_) {
    tooLarge_ = true;
    received_.clear();
    received_.squeeze();
    // abort() can run the finished handler inside this call, and complete() then clears reply_, so
    // nothing may use the reply afterwards.
    reply_->abort();
    return;
  }
  // Read straight into the body: no piece is copied twice.
  const qsizetype had = received_.size();
  received_.resize(had + available);
  const qint64 read = reply_->read(received_.data() + had, available);
  // The buffer was grown by what was announced and is cut back to what was read; a failed read
  // returns -1 and counts as 0.
  received_.resize(had + std::max<qint64>(read, 0));
}

void NetworkExchange::cancel() {
  // The flag serves a request that run() hasn't made yet, the queued block one that is under way.
  // After completion the block finds no reply and does nothing.
  cancelled_ = true;
  auto self = shared_from_this();
  MainQueue::async([self] {
    if (self->reply_ && !self->completed_) self->reply_->abort();
  });
}

void NetworkExchange::complete(Outcome outcome) {
  // The first outcome wins; the completion is moved out below, so it can't run twice.
  if (completed_) return;
  completed_ = true;
  Completion completion = std::move(completion_);
  uploadProgress_ = nullptr;
  // This usually runs inside a signal of the reply, so the reply and its manager are deleted
  // later, from the event loop, and not on the spot.
  if (reply_) reply_->deleteLater();
  if (manager_) manager_->deleteLater();
  reply_ = nullptr;
  manager_ = nullptr;
  // The body device goes with the reply that reads it.
  if (bodyFile_) bodyFile_.release()->deleteLater();
  if (!completion) return;
  // When the owner of the queue has gone, the completion is destroyed without being called.
  const std::shared_ptr<NetworkReplies> replies = replies_.lock();
  if (!replies) return;
  // The completion runs on the replies' queue; a caller that needs the main thread has to hop
  // there itself.
  replies->queue().async([completion = std::move(completion), outcome = std::move(outcome)] { completion(outcome); });
}

Result<HTTPResponse> validateResponse(const NetworkExchange::Outcome& outcome) {
  // The flagged outcomes carry no status code, so they are told apart before its absence is read
  // as a transport failure or an invalid response.
  if (outcome.cancelled) return makeError<HTTPError>(HTTPError::cancelledTask());
  if (outcome.redirectedElsewhere) {
    return makeError<TransportError>(static_cast<int>(outcome.transportError),
                                     qtTrId("network_error_redirected_elsewhere"));
  }
  if (outcome.bodyTooLarge) {
    return makeError<TransportError>(static_cast<int>(QNetworkReply::UnknownContentError),
                                     qtTrId("network_error_reply_too_large_format").arg(megabytes(outcome.bodyLimitBytes)));
  }
  if (outcome.timedOut) {
    // Milliseconds are rounded up to whole seconds: 1500 gives (1500 + 999) / 1000 = 2, and 1000
    // gives 1.
    return makeError<TransportError>(static_cast<int>(QNetworkReply::TimeoutError),
                                     qtTrId("network_error_exchange_timed_out_format")
                                         .arg(QString::number((outcome.exchangeTimeoutMs + 999) / 1000)));
  }
  if (!outcome.statusCode) {
    if (outcome.transportError != QNetworkReply::NoError) {
      return makeError<TransportError>(static_cast<int>(outcome.transportError), outcome.errorString);
    }
    return makeError<HTTPError>(HTTPError::invalidResponse());
  }
  const int status = *outcome.statusCode;
  // 204 passes with whatever body came, while 304 and 404 become errors that keep the status and
  // the body.
  if (status < 200 || status > 299) return makeError<HTTPError>(HTTPError::badResponse(status, outcome.body));
  return HTTPResponse{status, outcome.body};
}

}  // namespace kelvo
