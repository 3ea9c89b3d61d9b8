/*
 * Gives the program typed access to the user's preferences through an abstract interface and one
 * implementation backed by the user defaults. Most simple preferences have a wrapper member in the
 * implementation, and their inline getters and setters only forward to it, so the class adds no
 * copy of its own in between. Preferences that are enums are stored as integers, and the
 * RawValueTable specializations fix which integer stands for which case. The default annotation
 * mode differs: it has a field of its own beside a mutex. Migrations change stored values, so a
 * read made before runMigrations() can give a value that a later read no longer gives.
 */
#pragma once

#include "core/annotation_mode.h"
#include "core/raw_value.h"
#include "core/selection_preset_type.h"
#include "core/user_defaults_value.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/reactive/cancellable.h"

#include <QDateTime>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kelvo {

// A forward declaration is enough, because the class is named here only as the template argument
// of inputSettings_. It spares the users of this header a dependency on the input settings.
class InputSettingsService;

// Integer preferences: the raw value is the case index; an absent key reads
// as the first case.
enum class AfterSelectionAction { showSelectedArea, pinSelection };
// The first case doubles as the default, so putting a new case ahead of it would change what users
// with no stored value get. Add new cases at the end.
enum class OCRRecognitionObjects { screenshots, screenshotsAndMovies };
enum class OCRCPUUsage { background, normal };
enum class URLLinkType { html, video };

// The integers in this table and the three below end up in users' stored preferences. Giving an
// existing case another number would make values that are already stored read as a different
// choice.
template <>
struct RawValueTable<AfterSelectionAction> {
  // A new case needs both a new pair and a larger array size. More pairs than the size allows do
  // not compile, but a size larger than the number of pairs does: the spare entries are
  // value-initialized to {showSelectedArea, 0}, repeating the first pair.
  static constexpr std::array<std::pair<AfterSelectionAction, int>, 2> cases{{
      {AfterSelectionAction::showSelectedArea, 0},
      {AfterSelectionAction::pinSelection, 1},
  }};
};
template <>
struct RawValueTable<OCRRecognitionObjects> {
  static constexpr std::array<std::pair<OCRRecognitionObjects, int>, 2> cases{{
      {OCRRecognitionObjects::screenshots, 0},
      {OCRRecognitionObjects::screenshotsAndMovies, 1},
  }};
};
template <>
struct RawValueTable<OCRCPUUsage> {
  // For example, 1 stored under "ocrCPUUsageType" reads as normal, while an absent key, a 0 or an
  // unlisted integer such as 7 reads as background.
  static constexpr std::array<std::pair<OCRCPUUsage, int>, 2> cases{{
      {OCRCPUUsage::background, 0},
      {OCRCPUUsage::normal, 1},
  }};
};
template <>
struct RawValueTable<URLLinkType> {
  static constexpr std::array<std::pair<URLLinkType, int>, 2> cases{{
      {URLLinkType::html, 0},
      {URLLinkType::video, 1},
  }};
};

