#pragma once

#include "platform/updates/appcast.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;


namespace kelvo {

// Asks the update feed whether a newer release exists. It reads the feed and
// nothing else: it never downloads a release or runs anything.
class UpdateChecker : public QObject {
  Q_OBJECT

 public:
  struct Result {
    enum class Outcome {
      // No feed is configured: updates come from the system's package manager.
      notConfigured,
      upToDate,
      updateAvailable,
      failed,
    };
    Outcome outcome = Outcome::notConfigured;
    // The newest release, for updateAvailable.
    std::optional<AppcastItem> item;
    // Why the check failed, for failed.
    QString error;
  };
  using Completion = std::function<void(const Result& result)>;

  // The largest feed read.
  static constexpr qint64 maximumFeedSize = 2 * 1024 * 1024;

  // An empty `feedUrl` means that no feed is configured. The feed must be an
  // https address, or plain http to a loopback address.
  UpdateChecker(QUrl feedUrl, QString currentVersion, QObject* parent = nullptr);
  ~UpdateChecker() override;

  // Checks; `completion` is called exactly once, on this object's thread.
  // While a check runs, a second one waits for the same answer.
  void check(Completion completion);
  bool isChecking() const { return reply_ != nullptr; }

  QUrl feedUrl() const { return feedUrl_; }
  QString currentVersion() const { return currentVersion_; }

  // Why the address may not serve as the feed; none when it may.
  static std::optional<QString> feedAddressProblem(const QUrl& feedUrl);

 private:
  void finish(const Result& result);
  void replyFinished();

  QUrl feedUrl_;
  QString currentVersion_;
  QNetworkAccessManager* network_;
  QPointer<QNetworkReply> reply_;
  std::vector<Completion> waiting_;
};

}  // namespace kelvo
