#pragma once

#include "cloud/network_exchange.h"
#include "core/api_service.h"
#include "core/service_configuration.h"
#include "core/user_account_store_service.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace kelvo {

// The client of the account service's web API: one request, one reply,
// read strictly. Keeps no state between requests and never retries. A reply
// that comes after the client has gone is dropped.
class APIManager final : public APIService, public std::enable_shared_from_this<APIManager> {
 public:
  // Stops the program with "Use real baseURL in the app" when `baseURL` is
  // blank; otherwise keeps it unchanged. An exchange that has not ended
  // `exchangeTimeoutMs` after it began fails as timed out.
  APIManager(std::shared_ptr<UserAccountStoreService> userStore, QString baseURL,
             int exchangeTimeoutMs = ServiceConfiguration::defaultApiExchangeTimeoutMs);

  const QString& baseURL() const { return baseURL_; }
  // baseURL + "/api/v1/" + the endpoint's path, joined as they are.
  QUrl address(const Endpoint& endpoint) const;

  // Requests go to baseURL + "/api/v1/" + the endpoint's path, joined as
  // they are, with "Authorization: ApiKey <key>" and "Content-Type:
  // application/json" and nothing else. Without a key, or to an address
  // that is not https (or http to this computer), nothing is sent: the
  // completion gets UserAccountStoreError.missingAuthToken at once.
  std::shared_ptr<NetworkRequest> send(const std::optional<QJsonObject>& body, const Endpoint& endpoint,
                                       HTTPMethod method, RawCompletion completion) override;

 private:
  static void handleResponse(const Result<HTTPResponse>& outcome, const RawCompletion& completion);

  std::shared_ptr<UserAccountStoreService> userStore_;
  QString baseURL_;
  int exchangeTimeoutMs_;
  // The replies' queue; the answers not yet read go with the client.
  std::shared_ptr<NetworkReplies> replies_ = std::make_shared<NetworkReplies>();
};

// Holds the domain of public links.
class APISettings final : public APISettingsService {
 public:
  // Stops the program with "Use real domain in the app" when blank.
  explicit APISettings(QString domain);
  QString domain() const override { return domain_; }

 private:
  QString domain_;
};

}  // namespace kelvo
