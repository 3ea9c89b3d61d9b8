/*
 * Sends JSON requests to the web API with the user's key and reduces each reply to raw bytes or a
 * typed error. send() refuses to start without a key and an acceptable address; otherwise the
 * exchange runs on its own and its outcome passes through validateResponse() to handleResponse().
 * A refusal calls the completion on the caller's stack, before send() returns, while a reply calls
 * it on the reply queue, so completions must cope with both.
 */
#include "cloud/api_manager.h"

#include "cloud/network_exchange.h"
#include "core/service_configuration.h"
#include "platform/logging/log.h"

#include <QJsonDocument>

namespace kelvo {

APIManager::APIManager(std::shared_ptr<UserAccountStoreService> userStore, QString baseURL, int exchangeTimeoutMs)
    : userStore_(std::move(userStore)),
      baseURL_(requireConfiguredValue(baseURL, QStringLiteral("Use real baseURL in the app"))),
      exchangeTimeoutMs_(exchangeTimeoutMs) {}

QUrl APIManager::address(const Endpoint& endpoint) const {
  // The parts are simply joined: path "a/b" gives base + "/api/v1/a/b", so a slash ending the base
  // or starting the path would be doubled. Strict parsing makes a malformed address invalid, which
  // send() then refuses.
  return QUrl(baseURL_ + QStringLiteral("/api/v1/") + endpoint.path(), QUrl::StrictMode);
}

std::shared_ptr<NetworkRequest> APIManager::send(const std::optional<QJsonObject>& body, const Endpoint& endpoint,
                                                 HTTPMethod method, RawCompletion completion) {
  // No body stays distinct from an empty object, which is sent as "{}".
  std::optional<QByteArray> encoded;
  if (body) encoded = QJsonDocument(*body).toJson(QJsonDocument::Compact);

  const std::optional<QString> key = userStore_ ? userStore_->authToken() : std::nullopt;
  const QUrl url = address(endpoint);
  const bool secure = isSecureAddress(url);
  if (url.isValid() && !secure) {
    Log::error(QStringLiteral("The web API address is neither https nor http to this computer: the API key is not sent"));
  }
  if (!key || !url.isValid() || !secure) {
    // A missing store, a missing key and a refused address all give this same error; only the
    // refused but valid address is also logged.
    if (completion) completion(makeError<UserAccountStoreError>());
    return nullptr;
  }

  QNetworkRequest request(url);
  request.setRawHeader("Authorization", "ApiKey " + key->toLatin1());
  request.setRawHeader("Content-Type", "application/json");
  // A reply that comes after the client has gone is dropped.
  std::weak_ptr<const APIManager> weak = weak_from_this();
  // Without a shared_ptr owner the weak pointer is expired from the start. Recording that now
  // keeps such a client's replies from being dropped as if it had gone.
  const bool owned = !weak.expired();
  return NetworkExchange::start(
      std::move(request), method, encoded, replies_,
      [weak, owned, completion = std::move(completion)](const NetworkExchange::Outcome& outcome) {
        // On the queue of network replies: the body is read there. The
        // client is not held here, so it never ends on its own queue.
        if (owned && weak.expired()) return;
        handleResponse(validateResponse(outcome), completion);
      },
      {}, NetworkExchange::defaultMaxBodyBytes, exchangeTimeoutMs_);
}

void APIManager::handleResponse(const Result<HTTPResponse>& outcome, const RawCompletion& completion) {
  if (!completion) return;
  if (!outcome.isSuccess()) {
    const HTTPError* http = errorAs<HTTPError>(outcome.error());
    // Only a bad status that came with a body is decoded as a service error; every other failure
    // is passed on unchanged below.
    if (http && http->kind == HTTPError::Kind::badResponse && http->data) {
      Decoded<ModelErrorResponse> decoded = decodeJSON<ModelErrorResponse>(*http->data);
      if (auto* fault = std::get_if<QString>(&decoded)) {
        logUnreadableReply(http->statusCode, *fault);
        completion(makeError<APIError>(APIError::schemaMismatch(*fault, http->statusCode)));
      } else {
        completion(makeError<APIError>(
            APIError::serviceErrors(std::get<ModelErrorResponse>(decoded), http->statusCode)));
      }
      return;
    }
    completion(outcome.error());
    return;
  }
  const std::optional<QByteArray>& data = outcome.value().data;
  // An absent or empty body becomes an empty JSON object, because zero bytes are not valid JSON
  // and would fail in a decoder.
  completion(data && !data->isEmpty() ? *data : QByteArray("{}"));
}

APISettings::APISettings(QString domain)
    : domain_(requireConfiguredValue(domain, QStringLiteral("Use real domain in the app"))) {}

}  // namespace kelvo
