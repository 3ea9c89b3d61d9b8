#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <deque>
#include <mutex>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace kelvo {

// The product-analytics client: a project token, one identified installation,
// a set of super properties added to every event, profile properties, and
// events queued and sent in batches.
//
// It sends nothing at all unless it has a project token (32 lower-case
// hexadecimal characters) and an endpoint it may use: an https address, or a
// plain http address of the loopback host (for tests). Otherwise every call is
// accepted and dropped, and no network object is ever made.
//
// Wire format: one POST per batch to the endpoint, Content-Type
// application/json, body
//   {"token": "<token>", "sentAt": "<ISO 8601 UTC>", "batch": [record, ...]}
// where a record is either
//   {"type": "event", "event": "<name>", "distinctId": "<id>", "time": <ms since epoch>,
//    "insertId": "<uuid>", "properties": {super properties, then the event's own}}
// or
//   {"type": "profile", "distinctId": "<id>", "time": <ms>, "insertId": "<uuid>", "set": {...}}.
// Dates travel as ISO 8601 UTC texts with milliseconds, URLs as their encoded
// text. A 2xx answer takes the batch; a network error, 408, 429 or 5xx keeps
// it for the next attempt; any other answer drops it (logged).
//
// Every member may be called from any thread; nothing waits for the network.
// Sending happens on the thread of the QCoreApplication.
class AnalyticsClient : public QObject {
  Q_OBJECT

 public:
  struct Options {
    QString token;
    QUrl endpoint;
    std::chrono::milliseconds flushInterval{std::chrono::seconds(60)};
    // Records per request.
    int batchSize = 50;
    // Records kept while the endpoint cannot be reached; the oldest go first.
    int maxQueuedRecords = 2000;
  };

  // Whether the text has the form of a project token.
  static bool isValidToken(const QString& token);
  // https, or http to 127.0.0.0/8, ::1 or "localhost".
  static bool isAllowedEndpoint(const QUrl& endpoint);

  explicit AnalyticsClient(Options options);
  ~AnalyticsClient() override;

  AnalyticsClient(const AnalyticsClient&) = delete;
  AnalyticsClient& operator=(const AnalyticsClient&) = delete;

  // Whether anything is ever sent.
  bool isEnabled() const { return enabled_; }

  // Later events belong to `distinctId`; with `withUserProfile`, profile
  // properties are kept for it as well.
  void identify(const QString& distinctId, bool withUserProfile);
  QString distinctId() const;

  // Stores the properties on the identified user's profile. Ignored before
  // an identify with the user profile enabled.
  void setProfileProperties(const QVariantMap& properties);

  // Replaces the super properties: every later event carries them (its own
  // properties win where both have a key). A key left out of a later
  // registration is no longer sent.
  void registerSuperProperties(const QVariantMap& properties);
  QVariantMap superProperties() const;

  // Queues the event with the super properties as they are now.
  void track(const QString& event, const QVariantMap& properties);

  // Starts sending what is queued, without waiting.
  void flush();
  int queuedRecordCount() const;

  // Flushes and runs the event loop of the calling thread (which must be the
  // application's) until everything queued has been answered or the time is
  // up. Returns whether the queue is empty. Used at quit and by tests.
  bool waitUntilSent(std::chrono::milliseconds timeout);

  // The JSON form of a property value, as described above.
  static QJsonValue jsonValue(const QVariant& value);

 signals:
  // A batch of `records` records was taken by the endpoint.
  void batchSent(int records);

 private:
  void start();
  void enqueue(QJsonObject record);
  void sendNextBatch();
  void finishBatch(QNetworkReply* reply, QList<QJsonObject> batch);
  void shutDown();

  const Options options_;
  const bool enabled_;

  mutable std::mutex mutex_;
  QString distinctId_;
  bool userProfile_ = false;
  QVariantMap superProperties_;
  std::deque<QJsonObject> queue_;
  bool overflowLogged_ = false;
  bool inFlight_ = false;
  int failures_ = 0;
  bool stopped_ = false;

  // Used on the application's thread only.
  QPointer<QTimer> timer_;
  QPointer<QNetworkAccessManager> network_;
};

}  // namespace kelvo