// The user-defaults keys of the preferences.
namespace settings_keys {
// The stored string is worded differently from the constant ("CursorsButton", not
// "CursorButtons"). The string is what finds the user's saved value, so bringing it in line with
// the constant would leave that value behind under the old key.
inline const QString hideCursorButtonsBeforeCapture = QStringLiteral("hideCursorsButtonBeforeCapture");
// Here too the two differ: the constant says "Before", the stored key says "During". Keep the
// string as it is, for the same reason.
inline const QString disableTooltipsBeforeCapture = QStringLiteral("disableTooltipsDuringCapture");
inline const QString animateMenuBarAppearance = QStringLiteral("animateMenuBarAppearance");
inline const QString highlightMouseClicks = QStringLiteral("highlightMouseClicks");
// Family and name are separate entries, and the setter of one does not touch the other. Code that
// switches fonts has to write both to keep them matching.
inline const QString textAnnotationsFontFamily = QStringLiteral("textAnnotationsFontFamily");
inline const QString textAnnotationsFontName = QStringLiteral("textAnnotationsFontName");
inline const QString experimentalFeatures = QStringLiteral("experimentalFeatures");
inline const QString enableScreenshotSound = QStringLiteral("enableScreenshotSound");
inline const QString captureWindowsShadows = QStringLiteral("captureWindowsShadows");
inline const QString addShadowToPinnedWindow = QStringLiteral("addShadowToPinnedWindow");
inline const QString solidColorForObfuscateTool = QStringLiteral("solidColorForObfuscateTool");
inline const QString experimentalDisplaySupport = QStringLiteral("experimentalDisplaySupport");
inline const QString kelvoUserFilesDirectory = QStringLiteral("kelvoUserFilesDirectory");
inline const QString ocrLanguageSelected = QStringLiteral("ocrLanguageSelected");
inline const QString timerBeforeScreencastSeconds = QStringLiteral("timerBeforeScreencastSeconds");
inline const QString stopScreencastOnMenuBarItem = QStringLiteral("stopScreencastOnMenuBarItem");
// observeEnableOCRFeature() reports changes of this key, so a write to it through the user
// defaults counts as a change just as a call of the setter does.
inline const QString enableOCRFeature = QStringLiteral("enableOCRFeature");
inline const QString trashMenuBarItems = QStringLiteral("trashMenuBarItems");
inline const QString redactEmailsEnabled = QStringLiteral("redactEmailsEnabled");
inline const QString pinnedWindowCornerRadius = QStringLiteral("pinnedWindowCornerRadius");
inline const QString saveToFilesOnCopy = QStringLiteral("saveToFilesOnCopy");

inline const QString firstSeen = QStringLiteral("firstSeen");
inline const QString userID = QStringLiteral("userID");
inline const QString latestSelection = QStringLiteral("latestSelection");
inline const QString selectionPresetType = QStringLiteral("selectionPresetType");

// These four keys hold the integers of the enum preferences. Two of them do not follow their
// accessors: ocrRecognitionObjects() goes with "ocrRecognitionObjectsValue" and ocrCPUUsage() with
// "ocrCPUUsageType".
inline const QString afterSelectionAction = QStringLiteral("afterSelectionAction");
inline const QString ocrRecognitionObjectsValue = QStringLiteral("ocrRecognitionObjectsValue");
inline const QString ocrCPUUsageType = QStringLiteral("ocrCPUUsageType");
inline const QString urlLinkType = QStringLiteral("urlLinkType");

// One key for each of the four migrations. They share the user defaults with the preferences, so
// these strings must stay distinct from all the preference keys above.
inline const QString migrationV1 = QStringLiteral("settings_migration_v1_keys");
inline const QString migrationV2 = QStringLiteral("settings_migration_v2_keys");
inline const QString migrationV3 = QStringLiteral("settings_migration_v3_keys");
inline const QString migrationV4 = QStringLiteral("settings_migration_v4_keys");
}  // namespace settings_keys

// The user's preferences (other than capture-input choices and shortcuts).
// Every read goes to the user defaults; a stored value of the wrong type
// reads as the preference's default.
class SettingsService {
 public:
  virtual ~SettingsService() = default;

  // One-time adjustments of stored preferences between releases.
  virtual void runMigrations() = 0;

  // Settings returns the string its constructor was given, unchanged.
  virtual QString domain() const = 0;
  virtual QString defaultFontFamily() const = 0;
  virtual QString defaultFont() const = 0;
  // Returns a mutable reference although the method is const, so holders of a const service can
  // still write preferences. Such writes bypass the typed setters, and a value of the wrong type
  // is then read back as the default.
  virtual UserDefaults& userDefaults() const = 0;
  // The date of the first read, stored then.
  virtual QDateTime firstSeen() const = 0;
  // An upper-case UUID string, made and stored on the first read.
  virtual QString userID() const = 0;

  // Settings starts this at AnnotationMode::arrow in a plain field, and settings_keys has no key
  // for it. It is therefore the one preference here without an entry among those keys.
  virtual AnnotationMode defaultAnnotationMode() const = 0;
  virtual void setDefaultAnnotationMode(AnnotationMode mode) = 0;
  // None means that there is no remembered selection, which is not the same as an empty rectangle.
  // Callers have to test the optional before using the rectangle.
  virtual std::optional<QRectF> latestSelection() const = 0;
  virtual void setLatestSelection(const std::optional<QRectF>& rect) = 0;
  virtual SelectionPresetType selectionPresetType() const = 0;
  virtual void setSelectionPresetType(SelectionPresetType type) = 0;

