/*
 * Plays an account and upload service in memory, as the handler of a LocalHttpServer. respond()
 * first looks for an answer switched in for the request's path, then goes by method and path, and
 * ends with a 404. An upload runs through start, which hands out a PUT address on the same server,
 * the PUT that stores the object under its key, and complete; the object can then be fetched under
 * /p/ until it is deleted.
 */
#include "support/stand_in_account_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvo::test {
namespace {

// A body that is not a JSON object, or has no string under "key", gives an empty key and no error.
QString keyOf(const QByteArray& body) {
  return QJsonDocument::fromJson(body).object().value(QStringLiteral("key")).toString();
}

LocalHttpServer::Response json(const QJsonObject& object) {
  return LocalHttpServer::Response::json(200, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

StandInAccountService::StandInAccountService() {
  server_.setHandler([this](const LocalHttpServer::Request& request) { return respond(request); });
}

QString StandInAccountService::apiBaseUrl() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(server_.port());
}

QUrl StandInAccountService::publicLink(const QString& key) const { return server_.url(QStringLiteral("/p/") + key); }

StandInAccountService::Answer StandInAccountService::errors(int status, const QStringList& messages) {
  // errors(422, {"Too big"}) has the body {"errors":["Too big"]}.
  QJsonObject body{{QStringLiteral("errors"), QJsonArray::fromStringList(messages)}};
  return {status, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

StandInAccountService::Answer StandInAccountService::html(int status) {
  return {status, "<html><body>Server Error</body></html>", "text/html"};
}

// With an empty content type, LocalHttpServer leaves the Content-Type header out altogether.
StandInAccountService::Answer StandInAccountService::empty(int status) { return {status, {}, {}}; }

StandInAccountService::Answer StandInAccountService::redirect(const QString& location) {
  Answer answer{302, {}, {}};
  answer.headers = {{"Location", location.toUtf8()}};
  return answer;
}

QStringList StandInAccountService::requestLines() const {
  QStringList lines;
  // The path is decoded and has no query: a HEAD for /p/a?x=1 is listed as "HEAD /p/a".
  for (const auto& request : server_.requests()) lines << QString::fromLatin1(request.method) + u' ' + request.path();
  return lines;
}

LocalHttpServer::Response StandInAccountService::respond(const LocalHttpServer::Request& request) {
  const QString path = request.path();
  std::optional<Answer> switched;
  // Switched answers go by path whatever the method. An entry for "/put/" stands for all upload
  // keys, but one for the exact path, such as "/put/k1", comes first.
  if (answers_.contains(path)) {
    switched = answers_.value(path);
  } else if (path.startsWith(QLatin1String("/put/")) && answers_.contains(QStringLiteral("/put/"))) {
    switched = answers_.value(QStringLiteral("/put/"));
  }
  // Returning here skips the routes below, so a switched answer to a PUT stores no object and one
  // to a delete removes none.
  if (switched) {
    LocalHttpServer::Response response;
    response.status = switched->status;
    response.body = switched->body;
    response.contentType = switched->contentType;
    response.hang = switched->hang;
    response.headers = switched->headers;
    response.streamedBodyBytes = switched->streamedBodyBytes;
    response.announceLength = switched->announceLength;
    response.streamIntervalMs = switched->streamIntervalMs;
    return response;
  }
  const QByteArray& method = request.method;
  if (method == "POST" && path == QLatin1String("/api/v1/upload/start")) {
    const QString key = keyOf(request.body);
    return json({{QStringLiteral("key"), key},
                 {QStringLiteral("signed_put"), server_.url(QStringLiteral("/put/") + key).toString()}});
  }
  if (method == "PUT" && path.startsWith(QLatin1String("/put/"))) {
    // mid(5) cuts off "/put/", so "/put/k1" is stored as "k1". A second PUT to the same key
    // replaces the object and its type.
    objects_.insert(path.mid(5), request.body);
    objectTypes_.insert(path.mid(5), request.header("content-type"));
    return LocalHttpServer::Response::json(200, {});
  }
  if (method == "POST" && path == QLatin1String("/api/v1/upload/complete")) {
    // The key is noted whether or not an object was stored under it.
    completed_ << keyOf(request.body);
    return json({});
  }
  if (method == "POST" && path == QLatin1String("/api/v1/upload/delete")) {
    // A failing delete returns before anything is removed, so the object can still be fetched.
    // Deleting an unknown key succeeds.
    if (failingDeletes.contains(keyOf(request.body))) {
      return LocalHttpServer::Response::json(500, "{\"errors\":[\"Can't delete\"]}");
    }
    objects_.remove(keyOf(request.body));
    objectTypes_.remove(keyOf(request.body));
    return json({});
  }
  if (method == "GET" && path == QLatin1String("/api/v1/profile/me")) {
    return json({{QStringLiteral("email"), email},
                 {QStringLiteral("is_active"), true},
                 {QStringLiteral("is_email_confirmed"), true},
                 {QStringLiteral("is_pellan"), false}});
  }
  if (method == "GET" && path == QLatin1String("/api/v1/views/mine")) {
    // `views` is pasted in as it is and so has to be JSON text: "[]" gives {"views":[]}.
    return LocalHttpServer::Response::json(200, "{\"views\":" + views + "}");
  }
  if (method == "HEAD" && path.startsWith(QLatin1String("/p/"))) {
    // A missing object is a 403 for HEAD, while a GET for it falls through to the 404 at the end.
    return LocalHttpServer::Response::json(objects_.contains(path.mid(3)) ? 200 : 403, {});
  }
  if (method == "GET" && path.startsWith(QLatin1String("/p/")) && objects_.contains(path.mid(3))) {
    LocalHttpServer::Response response;
    response.body = objects_.value(path.mid(3));
    // The object goes back with the content type its PUT was sent with.
    response.contentType = objectTypes_.value(path.mid(3));
    return response;
  }
  return LocalHttpServer::Response::json(404, "{\"errors\":[\"Not found\"]}");
}

}  // namespace kelvo::test
