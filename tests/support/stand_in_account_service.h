#pragma once

#include "support/local_http_server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace kelvo::test {

// The account service as the program talks to it, on 127.0.0.1: the five
// endpoints of the web API under "/api/v1/", the signed PUT (on itself, under
// "/put/<key>") and the public links "/p/<key>" for the HEAD re-check. Every
// request is recorded with its headers.
//
//   POST upload/start     {"key", "signed_put"} for the key asked for
//   PUT  /put/<key>       stores the body as the object
//   POST upload/complete  {} (marks the key completed)
//   POST upload/delete    {} (removes the object)
//   GET  profile/me       the profile of `email`
//   GET  views/mine       {"views": [...]} from `views`
//   HEAD /p/<key>         200 when stored, 403 when absent
//   GET  /p/<key>         the stored object with the type it was PUT with
//
// A test changes an answer with answer(): per path (as the server sees it,
// "/api/v1/upload/start" or "/put/<key>"; "/put/" matches every PUT).
class StandInAccountService {
 public:
  // What a switched path answers instead.
  struct Answer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // Never answer (a service that hangs): the client waits.
    bool hang = false;
    // Extra headers ("Location" of a redirect).
    QList<QPair<QByteArray, QByteArray>> headers = {};
    // A body of this many bytes written as the client reads it (see
    // LocalHttpServer::Response), announced or chunked.
    qint64 streamedBodyBytes = 0;
    bool announceLength = true;
    // One byte of that body every this many milliseconds.
    int streamIntervalMs = 0;
  };

  StandInAccountService();

  // The API root to configure ("http://127.0.0.1:<port>", no slash).
  QString apiBaseUrl() const;
  // The public link of a key.
  QUrl publicLink(const QString& key) const;

  void answer(const QString& path, Answer answer) { answers_.insert(path, std::move(answer)); }
  void clearAnswers() { answers_.clear(); }

  // Common switches.
  static Answer errors(int status, const QStringList& messages);
  static Answer html(int status);
  static Answer empty(int status);
  // A redirect to `location`.
  static Answer redirect(const QString& location);

  LocalHttpServer& server() { return server_; }
  QList<LocalHttpServer::Request> requests() const { return server_.requests(); }
  // The paths of the recorded requests, with their methods ("POST /api/v1/upload/start").
  QStringList requestLines() const;
  bool waitForRequests(int count, int timeoutMs = 10000) {
    return server_.waitForRequests(count, std::chrono::milliseconds(timeoutMs));
  }

  QHash<QString, QByteArray> objects() const { return objects_; }
  QStringList completedKeys() const { return completed_; }

  QString email = QStringLiteral("someone@kelvo.test");
  // Keys whose "upload/delete" fails with 500 and an error body.
  QStringList failingDeletes;
  QByteArray views = "[]";

 private:
  LocalHttpServer::Response respond(const LocalHttpServer::Request& request);

  LocalHttpServer server_;
  QHash<QString, Answer> answers_;
  QHash<QString, QByteArray> objects_;
  QHash<QString, QByteArray> objectTypes_;
  QStringList completed_;
};

}  // namespace kelvo::test
