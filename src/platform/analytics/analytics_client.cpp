/*
 * Collects event and profile records in a bounded queue and posts them in batches, as JSON, to the
 * configured endpoint. mutex_ guards the queue, the identity and the state flags, so records may
 * come from other threads, while the timer, network manager and replies stay on the application's
 * thread. track and setProfileProperties build a record, enqueue stores it, sendNextBatch posts a
 * batch, and finishBatch lets it go or puts it back. One batch is under way at a time. If the
 * options fail a check at construction, the client stays off for its lifetime and queues nothing.
 */
#include "platform/analytics/analytics_client.h"

#include "platform/logging/log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUuid>

namespace kelvo {
namespace {

constexpr int transferTimeoutMs = 30000;
constexpr std::chrono::seconds quitGrace{2};

QString newIdentifier() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString endpointForLog(const QUrl& endpoint) {
  // User name, password, query and fragment are cut, so that secrets carried in those parts do not
  // reach the log.
  return endpoint.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

bool computeEnabled(const AnalyticsClient::Options& options) {
  if (options.token.isEmpty()) {
    Log::info(QStringLiteral("Analytics is off: no project token is configured"));
    return false;
  }
  if (!AnalyticsClient::isValidToken(options.token)) {
    Log::error(QStringLiteral("Analytics is off: the project token %1 is not 32 lower-case hexadecimal characters")
                   .arg(Log::masked(options.token)));
    return false;
  }
  if (options.endpoint.isEmpty()) {
    Log::error(QStringLiteral("Analytics is off: a project token is configured but no endpoint"));
    return false;
  }
  if (!AnalyticsClient::isAllowedEndpoint(options.endpoint)) {
    Log::error(QStringLiteral("Analytics is off: the endpoint \"%1\" is neither https nor http to this computer")
                   .arg(endpointForLog(options.endpoint)));
    return false;
  }
  if (!QCoreApplication::instance()) {
    Log::error(QStringLiteral("Analytics is off: there is no application to send from"));
    return false;
  }
  Log::info(QStringLiteral("Analytics sends to %1 with the token %2")
                .arg(endpointForLog(options.endpoint), Log::masked(options.token)));
  return true;
}

// Both must hold: the caller runs on the application's thread and the object lives there. An
// object still on another thread fails even when the caller is on the right one.
bool onApplicationThread(const QObject* object) {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread() && object->thread() == app->thread();
}

bool isRetryable(QNetworkReply::NetworkError error, int status) {
  // Status 0 means that no HTTP answer came, so the network error decides. Otherwise a timeout
  // (408), too many requests (429) and server errors may pass with time; a 400 would be refused
  // again and is not retried.
  if (status == 0) return error != QNetworkReply::NoError;
  return status == 408 || status == 429 || status >= 500;
}

}  // namespace

bool AnalyticsClient::isValidToken(const QString& token) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
  return pattern.match(token).hasMatch();
}

bool AnalyticsClient::isAllowedEndpoint(const QUrl& endpoint) {
  if (!endpoint.isValid() || endpoint.host().isEmpty()) return false;
  const QString scheme = endpoint.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = endpoint.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  // Host names are not resolved: a name other than localhost gives a null address and is refused,
  // even if it points to this computer.
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// Converts nested maps and lists element by element, so a date deep inside gets the same form as
// one at the top: 14:00 at UTC+2 becomes 12:00:00.000Z of that day. Types without a case of their
// own take Qt's standard conversion.
QJsonValue AnalyticsClient::jsonValue(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QDateTime:
      return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    case QMetaType::QUrl:
      return value.toUrl().toString(QUrl::FullyEncoded);
    case QMetaType::QVariantMap: {
      QJsonObject object;
      const QVariantMap map = value.toMap();
      for (auto it = map.begin(); it != map.end(); ++it) object.insert(it.key(), jsonValue(it.value()));
      return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
      QJsonArray array;
      for (const QVariant& element : value.toList()) array.append(jsonValue(element));
      return array;
    }
    default:
      return QJsonValue::fromVariant(value);
  }
}

// computeEnabled reads options_, so options_ must be declared before enabled_ in the class;
// members are initialised in declaration order.
AnalyticsClient::AnalyticsClient(Options options)
    : options_(std::move(options)), enabled_(computeEnabled(options_)), distinctId_(newIdentifier()) {
  if (!enabled_) return;
  // Timers and network replies belong to the application's thread, whichever
  // thread makes the client.
  QCoreApplication* app = QCoreApplication::instance();
  // An object can only be moved away by the thread it lives in, so this has to happen here, before
  // start() creates the timer as a child.
  if (thread() != app->thread()) moveToThread(app->thread());
  QMetaObject::invokeMethod(this, &AnalyticsClient::start,
                            onApplicationThread(this) ? Qt::DirectConnection : Qt::QueuedConnection);
}

AnalyticsClient::~AnalyticsClient() {
  if (enabled_ && onApplicationThread(this)) shutDown();
}

void AnalyticsClient::start() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
  }
  timer_ = new QTimer(this);
  timer_->setInterval(options_.flushInterval);
  connect(timer_, &QTimer::timeout, this, &AnalyticsClient::sendNextBatch);
  timer_->start();
  // What is still queued at quit gets a short chance to go out.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
    // Must come before shutDown(), which stops the client and deletes the network manager.
    waitUntilSent(quitGrace);
    shutDown();
  });
}

