#pragma once

#include "core/api_service.h"

#include <QByteArray>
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

// One HTTP exchange, carried out on the main thread on a network access
// manager of its own that goes when the exchange ends. start() may be called
// from any thread; progress and the completion come on the main thread, the
// completion exactly once.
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
  };
  using Progress = std::function<void(qint64 sent, qint64 total)>;
  using Completion = std::function<void(const Outcome&)>;

  // Requests time out after 60 s of no transfer.
  static constexpr int transferTimeoutMs = 60000;

  static std::shared_ptr<NetworkExchange> start(QNetworkRequest request, HTTPMethod method,
                                                std::optional<QByteArray> body, Completion completion,
                                                Progress uploadProgress = {});

  // Any thread. Before the request is sent it is never sent; while it is in
  // flight it is aborted. Either way the outcome is a cancellation, unless
  // the exchange had already ended.
  void cancel() override;

 private:
  NetworkExchange(QNetworkRequest request, HTTPMethod method, std::optional<QByteArray> body, Completion completion,
                  Progress uploadProgress);
  void run();
  void complete(const Outcome& outcome);

  QNetworkRequest request_;
  HTTPMethod method_;
  std::optional<QByteArray> body_;
  Completion completion_;
  Progress uploadProgress_;
  std::atomic<bool> cancelled_{false};
  bool completed_ = false;
  // Main thread only.
  QNetworkAccessManager* manager_ = nullptr;
  QNetworkReply* reply_ = nullptr;
};

// The outcome as the plain HTTP layer reads it: a success with the status
// and body for 200-299; HTTPError.badResponse for another status;
// HTTPError.cancelledTask; the transport error; HTTPError.invalidResponse
// without a status.
Result<HTTPResponse> validateResponse(const NetworkExchange::Outcome& outcome);

}  // namespace kelvo
