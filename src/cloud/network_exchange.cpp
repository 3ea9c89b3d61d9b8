#include "cloud/network_exchange.h"

#include "platform/dispatch/main_queue.h"

#include <QHostAddress>
#include <QNetworkAccessManager>

namespace kelvo {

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

NetworkExchange::NetworkExchange(QNetworkRequest request, HTTPMethod method, std::optional<QByteArray> body,
                                 Completion completion, Progress uploadProgress)
    : request_(std::move(request)),
      method_(method),
      body_(std::move(body)),
      completion_(std::move(completion)),
      uploadProgress_(std::move(uploadProgress)) {}

std::shared_ptr<NetworkExchange> NetworkExchange::start(QNetworkRequest request, HTTPMethod method,
                                                        std::optional<QByteArray> body, Completion completion,
                                                        Progress uploadProgress) {
  std::shared_ptr<NetworkExchange> exchange(new NetworkExchange(std::move(request), method, std::move(body),
                                                                std::move(completion), std::move(uploadProgress)));
  exchange->request_.setTransferTimeout(transferTimeoutMs);
  // A redirect never takes the request (and its headers) to another origin.
  exchange->request_.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  MainQueue::async([exchange] { exchange->run(); });
  return exchange;
}

void NetworkExchange::run() {
  if (cancelled_) {
    Outcome outcome;
    outcome.cancelled = true;
    complete(outcome);
    return;
  }
  manager_ = new QNetworkAccessManager();
  if (method_ == HTTPMethod::head) {
    reply_ = manager_->head(request_);
  } else if (body_) {
    reply_ = manager_->sendCustomRequest(request_, rawValue(method_).toLatin1(), *body_);
  } else {
    reply_ = manager_->sendCustomRequest(request_, rawValue(method_).toLatin1());
  }
  auto self = shared_from_this();
  if (uploadProgress_) {
    QObject::connect(reply_, &QNetworkReply::uploadProgress, reply_,
                     [self](qint64 sent, qint64 total) {
                       if (!self->completed_) self->uploadProgress_(sent, total);
                     });
  }
  QObject::connect(reply_, &QNetworkReply::finished, reply_, [self] {
    QNetworkReply* reply = self->reply_;
    Outcome outcome;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() == QNetworkReply::OperationCanceledError) {
      outcome.cancelled = true;
    } else if (status.isValid()) {
      // An answered request: its status says how it went, whatever error
      // Qt derived from it.
      outcome.statusCode = status.toInt();
      outcome.body = reply->readAll();
    } else {
      outcome.transportError = reply->error();
      outcome.errorString = reply->errorString();
    }
    self->complete(outcome);
  });
  // A cancel that came while the request was being made.
  if (cancelled_) reply_->abort();
}

void NetworkExchange::cancel() {
  cancelled_ = true;
  auto self = shared_from_this();
  MainQueue::async([self] {
    if (self->reply_ && !self->completed_) self->reply_->abort();
  });
}

void NetworkExchange::complete(const Outcome& outcome) {
  if (completed_) return;
  completed_ = true;
  Completion completion = std::move(completion_);
  uploadProgress_ = nullptr;
  if (reply_) reply_->deleteLater();
  if (manager_) manager_->deleteLater();
  reply_ = nullptr;
  manager_ = nullptr;
  if (completion) completion(outcome);
}

Result<HTTPResponse> validateResponse(const NetworkExchange::Outcome& outcome) {
  if (outcome.cancelled) return makeError<HTTPError>(HTTPError::cancelledTask());
  if (!outcome.statusCode) {
    if (outcome.transportError != QNetworkReply::NoError) {
      return makeError<TransportError>(static_cast<int>(outcome.transportError), outcome.errorString);
    }
    return makeError<HTTPError>(HTTPError::invalidResponse());
  }
  const int status = *outcome.statusCode;
  if (status < 200 || status > 299) return makeError<HTTPError>(HTTPError::badResponse(status, outcome.body));
  return HTTPResponse{status, outcome.body};
}

}  // namespace kelvo