void AnalyticsClient::shutDown() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  delete timer_.data();
  delete network_.data();
}

void AnalyticsClient::identify(const QString& distinctId, bool withUserProfile) {
  if (distinctId.isEmpty()) {
    Log::error(QStringLiteral("Analytics: an empty distinct id was not taken"));
    return;
  }
  std::lock_guard lock(mutex_);
  // Records already queued keep the id they were made with, since each record copies it.
  distinctId_ = distinctId;
  userProfile_ = withUserProfile;
}

QString AnalyticsClient::distinctId() const {
  std::lock_guard lock(mutex_);
  return distinctId_;
}

void AnalyticsClient::setProfileProperties(const QVariantMap& properties) {
  if (!enabled_) return;
  QJsonObject record;
  {
    std::lock_guard lock(mutex_);
    if (!userProfile_) {
      Log::debug(QStringLiteral("Analytics: profile properties before an identify with a profile are ignored"));
      return;
    }
    record.insert(QStringLiteral("distinctId"), distinctId_);
  }
  record.insert(QStringLiteral("type"), QStringLiteral("profile"));
  record.insert(QStringLiteral("set"), jsonValue(properties));
  enqueue(std::move(record));
}

void AnalyticsClient::registerSuperProperties(const QVariantMap& properties) {
  std::lock_guard lock(mutex_);
  superProperties_ = properties;
}

QVariantMap AnalyticsClient::superProperties() const {
  std::lock_guard lock(mutex_);
  return superProperties_;
}

void AnalyticsClient::track(const QString& event, const QVariantMap& properties) {
  if (!enabled_) return;
  QJsonObject record;
  QVariantMap merged;
  {
    std::lock_guard lock(mutex_);
    merged = superProperties_;
    record.insert(QStringLiteral("distinctId"), distinctId_);
  }
  // An event's own value wins over a super property of the same name: {plan: free, os: linux} with
  // {plan: pro} gives plan pro and os linux.
  merged.insert(properties);
  record.insert(QStringLiteral("type"), QStringLiteral("event"));
  record.insert(QStringLiteral("event"), event);
  record.insert(QStringLiteral("properties"), jsonValue(merged));
  enqueue(std::move(record));
}

void AnalyticsClient::enqueue(QJsonObject record) {
  if (!enabled_) return;
  // Time and insertId are fixed here rather than at sending, so a record that waits or is sent
  // again keeps both.
  record.insert(QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch());
  record.insert(QStringLiteral("insertId"), newIdentifier());
  bool full = false;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    queue_.push_back(std::move(record));
    int dropped = 0;
    while (static_cast<int>(queue_.size()) > options_.maxQueuedRecords) {
      queue_.pop_front();
      ++dropped;
    }
    // One notice covers a whole spell of overflow; finishBatch resets the flag when a batch is
    // taken.
    if (dropped > 0 && !overflowLogged_) {
      overflowLogged_ = true;
      Log::notice(QStringLiteral("Analytics: the queue is full; the oldest events are dropped"));
    }
    // No flush is needed while a batch is under way: once it is taken, finishBatch goes on with
    // the rest.
    full = !inFlight_ && static_cast<int>(queue_.size()) >= options_.batchSize;
  }
  if (full) flush();
}

void AnalyticsClient::flush() {
  if (!enabled_) return;
  // Queued even on the same thread, so the caller does not wait for the request to be built and
  // sending runs on the client's thread.
  QMetaObject::invokeMethod(this, &AnalyticsClient::sendNextBatch, Qt::QueuedConnection);
}

int AnalyticsClient::queuedRecordCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(queue_.size());
}

