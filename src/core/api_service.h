#pragma once

#include "core/api_models.h"
#include "core/http_error.h"
#include "core/localized_error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

// One endpoint of the web API: the path it adds to "<base>/api/v1/".
struct Endpoint {
  enum class Case { start, complete, delete_, me, viewsMine, custom };

  static Endpoint start() { return {Case::start, {}}; }
  static Endpoint complete() { return {Case::complete, {}}; }
  static Endpoint delete_() { return {Case::delete_, {}}; }
  static Endpoint me() { return {Case::me, {}}; }
  static Endpoint viewsMine() { return {Case::viewsMine, {}}; }
  static Endpoint custom(QString path) { return {Case::custom, std::move(path)}; }

  QString path() const {
    switch (kind) {
      case Case::start: return QStringLiteral("upload/start");
      case Case::complete: return QStringLiteral("upload/complete");
      case Case::delete_: return QStringLiteral("upload/delete");
      case Case::me: return QStringLiteral("profile/me");
      case Case::viewsMine: return QStringLiteral("views/mine");
      case Case::custom: break;
    }
    return customPath;
  }

  Case kind;
  QString customPath;
};

// The web API's own failures.
struct APIError final : LocalizedError {
  enum class Kind { errors, schemaMismatch };

  // `statusCode` is the reply's status when it was not a success, else 0.
  static APIError serviceErrors(ModelErrorResponse response, int statusCode = 0) {
    return APIError(Kind::errors, std::move(response), {}, statusCode);
  }
  static APIError schemaMismatch(QString description, int statusCode = 0) {
    return APIError(Kind::schemaMismatch, {}, std::move(description), statusCode);
  }

  // What the user reads: the status of a refusal ("The server answered
  // 500."), then the service's messages one a line; for a success that
  // can't be read, that it can't. Never the decoder's words: those are in
  // errorDescription, for the log.
  QString localizedDescription() const override;

  Kind kind;
  ModelErrorResponse response;  // errors
  QString errorDescription;     // schemaMismatch
  int statusCode = 0;

 private:
  APIError(Kind errorKind, ModelErrorResponse errors, QString description, int status)
      : kind(errorKind), response(std::move(errors)), errorDescription(std::move(description)), statusCode(status) {}
};

// "The server answered <status>." followed by the server's own messages, one
// a line.
QString serverAnswerDescription(int statusCode, const QStringList& messages = {});

// What the account store lacks for a call of the web API.
struct UserAccountStoreError final : LocalizedError {
  enum class Kind { missingAuthToken };
  Kind kind = Kind::missingAuthToken;
  QString localizedDescription() const override { return QStringLiteral("You are not signed in"); }
};

// A request in flight. cancel() may be called from any thread, any number of
// times; a cancelled request completes with HTTPError.cancelledTask unless
// it had already ended.
class NetworkRequest {
 public:
  virtual ~NetworkRequest() = default;
  virtual void cancel() = 0;
};

// The client of the account service's web API. Container key `apiService`.
//
// request() may be called from any thread. A request that is sent completes
// on a background queue, where its reply is read (callers move to the main
// thread themselves); the failures found before sending (no API key, no
// usable address) complete on the calling thread before request() returns,
// and then no request is returned. The completion is called exactly once.
class APIService {
 public:
  // Logs why a reply (of `statusCode`, 0 for a success) could not be read.
  static void logUnreadableReply(int statusCode, const QString& decoderDescription);

  // The reply body of a success (absent or empty already read as "{}"), or
  // the error.
  using RawCompletion = std::function<void(Result<QByteArray>)>;

  virtual ~APIService() = default;

  virtual std::shared_ptr<NetworkRequest> send(const std::optional<QJsonObject>& body, const Endpoint& endpoint,
                                               HTTPMethod method, RawCompletion completion) = 0;

  // Sends the request and decodes a success as T (on the queue the reply
  // came on); a body that doesn't decode gives APIError.schemaMismatch, and
  // the decoder's account of it goes to the log.
  template <class T>
  std::shared_ptr<NetworkRequest> request(const std::optional<QJsonObject>& body, const Endpoint& endpoint,
                                          HTTPMethod method, std::function<void(Result<T>)> completion) {
    return send(body, endpoint, method, [completion = std::move(completion)](Result<QByteArray> raw) {
      if (!completion) return;
      if (!raw.isSuccess()) {
        completion(raw.error());
        return;
      }
      Decoded<T> decoded = decodeJSON<T>(raw.value());
      if (auto* fault = std::get_if<QString>(&decoded)) {
        logUnreadableReply(0, *fault);
        completion(makeError<APIError>(APIError::schemaMismatch(*fault)));
        return;
      }
      completion(std::move(std::get<T>(decoded)));
    });
  }
};

// Holds the domain of public links. Container key `apiSettingsService`.
class APISettingsService {
 public:
  virtual ~APISettingsService() = default;
  virtual QString domain() const = 0;
};

}  // namespace kelvo
