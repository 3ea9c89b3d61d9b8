/*
 * Sends requests through NetworkExchange and turns each outcome into a result for the caller. Both
 * senders refuse an insecure address before any exchange starts. Otherwise the outcome arrives on
 * the replies' queue and is handed on to the main queue, where the completion runs. HTTPRequester
 * reports failures as validateResponse() words them, while ImageDownloader maps most of them to
 * its own error kinds.
 */
#include "cloud/http_requester.h"

#include "cloud/network_exchange.h"
#include "platform/dispatch/main_queue.h"

namespace kelvo {
namespace {

ErrorRef insecureAddressError() {
  return makeError<TransportError>(static_cast<int>(QNetworkReply::ProtocolUnknownError),
                                   QStringLiteral("Only https addresses, or http to this computer, are used"));
}

}  // namespace

std::shared_ptr<NetworkRequest> HTTPRequester::request(const QUrl& url, HTTPMethod method,
                                                       std::optional<QByteArray> body, Completion completion) {
  if (!isSecureAddress(url)) {
    // A refused address completes before request() returns, on the caller's own thread, and gives
    // no handle to cancel.
    if (completion) completion(insecureAddressError());
    return nullptr;
  }
  return NetworkExchange::start(QNetworkRequest(url), method, std::move(body), replies_,
                                [completion = std::move(completion)](const NetworkExchange::Outcome& outcome) {
                                  if (!completion) return;
                                  // The outcome is validated here, on the replies' queue, as the
                                  // capture is made; the main thread just receives the finished
                                  // result.
                                  MainQueue::async([completion, result = validateResponse(outcome)] {
                                    completion(result);
                                  });
                                });
}

QString ImageDownloaderError::localizedDescription() const {
  switch (kind) {
    case Kind::badResponse: return QStringLiteral("Bad response. Status code is %1").arg(statusCode);
    case Kind::cancelledTask: return QStringLiteral("Request is cancelled");
    case Kind::invalidResponse: return QStringLiteral("Invalid response");
    case Kind::dataIsntImage: return QStringLiteral("Data isn't image");
  }
  return {};
}

std::shared_ptr<NetworkRequest> ImageDownloader::download(const QUrl& url, Completion completion) {
  if (!isSecureAddress(url)) {
    if (completion) completion(insecureAddressError());
    return nullptr;
  }
  return NetworkExchange::start(
      QNetworkRequest(url), HTTPMethod::get, std::nullopt, replies_,
      [completion = std::move(completion)](const NetworkExchange::Outcome& outcome) {
        if (!completion) return;
        MainQueue::async([completion, outcome] { deliverDownload(outcome, completion); });
      });
}

void ImageDownloader::deliverDownload(const NetworkExchange::Outcome& outcome, const Completion& completion) {
  // The order matters: a cancelled or refused exchange carries no status, so it would pass for a
  // transport failure or an invalid response if the status were tested first.
  if (outcome.cancelled) {
    completion(makeError<ImageDownloaderError>(ImageDownloaderError::Kind::cancelledTask));
  } else if (outcome.redirectedElsewhere || outcome.bodyTooLarge) {
    // For these two outcomes validateResponse() always gives a failure, so there is an error to
    // take.
    completion(validateResponse(outcome).error());
  } else if (!outcome.statusCode) {
    if (outcome.transportError != QNetworkReply::NoError) {
      completion(makeError<TransportError>(static_cast<int>(outcome.transportError), outcome.errorString));
    } else {
      completion(makeError<ImageDownloaderError>(ImageDownloaderError::Kind::invalidResponse));
    }
  } else if (*outcome.statusCode < 200 || *outcome.statusCode > 299) {
    // The body goes along with the error, so a 404 page can still be read by the caller.
    completion(
        makeError<ImageDownloaderError>(ImageDownloaderError::Kind::badResponse, *outcome.statusCode, outcome.body));
  } else {
    completion(outcome.body);
  }
}

}  // namespace kelvo