void AnalyticsClient::sendNextBatch() {
  QList<QJsonObject> batch;
  {
    std::lock_guard lock(mutex_);
    if (stopped_ || inFlight_ || queue_.empty()) return;
    // With a batch size of 50 and 120 records waiting, the batches hold 50, 50 and 20.
    const int count = std::min(options_.batchSize, static_cast<int>(queue_.size()));
    for (int i = 0; i < count; ++i) {
      batch.append(std::move(queue_.front()));
      queue_.pop_front();
    }
    // Set under the same lock that took the records, so a second call returns early and batches
    // cannot overlap.
    inFlight_ = true;
  }

  QJsonArray records;
  for (const QJsonObject& record : batch) records.append(record);
  QJsonObject body;
  body.insert(QStringLiteral("token"), options_.token);
  body.insert(QStringLiteral("sentAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  body.insert(QStringLiteral("batch"), records);

  if (!network_) network_ = new QNetworkAccessManager(this);
  QNetworkRequest request(options_.endpoint);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setTransferTimeout(transferTimeoutMs);
  QNetworkReply* reply = network_->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
  connect(reply, &QNetworkReply::finished, this,
          [this, reply, batch = std::move(batch)]() mutable { finishBatch(reply, std::move(batch)); });
}

void AnalyticsClient::finishBatch(QNetworkReply* reply, QList<QJsonObject> batch) {
  // deleteLater, because the reply is still emitting finished and is read further down.
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QNetworkReply::NetworkError error = reply->error();
  const bool taken = status >= 200 && status < 300;
  bool more = false;
  {
    std::lock_guard lock(mutex_);
    inFlight_ = false;
    if (!taken && isRetryable(error, status)) {
      // Put back in reverse, so the batch regains its order ahead of newer records. The limit then
      // cuts from the front: with a limit of 100, 80 waiting and 50 returned, the 30 oldest of the
      // returned ones are dropped.
      for (auto it = batch.rbegin(); it != batch.rend(); ++it) queue_.push_front(std::move(*it));
      while (static_cast<int>(queue_.size()) > options_.maxQueuedRecords) queue_.pop_front();
    }
    // After a failure nothing is sent at once; the next try comes from the timer, flush() or a new
    // record that finds a full batch.
    more = taken && !queue_.empty() && !stopped_;
    if (taken) {
      overflowLogged_ = false;
    } else {
      ++failures_;
    }
  }
  if (taken) {
    emit batchSent(static_cast<int>(batch.size()));
  } else if (isRetryable(error, status)) {
    Log::error(QStringLiteral("Analytics: %1 events are kept for a later attempt. %2")
                   .arg(batch.size())
                   .arg(errorSuffix(status ? QStringLiteral("HTTP %1").arg(status) : reply->errorString())));
  } else {
    Log::error(QStringLiteral("Analytics: the endpoint refused %1 events; they are dropped. %2")
                   .arg(batch.size())
                   .arg(errorSuffix(QStringLiteral("HTTP %1 %2").arg(status).arg(
                       QString::fromUtf8(reply->readAll().left(200)).simplified()))));
  }
  if (more) QMetaObject::invokeMethod(this, &AnalyticsClient::sendNextBatch, Qt::QueuedConnection);
}

bool AnalyticsClient::waitUntilSent(std::chrono::milliseconds timeout) {
  if (!enabled_) return true;
  if (!onApplicationThread(this)) {
    Log::error(QStringLiteral("Analytics: waiting for the queue is only possible on the application's thread"));
    return queuedRecordCount() == 0;
  }
  auto settled = [this] {
    std::lock_guard lock(mutex_);
    return stopped_ || (queue_.empty() && !inFlight_);
  };
  int failuresBefore;
  {
    std::lock_guard lock(mutex_);
    // finishBatch only counts this up, so a different value later means that a batch failed during
    // the wait.
    failuresBefore = failures_;
  }
  auto failedMeanwhile = [this, failuresBefore] {
    std::lock_guard lock(mutex_);
    return failures_ != failuresBefore;
  };
  sendNextBatch();
  // A batch that fails stays queued for a later attempt; no retry here.
  const QDeadlineTimer deadline(timeout);
  while (!settled() && !failedMeanwhile() && !deadline.hasExpired()) {
    // Replies and queued calls need a running event loop. Each pause ends after about 20 ms, so
    // that the conditions and the deadline are looked at again.
    QEventLoop pause;
    QTimer::singleShot(20, &pause, &QEventLoop::quit);
    pause.exec();
  }
  return queuedRecordCount() == 0;
}

}  // namespace kelvo