  virtual bool hideCursorButtonsBeforeCapture() const = 0;
  virtual void setHideCursorButtonsBeforeCapture(bool value) = 0;
  virtual bool disableTooltipsBeforeCapture() const = 0;
  virtual void setDisableTooltipsBeforeCapture(bool value) = 0;
  virtual bool animateMenuBarAppearance() const = 0;
  virtual void setAnimateMenuBarAppearance(bool value) = 0;
  virtual bool highlightMouseClicks() const = 0;
  virtual void setHighlightMouseClicks(bool value) = 0;
  virtual QString textAnnotationsFontFamily() const = 0;
  virtual void setTextAnnotationsFontFamily(const QString& value) = 0;
  virtual QString textAnnotationsFontName() const = 0;
  virtual void setTextAnnotationsFontName(const QString& value) = 0;
  virtual bool experimentalFeatures() const = 0;
  virtual void setExperimentalFeatures(bool value) = 0;
  // There are three states: true, false and none, where none lets the caller tell "never chosen"
  // from a deliberate false. A bare `if (enableScreenshotSound())` tests only whether a value is
  // present, so a stored false would pass; compare the contained value or use value_or().
  virtual std::optional<bool> enableScreenshotSound() const = 0;
  virtual void setEnableScreenshotSound(std::optional<bool> value) = 0;
  virtual std::optional<bool> captureWindowsShadows() const = 0;
  virtual void setCaptureWindowsShadows(std::optional<bool> value) = 0;
  virtual bool addShadowToPinnedWindow() const = 0;
  virtual void setAddShadowToPinnedWindow(bool value) = 0;
  virtual bool solidColorForObfuscateTool() const = 0;
  virtual void setSolidColorForObfuscateTool(bool value) = 0;
  virtual bool experimentalDisplaySupport() const = 0;
  virtual void setExperimentalDisplaySupport(bool value) = 0;
  // The value comes back as stored and may be empty or a relative path. Code that needs a folder
  // to write to should call chosenUserFilesDirectory(), which turns those cases into none.
  virtual std::optional<QString> kelvoUserFilesDirectory() const = 0;
  virtual void setKelvoUserFilesDirectory(const std::optional<QString>& path) = 0;
  virtual std::optional<QString> ocrLanguageSelected() const = 0;
  virtual void setOcrLanguageSelected(const std::optional<QString>& value) = 0;
  // None and 0 are different answers: the first means no stored choice, the second a stored choice
  // of zero seconds. The interface states no upper or lower bound.
  virtual std::optional<int> timerBeforeScreencastSeconds() const = 0;
  virtual void setTimerBeforeScreencastSeconds(std::optional<int> seconds) = 0;
  virtual bool stopScreencastOnMenuBarItem() const = 0;
  virtual void setStopScreencastOnMenuBarItem(bool value) = 0;
  virtual bool enableOCRFeature() const = 0;
  virtual void setEnableOCRFeature(bool value) = 0;
  virtual bool trashMenuBarItems() const = 0;
  virtual void setTrashMenuBarItems(bool value) = 0;
  virtual bool redactEmailsEnabled() const = 0;
  virtual void setRedactEmailsEnabled(bool value) = 0;
  // Despite its name this is a switch, not a radius: the type is bool, so a number passed to the
  // setter converts to true unless it is zero.
  virtual bool pinnedWindowCornerRadius() const = 0;
  virtual void setPinnedWindowCornerRadius(bool value) = 0;
  virtual bool saveToFilesOnCopy() const = 0;
  virtual void setSaveToFilesOnCopy(bool value) = 0;

  // The integer preferences as their cases; an absent key or an integer
  // that is no case reads as the first case.
  virtual AfterSelectionAction afterSelectionAction() const = 0;
  virtual void setAfterSelectionAction(AfterSelectionAction value) = 0;
  virtual OCRRecognitionObjects ocrRecognitionObjects() const = 0;
  virtual void setOcrRecognitionObjects(OCRRecognitionObjects value) = 0;
  virtual OCRCPUUsage ocrCPUUsage() const = 0;
  virtual void setOcrCPUUsage(OCRCPUUsage value) = 0;
  virtual URLLinkType urlLinkType() const = 0;
  virtual void setUrlLinkType(URLLinkType value) = 0;

  // Calls `callback` with the new value of "enableOCRFeature" after every
  // change of the key, on the thread that made the change.
  [[nodiscard]] virtual Cancellable observeEnableOCRFeature(std::function<void(bool)> callback) const = 0;
};

// Holds a std::mutex, so it can be neither copied nor moved; share it by reference or pointer. The
// user defaults are kept as a plain pointer and must outlive the object.
class Settings final : public SettingsService {
 public:
  // The input settings are taken from `container` only when the fourth
  // migration needs them.
  explicit Settings(QString domain, UserDefaults& userDefaults = UserDefaults::standard(),
                    Container& container = Container::shared());

  void runMigrations() override;

  QString domain() const override { return domain_; }
  QString defaultFontFamily() const override;
  QString defaultFont() const override;
  // Dereferencing the pointer gives a non-const reference even in a const method, because
  // constness of the object covers the pointer and not what it points to.
  UserDefaults& userDefaults() const override { return *userDefaults_; }
  // This and userID() are const yet write on the first read. That works because the user defaults
  // are reached through a pointer, but it means a call that looks like a pure read can change
  // stored data.
  QDateTime firstSeen() const override;
  QString userID() const override;

