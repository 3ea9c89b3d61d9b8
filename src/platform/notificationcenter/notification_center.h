#pragma once

#include "platform/reactive/cancellable.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace kelvo {

// The program's in-process notification names.
namespace notifications {
inline const QString oauthDidReceiveToken = QStringLiteral("OAuthDidReceiveToken");
inline const QString didCaptureScreenshot = QStringLiteral("didCaptureScreenshot");
inline const QString hotKeysSettingsWereUpdated = QStringLiteral("hotKeysSettingsWereUpdated");
inline const QString screencastStarted = QStringLiteral("screencastStarted");
inline const QString screencastStopped = QStringLiteral("screencastStopped");
inline const QString didSelectEscapeHotKey = QStringLiteral("didSelectEscapeHotKey");
inline const QString applicationWillTerminate = QStringLiteral("applicationWillTerminate");
}  // namespace notifications

struct Notification {
  QString name;
  QVariant object;
};

// In-process notifications: observers are called synchronously on the
// posting thread, in the order they were added. An observation ends when
// its token is destroyed.
class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  [[nodiscard]] Cancellable addObserver(const QString& name, Observer observer);
  void post(const QString& name, const QVariant& object = {});

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kelvo
