#pragma once

#include "cloud/network_exchange.h"
#include "core/http_error.h"
#include "core/localized_error.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class NetworkRequest;

// A plain request sender: no headers of its own. Used for the HEAD re-check
// of public links. Completes on the main thread.
class HTTPRequester {
 public:
  using Completion = std::function<void(Result<HTTPResponse>)>;

  // Only https addresses, or http to this computer, are asked; any other
  // fails at once with a TransportError.
  std::shared_ptr<NetworkRequest> request(const QUrl& url, HTTPMethod method, std::optional<QByteArray> body,
                                          Completion completion);

 private:
  // The answers not yet read go with the requester (and its copies).
  std::shared_ptr<NetworkReplies> replies_ = std::make_shared<NetworkReplies>();
};

struct ImageDownloaderError final : LocalizedError {
  enum class Kind { badResponse, cancelledTask, invalidResponse, dataIsntImage };
  explicit ImageDownloaderError(Kind errorKind, int status = 0, std::optional<QByteArray> body = std::nullopt)
      : kind(errorKind), statusCode(status), data(std::move(body)) {}
  QString localizedDescription() const override;

  Kind kind;
  int statusCode = 0;
  std::optional<QByteArray> data;
};

// Fetches icons with a plain GET; completes on the main thread with the
// body bytes (not decoded).
class ImageDownloader {
 public:
  using Completion = std::function<void(Result<QByteArray>)>;
  std::shared_ptr<NetworkRequest> download(const QUrl& url, Completion completion);

 private:
  static void deliverDownload(const NetworkExchange::Outcome& outcome, const Completion& completion);

  // The answers not yet read go with the downloader (and its copies).
  std::shared_ptr<NetworkReplies> replies_ = std::make_shared<NetworkReplies>();
};

}  // namespace kelvo