  AnnotationMode defaultAnnotationMode() const override;
  void setDefaultAnnotationMode(AnnotationMode mode) override;
  std::optional<QRectF> latestSelection() const override;
  void setLatestSelection(const std::optional<QRectF>& rect) override;
  SelectionPresetType selectionPresetType() const override;
  void setSelectionPresetType(SelectionPresetType type) override;

  // From here to saveToFilesOnCopy the accessors only pass the value to or from their wrapper. A
  // new preference of this kind needs a key, a pair in the interface, a pair here and a wrapper
  // member.
  bool hideCursorButtonsBeforeCapture() const override { return hideCursorButtonsBeforeCapture_.get(); }
  void setHideCursorButtonsBeforeCapture(bool value) override { hideCursorButtonsBeforeCapture_.set(value); }
  bool disableTooltipsBeforeCapture() const override { return disableTooltipsBeforeCapture_.get(); }
  void setDisableTooltipsBeforeCapture(bool value) override { disableTooltipsBeforeCapture_.set(value); }
  bool animateMenuBarAppearance() const override { return animateMenuBarAppearance_.get(); }
  void setAnimateMenuBarAppearance(bool value) override { animateMenuBarAppearance_.set(value); }
  bool highlightMouseClicks() const override { return highlightMouseClicks_.get(); }
  void setHighlightMouseClicks(bool value) override { highlightMouseClicks_.set(value); }
  QString textAnnotationsFontFamily() const override { return textAnnotationsFontFamily_.get(); }
  void setTextAnnotationsFontFamily(const QString& value) override { textAnnotationsFontFamily_.set(value); }
  QString textAnnotationsFontName() const override { return textAnnotationsFontName_.get(); }
  void setTextAnnotationsFontName(const QString& value) override { textAnnotationsFontName_.set(value); }
  bool experimentalFeatures() const override { return experimentalFeatures_.get(); }
  void setExperimentalFeatures(bool value) override { experimentalFeatures_.set(value); }
  // Returns the optional untouched, so choosing a value for the unset case is left to the caller.
  std::optional<bool> enableScreenshotSound() const override { return enableScreenshotSound_.get(); }
  void setEnableScreenshotSound(std::optional<bool> value) override { enableScreenshotSound_.set(value); }
  std::optional<bool> captureWindowsShadows() const override { return captureWindowsShadows_.get(); }
  void setCaptureWindowsShadows(std::optional<bool> value) override { captureWindowsShadows_.set(value); }
  bool addShadowToPinnedWindow() const override { return addShadowToPinnedWindow_.get(); }
  void setAddShadowToPinnedWindow(bool value) override { addShadowToPinnedWindow_.set(value); }
  bool solidColorForObfuscateTool() const override { return solidColorForObfuscateTool_.get(); }
  void setSolidColorForObfuscateTool(bool value) override { solidColorForObfuscateTool_.set(value); }
  bool experimentalDisplaySupport() const override { return experimentalDisplaySupport_.get(); }
  void setExperimentalDisplaySupport(bool value) override { experimentalDisplaySupport_.set(value); }
  std::optional<QString> kelvoUserFilesDirectory() const override { return kelvoUserFilesDirectory_.get(); }
  void setKelvoUserFilesDirectory(const std::optional<QString>& path) override { kelvoUserFilesDirectory_.set(path); }
  std::optional<QString> ocrLanguageSelected() const override { return ocrLanguageSelected_.get(); }
  void setOcrLanguageSelected(const std::optional<QString>& value) override { ocrLanguageSelected_.set(value); }
  std::optional<int> timerBeforeScreencastSeconds() const override { return timerBeforeScreencastSeconds_.get(); }
  void setTimerBeforeScreencastSeconds(std::optional<int> seconds) override {
    timerBeforeScreencastSeconds_.set(seconds);
  }
  bool stopScreencastOnMenuBarItem() const override { return stopScreencastOnMenuBarItem_.get(); }
  void setStopScreencastOnMenuBarItem(bool value) override { stopScreencastOnMenuBarItem_.set(value); }
  bool enableOCRFeature() const override { return enableOCRFeature_.get(); }
  void setEnableOCRFeature(bool value) override { enableOCRFeature_.set(value); }
  bool trashMenuBarItems() const override { return trashMenuBarItems_.get(); }
  void setTrashMenuBarItems(bool value) override { trashMenuBarItems_.set(value); }
  bool redactEmailsEnabled() const override { return redactEmailsEnabled_.get(); }
  void setRedactEmailsEnabled(bool value) override { redactEmailsEnabled_.set(value); }
  bool pinnedWindowCornerRadius() const override { return pinnedWindowCornerRadius_.get(); }
  void setPinnedWindowCornerRadius(bool value) override { pinnedWindowCornerRadius_.set(value); }
  bool saveToFilesOnCopy() const override { return saveToFilesOnCopy_.get(); }
  void setSaveToFilesOnCopy(bool value) override { saveToFilesOnCopy_.set(value); }

