/*
 * Fetches the update feed and turns the answer into one outcome shared by all callers that wait
 * for it. Completions queue up in waiting_ while at most one request runs; a non-null reply_ marks
 * that request. When it ends, the answer is checked for errors, status and size before it is
 * parsed and compared with the current version. Results are delivered from the event loop, not
 * from within check().
 */
#include "platform/updates/update_checker.h"

#include "platform/logging/log.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace kelvo {
namespace {

constexpr int transferTimeoutMs = 30000;

bool isLoopback(const QUrl& url) {
  if (url.host() == QLatin1String("localhost")) return true;
  const QHostAddress address(url.host());
  return !address.isNull() && address.isLoopback();
}

}  // namespace

UpdateChecker::UpdateChecker(QUrl feedUrl, QString currentVersion, QObject* parent)
    : QObject(parent),
      feedUrl_(std::move(feedUrl)),
      currentVersion_(std::move(currentVersion)),
      network_(new QNetworkAccessManager(this)) {}

UpdateChecker::~UpdateChecker() {
  if (reply_) {
    // abort() emits finished() at once; without disconnecting first, replyFinished() would run on
    // an object that is being destroyed.
    reply_->disconnect(this);
    reply_->abort();
  }
}

std::optional<QString> UpdateChecker::feedAddressProblem(const QUrl& feedUrl) {
  if (!feedUrl.isValid() || feedUrl.host().isEmpty()) {
    return QStringLiteral("The update feed address is not valid");
  }
  if (feedUrl.scheme() == QLatin1String("https")) return std::nullopt;
  if (feedUrl.scheme() == QLatin1String("http") && isLoopback(feedUrl)) return std::nullopt;
  return QStringLiteral("The update feed must be an https address");
}

void UpdateChecker::check(Completion completion) {
  // Queued before the test below, so a call during a running request shares its answer.
  waiting_.push_back(std::move(completion));
  if (reply_) return;

  if (feedUrl_.isEmpty()) {
    // Answered from the event loop, as every other outcome is.
    QTimer::singleShot(0, this, [this] { finish({Result::Outcome::notConfigured, std::nullopt, {}}); });
    return;
  }
  if (const auto problem = feedAddressProblem(feedUrl_)) {
    QTimer::singleShot(0, this, [this, error = *problem] { finish({Result::Outcome::failed, std::nullopt, error}); });
    return;
  }

  QNetworkRequest request(feedUrl_);
  // Redirects are followed, but not from https to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(transferTimeoutMs);
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kelvo/%1").arg(currentVersion_));
  reply_ = network_->get(request);
  connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
    // Stops a long answer early. abort() leads straight into replyFinished(), which clears reply_.
    if (received > maximumFeedSize && reply_) reply_->abort();
  });
  connect(reply_, &QNetworkReply::finished, this, &UpdateChecker::replyFinished);
}

void UpdateChecker::replyFinished() {
  QNetworkReply* reply = reply_;
  // Cleared before any completion runs, so that a completion may call check() again and start a
  // new request.
  reply_ = nullptr;
  if (!reply) return;
  reply->deleteLater();

  if (reply->error() != QNetworkReply::NoError) {
    const bool tooLarge = reply->error() == QNetworkReply::OperationCanceledError;
    finish({Result::Outcome::failed, std::nullopt,
            tooLarge ? QStringLiteral("The update feed is too large") : reply->errorString()});
    return;
  }
  // A redirect that the policy refused ends here without an error.
  if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 != 2) {
    finish({Result::Outcome::failed, std::nullopt,
            QStringLiteral("The update feed answered with status %1")
                .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())});
    return;
  }
  // One byte more than the limit tells an answer of exactly 2097152 bytes, which is accepted, from
  // a longer one.
  const QByteArray document = reply->read(maximumFeedSize + 1);
  if (document.size() > maximumFeedSize) {
    finish({Result::Outcome::failed, std::nullopt, QStringLiteral("The update feed is too large")});
    return;
  }
  QString error;
  const auto items = parseAppcast(document, &error);
  if (!items) {
    finish({Result::Outcome::failed, std::nullopt, error});
    return;
  }
  if (auto newest = newestItemNewerThan(*items, currentVersion_)) {
    finish({Result::Outcome::updateAvailable, std::move(newest), {}});
  } else {
    // A feed without any usable item ends here too.
    finish({Result::Outcome::upToDate, std::nullopt, {}});
  }
}

void UpdateChecker::finish(const Result& result) {
  if (result.outcome == Result::Outcome::failed) {
    Log::error(QStringLiteral("Can't check for updates. %1").arg(errorSuffix(result.error)));
  }
  // The list is moved out first: a completion that calls check() then adds to a fresh list, not to
  // the one being walked. If two calls without a request each set a timer, the first answers both
  // and the second finds nothing waiting.
  const std::vector<Completion> waiting = std::exchange(waiting_, {});
  for (const Completion& completion : waiting) {
    if (completion) completion(result);
  }
}

}  // namespace kelvo
