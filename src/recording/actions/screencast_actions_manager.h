#pragma once

#include "platform/defaults/user_defaults.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace kelvo {

// The user's standing choice of what happens to every finished recording.
// Stored as one JSON object under "afterScreencastActions"; every member is
// required, each a JSON boolean.
struct ScreencastActions {
  bool copyVideoToClipboard = false;
  bool copyVideoLinkToClipboard = true;
  bool uploadToCloud = true;
  bool openKelvoEditor = false;
  bool openQuickTime = false;

  QJsonValue toJson() const;
  // None unless all five members are there as booleans; other members are
  // ignored.
  static std::optional<ScreencastActions> fromJson(const QJsonValue& json);

  friend bool operator==(const ScreencastActions&, const ScreencastActions&) = default;
};

// The after-recording actions, in the order they run and are listed.
enum class ScreencastAction {
  copyVideoToClipboard,
  uploadToCloud,
  copyCloudLinkToClipboard,
  openKelvoEditor,
  openExternalEditor,
};

inline constexpr std::array<ScreencastAction, 5> allScreencastActions{
    ScreencastAction::copyVideoToClipboard, ScreencastAction::uploadToCloud,
    ScreencastAction::copyCloudLinkToClipboard, ScreencastAction::openKelvoEditor,
    ScreencastAction::openExternalEditor};

// The case name.
QString rawValue(ScreencastAction action);
// The action whose case name is `text`; none for any other text (the
// record's member names included).
std::optional<ScreencastAction> screencastAction(const QString& text);
// The record's flag of the action.
bool isEnabled(const ScreencastActions& actions, ScreencastAction action);
void setEnabled(ScreencastActions& actions, ScreencastAction action, bool enabled);

class ScreencastActionsManagerDelegate {
 public:
  virtual ~ScreencastActionsManagerDelegate() = default;
  virtual void screencastActionDidChange(ScreencastAction action) = 0;
};

// Reads and writes the stored record; one per user of it. Main thread.
class ScreencastActionsManager {
 public:
  static inline const QString defaultKey = QStringLiteral("afterScreencastActions");

  // Reads the stored record into currentActions(); the defaults when there
  // is none or it cannot be read.
  explicit ScreencastActionsManager(QString key = defaultKey, UserDefaults& defaults = UserDefaults::standard());

  const ScreencastActions& currentActions() const { return currentActions_; }
  // The actions switched on in the stored record (read afresh), in run order.
  QList<ScreencastAction> enabledActions() const;
  // Sets the action's flag in currentActions(), saves the whole record and
  // tells the delegate, whether or not saving succeeded.
  void setAction(ScreencastAction action, bool enabled);
  // Stores `actions` under the key; false (and the stored data unchanged)
  // when it cannot be written.
  bool save(const ScreencastActions& actions);

  void setDelegate(std::weak_ptr<ScreencastActionsManagerDelegate> delegate) { delegate_ = std::move(delegate); }

 private:
  ScreencastActions storedActions() const;

  ScreencastActions currentActions_;
  QString key_;
  UserDefaults& defaults_;
  std::weak_ptr<ScreencastActionsManagerDelegate> delegate_;
};

}  // namespace kelvo