  // The enum preferences have no wrapper member below, unlike the simple ones. The two private
  // templates convert between the integer under a key and a case.
  AfterSelectionAction afterSelectionAction() const override;
  void setAfterSelectionAction(AfterSelectionAction value) override;
  OCRRecognitionObjects ocrRecognitionObjects() const override;
  void setOcrRecognitionObjects(OCRRecognitionObjects value) override;
  OCRCPUUsage ocrCPUUsage() const override;
  void setOcrCPUUsage(OCRCPUUsage value) override;
  URLLinkType urlLinkType() const override;
  void setUrlLinkType(URLLinkType value) override;

  // [[nodiscard]] makes the compiler warn when the returned Cancellable is dropped, so keep it for
  // as long as the callback is wanted. The callback runs on whichever thread changed the key, so
  // whatever it captures must be usable from there.
  [[nodiscard]] Cancellable observeEnableOCRFeature(std::function<void(bool)> callback) const override;

 private:
  // E occurs only in the return type and cannot be deduced, so callers have to name it, as in
  // integerPreference<URLLinkType>(key).
  template <class E>
  E integerPreference(const QString& key) const;
  // Here E is deduced from `value`. Nothing ties the key to the enum, so reading and writing one
  // preference must use the same pair of key and type, or the integer is read back through the
  // wrong table.
  template <class E>
  void setIntegerPreference(const QString& key, E value);

  // Resolved late, so a Settings object can be built before the input settings can be had from the
  // container.
  WeakLazyInjected<InputSettingsService> inputSettings_;
  QString domain_;
  // Mutable so that the const getter of the annotation mode can lock it too. It concerns only the
  // field below, not the preferences kept in the user defaults.
  mutable std::mutex annotationModeMutex_;
  AnnotationMode defaultAnnotationMode_ = AnnotationMode::arrow;
  // Not owned. It is declared ahead of the wrappers, and members are initialized in order of
  // declaration, so it is already set when they are constructed.
  UserDefaults* userDefaults_;

  UserDefaultsValue<bool> hideCursorButtonsBeforeCapture_;
  UserDefaultsValue<bool> disableTooltipsBeforeCapture_;
  UserDefaultsValue<bool> animateMenuBarAppearance_;
  UserDefaultsValue<bool> highlightMouseClicks_;
  UserDefaultsValue<QString> textAnnotationsFontFamily_;
  UserDefaultsValue<QString> textAnnotationsFontName_;
  UserDefaultsValue<bool> experimentalFeatures_;
  // The optional wrapper is used for the five preferences whose getter can return none. Swapping
  // it for UserDefaultsValue would lose the difference between an unset key and a stored default.
  UserDefaultsOptionalValue<bool> enableScreenshotSound_;
  UserDefaultsOptionalValue<bool> captureWindowsShadows_;
  UserDefaultsValue<bool> addShadowToPinnedWindow_;
  UserDefaultsValue<bool> solidColorForObfuscateTool_;
  UserDefaultsValue<bool> experimentalDisplaySupport_;
  UserDefaultsOptionalValue<QString> kelvoUserFilesDirectory_;
  UserDefaultsOptionalValue<QString> ocrLanguageSelected_;
  UserDefaultsOptionalValue<int> timerBeforeScreencastSeconds_;
  UserDefaultsValue<bool> stopScreencastOnMenuBarItem_;
  UserDefaultsValue<bool> enableOCRFeature_;
  UserDefaultsValue<bool> trashMenuBarItems_;
  UserDefaultsValue<bool> redactEmailsEnabled_;
  UserDefaultsValue<bool> pinnedWindowCornerRadius_;
  UserDefaultsValue<bool> saveToFilesOnCopy_;
};

// The folder the user chose in `kelvoUserFilesDirectory`, cleaned; none when
// the setting is unset, empty or a relative path (logged once per value), so
// every reader falls back to the same default folder.
std::optional<QString> chosenUserFilesDirectory(const SettingsService* settings);

}  // namespace kelvo
