/*
 * Keeps the user's after-recording choices as a JSON record in the defaults and translates between
 * its members and the ScreencastAction cases. Two mappings do this: memberNames with member() goes
 * by index for reading and writing JSON, and field() goes by action for the flags. The manager
 * holds a copy in currentActions_, which setAction() changes and saves whole, while
 * enabledActions() reads the stored record again.
 */
#include "recording/actions/screencast_actions_manager.h"

#include "core/object_saveable.h"

#include <QJsonObject>

#include <cstdio>

namespace kelvo {

namespace {

// Each position must match the same index in member(): index 1 is written as
// "copyVideoLinkToClipboard" and read back into that flag. These are the stored keys, so renaming
// one makes existing records unreadable and brings back the defaults.
constexpr std::array<const char*, 5> memberNames{"copyVideoToClipboard", "copyVideoLinkToClipboard", "uploadToCloud",
                                                 "openKelvoEditor", "openQuickTime"};

// Any index above 3 ends at openQuickTime, so a further name needs a case of its own here.
bool* member(ScreencastActions& actions, int index) {
  switch (index) {
    case 0: return &actions.copyVideoToClipboard;
    case 1: return &actions.copyVideoLinkToClipboard;
    case 2: return &actions.uploadToCloud;
    case 3: return &actions.openKelvoEditor;
    default: return &actions.openQuickTime;
  }
}

// The record's member behind each action: the names differ for two of them.
bool* field(ScreencastActions& actions, ScreencastAction action) {
  switch (action) {
    case ScreencastAction::copyVideoToClipboard: return &actions.copyVideoToClipboard;
    case ScreencastAction::uploadToCloud: return &actions.uploadToCloud;
    case ScreencastAction::copyCloudLinkToClipboard: return &actions.copyVideoLinkToClipboard;
    case ScreencastAction::openKelvoEditor: return &actions.openKelvoEditor;
    case ScreencastAction::openExternalEditor: return &actions.openQuickTime;
  }
  // Reached only with a value outside the enumeration; the switch covers each case.
  return &actions.openQuickTime;
}

}  // namespace

QJsonValue ScreencastActions::toJson() const {
  QJsonObject object;
  // member() hands out a writable pointer, which a const object cannot give, so the flags are read
  // from a copy.
  ScreencastActions copy = *this;
  for (int i = 0; i < int(memberNames.size()); ++i) object.insert(QLatin1String(memberNames[i]), *member(copy, i));
  return object;
}

std::optional<ScreencastActions> ScreencastActions::fromJson(const QJsonValue& json) {
  if (!json.isObject()) return std::nullopt;
  const QJsonObject object = json.toObject();
  ScreencastActions actions;
  for (int i = 0; i < int(memberNames.size()); ++i) {
    const QJsonValue value = object.value(QLatin1String(memberNames[i]));
    // A missing key gives an undefined value, which is not a boolean either. One bad member
    // rejects the whole record: {"uploadToCloud": true} alone fails at index 0.
    if (!value.isBool()) return std::nullopt;
    *member(actions, i) = value.toBool();
  }
  return actions;
}

QString rawValue(ScreencastAction action) {
  switch (action) {
    case ScreencastAction::copyVideoToClipboard: return QStringLiteral("copyVideoToClipboard");
    case ScreencastAction::uploadToCloud: return QStringLiteral("uploadToCloud");
    case ScreencastAction::copyCloudLinkToClipboard: return QStringLiteral("copyCloudLinkToClipboard");
    case ScreencastAction::openKelvoEditor: return QStringLiteral("openKelvoEditor");
    case ScreencastAction::openExternalEditor: return QStringLiteral("openExternalEditor");
  }
  return {};
}

// Compares with the names rawValue() gives, so "copyCloudLinkToClipboard" is found and the
// record's "copyVideoLinkToClipboard" is not. Empty text matches nothing.
std::optional<ScreencastAction> screencastAction(const QString& text) {
  for (const ScreencastAction action : allScreencastActions) {
    if (rawValue(action) == text) return action;
  }
  return std::nullopt;
}

bool isEnabled(const ScreencastActions& actions, ScreencastAction action) {
  ScreencastActions copy = actions;
  return *field(copy, action);
}

void setEnabled(ScreencastActions& actions, ScreencastAction action, bool enabled) { *field(actions, action) = enabled; }

ScreencastActionsManager::ScreencastActionsManager(QString key, UserDefaults& defaults)
    : key_(std::move(key)), defaults_(defaults) {
  // Read in the body, because currentActions_ is declared before key_ and defaults_ and so is
  // initialized before them, while storedActions() needs both.
  currentActions_ = storedActions();
}

ScreencastActions ScreencastActionsManager::storedActions() const {
  const ObjectSaveableResult<ScreencastActions> stored = ObjectSaveable(defaults_).getObject<ScreencastActions>(key_);
  // An absent record and an unreadable one are treated alike: both give the defaults, with the
  // upload and the link switched on.
  return stored ? stored.value() : ScreencastActions{};
}

QList<ScreencastAction> ScreencastActionsManager::enabledActions() const {
  QList<ScreencastAction> enabled;
  for (const ScreencastAction action : allScreencastActions) {
    if (isEnabled(storedActions(), action)) enabled.append(action);
  }
  return enabled;
}

// Starts from the copy in memory, not from the store. The delegate is told after saving, so that
// one that reads enabledActions() sees the new value.
void ScreencastActionsManager::setAction(ScreencastAction action, bool enabled) {
  setEnabled(currentActions_, action, enabled);
  save(currentActions_);
  if (const auto delegate = delegate_.lock()) delegate->screencastActionDidChange(action);
}

bool ScreencastActionsManager::save(const ScreencastActions& actions) {
  // The optional holds the error, so a value here means failure and an empty one success.
  if (const std::optional<ObjectSaveableError> error = ObjectSaveable(defaults_).setObject(actions, key_)) {
    std::fprintf(stdout, "%s\n", qPrintable(error->localizedDescription()));
    std::fflush(stdout);
    return false;
  }
  return true;
}

}  // namespace kelvo
