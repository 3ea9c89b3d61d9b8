/*
 * Checks the preferences that Settings keeps in a defaults file: what is read when a key is absent
 * or holds the wrong type, what a setter stores, and how the numbered migrations rewrite older
 * stores. Each test gets a fresh file in a temporary directory and usually works from two sides,
 * through Settings and on the raw store. That way a test can plant values no setter would write
 * and see the exact key and type a setter leaves. The input settings sit behind a container and
 * come into being during the migrations.
 */
#include "core/settings.h"

#include "core/analytics_service.h"
#include "core/input_settings.h"
#include "core/service_keys.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kelvo {
namespace {

// An expected call that does not arrive is reported when the mock is verified, at the latest on
// its destruction.
class MockAnalytics : public AnalyticsService {
 public:
  MOCK_METHOD(void, sendSuperProperties, (), (override));
};

// A Settings on its own defaults file, with input settings on the same file
// behind a container of its own.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    // The factory runs when the service is first resolved, not here. It reads analytics_ at that
    // moment, so a test can attach a mock after SetUp as long as it does so before the migrations.
    container_.registerFactory<InputSettingsService>(service_keys::inputSettingsService, [this] {
      auto inputSettings = std::make_shared<InputSettings>(*defaults_);
      inputSettings->setAnalytics(analytics_);
      return inputSettings;
    });
    settings_ = std::make_unique<Settings>(QStringLiteral("links.kelvo.test"), *defaults_, container_);
  }

  UserDefaults& defaults() { return *defaults_; }

  // Members are destroyed from the bottom up. The settings and the container, whose objects work
  // on the store by reference, go before defaults_, and the directory with the file goes last.
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  Container container_;
  std::shared_ptr<MockAnalytics> analytics_;
  std::unique_ptr<Settings> settings_;
};

// Member pointers on the service interface let a single loop drive every boolean preference
// through its getter and setter.
struct BoolPreference {
  const char* key;
  bool defaultValue;
  bool (SettingsService::*get)() const;
  void (SettingsService::*set)(bool);
};

// The first column is the key as it stands in the store, which is not always the accessor's name,
// as the first two rows show. Changing a key here or in Settings would cut users off from the
// value they saved.
const std::vector<BoolPreference> boolPreferences = {
    {"hideCursorsButtonBeforeCapture", false, &SettingsService::hideCursorButtonsBeforeCapture,
     &SettingsService::setHideCursorButtonsBeforeCapture},
    {"disableTooltipsDuringCapture", false, &SettingsService::disableTooltipsBeforeCapture,
     &SettingsService::setDisableTooltipsBeforeCapture},
    {"animateMenuBarAppearance", true, &SettingsService::animateMenuBarAppearance,
     &SettingsService::setAnimateMenuBarAppearance},
    {"highlightMouseClicks", false, &SettingsService::highlightMouseClicks, &SettingsService::setHighlightMouseClicks},
    {"experimentalFeatures", false, &SettingsService::experimentalFeatures, &SettingsService::setExperimentalFeatures},
    {"addShadowToPinnedWindow", true, &SettingsService::addShadowToPinnedWindow,
     &SettingsService::setAddShadowToPinnedWindow},
    {"solidColorForObfuscateTool", false, &SettingsService::solidColorForObfuscateTool,
     &SettingsService::setSolidColorForObfuscateTool},
    {"experimentalDisplaySupport", false, &SettingsService::experimentalDisplaySupport,
     &SettingsService::setExperimentalDisplaySupport},
    {"stopScreencastOnMenuBarItem", true, &SettingsService::stopScreencastOnMenuBarItem,
     &SettingsService::setStopScreencastOnMenuBarItem},
    {"enableOCRFeature", true, &SettingsService::enableOCRFeature, &SettingsService::setEnableOCRFeature},
    {"trashMenuBarItems", true, &SettingsService::trashMenuBarItems, &SettingsService::setTrashMenuBarItems},
    {"redactEmailsEnabled", false, &SettingsService::redactEmailsEnabled, &SettingsService::setRedactEmailsEnabled},
    {"pinnedWindowCornerRadius", true, &SettingsService::pinnedWindowCornerRadius,
     &SettingsService::setPinnedWindowCornerRadius},
    {"saveToFilesOnCopy", true, &SettingsService::saveToFilesOnCopy, &SettingsService::setSaveToFilesOnCopy},
};

TEST_F(SettingsTest, BooleanPreferencesReadTheirDefaultUntilABooleanIsStored) {
  for (const BoolPreference& preference : boolPreferences) {
    SCOPED_TRACE(preference.key);
    const QString key = QString::fromLatin1(preference.key);
    EXPECT_EQ((settings_.get()->*preference.get)(), preference.defaultValue) << "absent";

    defaults().setString(key, QStringLiteral("yes"));
    EXPECT_EQ((settings_.get()->*preference.get)(), preference.defaultValue) << "text";
    // The number is chosen to mean the opposite of the default, 0 where that is true and 1 where
    // it is false. If integers were converted to booleans, the next check would fail.
    defaults().setInteger(key, preference.defaultValue ? 0 : 1);
    EXPECT_EQ((settings_.get()->*preference.get)(), preference.defaultValue) << "integer";

    (settings_.get()->*preference.set)(!preference.defaultValue);
    // Storing the opposite of the default proves that the value read afterwards comes from the
    // store. It also shows that the setter replaces the integer left there with a real boolean.
    EXPECT_EQ(defaults().boolForKey(key), !preference.defaultValue);
    EXPECT_EQ((settings_.get()->*preference.get)(), !preference.defaultValue);
  }
}

TEST_F(SettingsTest, FontPreferencesDefaultToTheBuiltInFont) {
  struct Case {
    const char* key;
    QString (SettingsService::*get)() const;
    void (SettingsService::*set)(const QString&);
    QString defaultValue;
  };
  const std::vector<Case> cases = {
      {"textAnnotationsFontFamily", &SettingsService::textAnnotationsFontFamily,
       &SettingsService::setTextAnnotationsFontFamily, QStringLiteral("Helvetica Neue")},
      {"textAnnotationsFontName", &SettingsService::textAnnotationsFontName,
       &SettingsService::setTextAnnotationsFontName, QStringLiteral("HelveticaNeue-Bold")},
  };
  // The two built-in names are the same strings that the preferences in the table fall back to.
  EXPECT_EQ(settings_->defaultFontFamily(), QStringLiteral("Helvetica Neue"));
  EXPECT_EQ(settings_->defaultFont(), QStringLiteral("HelveticaNeue-Bold"));
  for (const Case& preference : cases) {
    SCOPED_TRACE(preference.key);
    const QString key = QString::fromLatin1(preference.key);
    EXPECT_EQ((settings_.get()->*preference.get)(), preference.defaultValue);
    // A boolean under a font key is not turned into text. The getter treats it as absent and gives
    // the built-in name.
    defaults().setBool(key, true);
    EXPECT_EQ((settings_.get()->*preference.get)(), preference.defaultValue);
    (settings_.get()->*preference.set)(QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(defaults().stringForKey(key), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ((settings_.get()->*preference.get)(), QStringLiteral("DejaVu Sans"));
  }
}

TEST_F(SettingsTest, OptionalPreferencesReadNothingForAbsentOrWrongTypedValues) {
  auto& settings = *settings_;
  struct Case {
    const char* key;
    // The preferences have different types, optional booleans, strings and integers, so each row
    // wraps its steps in functions. They capture by reference and run only inside this test.
    std::function<bool()> isAbsent;
    std::function<void()> storeWrongType;
    std::function<void()> write;
    std::function<bool()> readsWritten;
    std::function<void()> clear;
  };
  // The ! asks whether the optional is empty, not whether its value is false. The sound row writes
  // false for this reason: a stored false must stay distinct from nothing stored.
  const std::vector<Case> cases = {
      {"enableScreenshotSound", [&] { return !settings.enableScreenshotSound(); },
       [&] { defaults().setInteger(QStringLiteral("enableScreenshotSound"), 1); },
       [&] { settings.setEnableScreenshotSound(false); },
       [&] { return settings.enableScreenshotSound() == false; }, [&] { settings.setEnableScreenshotSound({}); }},
      {"captureWindowsShadows", [&] { return !settings.captureWindowsShadows(); },
       [&] { defaults().setString(QStringLiteral("captureWindowsShadows"), QStringLiteral("true")); },
       [&] { settings.setCaptureWindowsShadows(true); }, [&] { return settings.captureWindowsShadows() == true; },
       [&] { settings.setCaptureWindowsShadows({}); }},
      {"kelvoUserFilesDirectory", [&] { return !settings.kelvoUserFilesDirectory(); },
       [&] { defaults().setBool(QStringLiteral("kelvoUserFilesDirectory"), true); },
       [&] { settings.setKelvoUserFilesDirectory(QStringLiteral("/srv/captures")); },
       [&] { return settings.kelvoUserFilesDirectory() == QStringLiteral("/srv/captures"); },
       [&] { settings.setKelvoUserFilesDirectory({}); }},
      {"ocrLanguageSelected", [&] { return !settings.ocrLanguageSelected(); },
       [&] { defaults().setInteger(QStringLiteral("ocrLanguageSelected"), 3); },
       [&] { settings.setOcrLanguageSelected(QStringLiteral("de-DE")); },
       [&] { return settings.ocrLanguageSelected() == QStringLiteral("de-DE"); },
       [&] { settings.setOcrLanguageSelected({}); }},
      {"timerBeforeScreencastSeconds", [&] { return !settings.timerBeforeScreencastSeconds(); },
       [&] { defaults().setString(QStringLiteral("timerBeforeScreencastSeconds"), QStringLiteral("5")); },
       [&] { settings.setTimerBeforeScreencastSeconds(5); },
       [&] {
         // Looks at the raw store as well, to make sure the number was saved as an integer and not
         // as the text planted before.
         return settings.timerBeforeScreencastSeconds() == 5 &&
                defaults().integerForKey(QStringLiteral("timerBeforeScreencastSeconds")) == 5;
       },
       [&] { settings.setTimerBeforeScreencastSeconds({}); }},
  };
  for (const Case& preference : cases) {
    SCOPED_TRACE(preference.key);
    const QString key = QString::fromLatin1(preference.key);
    EXPECT_TRUE(preference.isAbsent()) << "absent";
    preference.storeWrongType();
    EXPECT_TRUE(preference.isAbsent()) << "wrong type";
    preference.write();
    EXPECT_TRUE(preference.readsWritten());
    // Each clear passes an empty optional, which has to remove the entry instead of storing some
    // neutral value.
    preference.clear();
    EXPECT_FALSE(defaults().contains(key)) << "writing nothing removes the key";
  }
}

// Two Settings share a store, and every change is read back through another route than the one
// that made it. A value remembered inside either object would show up as stale. After the removal
// the default, true, applies again.
TEST_F(SettingsTest, PreferencesAreNotCached) {
  Settings other(QStringLiteral("links.kelvo.test"), defaults(), container_);
  settings_->setEnableOCRFeature(false);
  EXPECT_FALSE(other.enableOCRFeature());
  defaults().setBool(QStringLiteral("enableOCRFeature"), true);
  EXPECT_TRUE(settings_->enableOCRFeature());
  defaults().remove(QStringLiteral("enableOCRFeature"));
  EXPECT_TRUE(other.enableOCRFeature());
}

TEST_F(SettingsTest, MigrationsOnAFreshStore) {
  // Has to be attached before the migrations run, since they are what first creates the input
  // settings and so reads this pointer.
  analytics_ = std::make_shared<MockAnalytics>();
  // The single call covers both runs in this test, so the second one must not send the properties
  // again.
  EXPECT_CALL(*analytics_, sendSuperProperties()).Times(1);

  settings_->runMigrations();

  EXPECT_EQ(defaults().integerForKey(QStringLiteral("afterSelectionAction")), 0);
  EXPECT_EQ(defaults().boolForKey(QStringLiteral("enableOCRFeature")), true);
  EXPECT_EQ(defaults().integerForKey(QStringLiteral("ocrRecognitionObjectsValue")), 0);
  EXPECT_EQ(defaults().integerForKey(QStringLiteral("ocrCPUUsageType")), 0);
  EXPECT_EQ(defaults().boolForKey(QStringLiteral("addShadowToPinnedWindow")), true);
  EXPECT_EQ(defaults().stringForKey(QStringLiteral("videoQuality")), QStringLiteral("high"));
  // Every step leaves its own flag, and it is these flags, not the migrated values, that tell a
  // later run what has been done.
  for (int version = 1; version <= 4; ++version) {
    EXPECT_EQ(defaults().boolForKey(QStringLiteral("settings_migration_v%1_keys").arg(version)), true) << version;
  }
  EXPECT_EQ(settings_->afterSelectionAction(), AfterSelectionAction::showSelectedArea);

  // A second run changes nothing, not even values the user changed since.
  defaults().setInteger(QStringLiteral("afterSelectionAction"), 1);
  defaults().setString(QStringLiteral("videoQuality"), QStringLiteral("low"));
  defaults().setBool(QStringLiteral("addShadowToPinnedWindow"), false);
  settings_->runMigrations();
  EXPECT_EQ(defaults().integerForKey(QStringLiteral("afterSelectionAction")), 1);
  EXPECT_EQ(defaults().stringForKey(QStringLiteral("videoQuality")), QStringLiteral("low"));
  EXPECT_EQ(defaults().boolForKey(QStringLiteral("addShadowToPinnedWindow")), false);
}

TEST_F(SettingsTest, MigrationsOnOlderStoresRunOnlyTheMissingSteps) {
  struct Case {
    const char* name;
    int migratedUpTo;  // flags v1..vN stored true beforehand
    qint64 expectedAfterSelectionAction;
    bool expectedEnableOCRFeature;
    bool expectedShadow;
    QString expectedVideoQuality;
  };
  // Each case starts from action 1, OCR off, shadow off and quality low. With only v1 done, the
  // later steps reset action, shadow and quality, while OCR stays off because that key belongs to
  // the first step. With v1 to v3 done just the quality changes, and with all four done nothing
  // does.
  const std::vector<Case> cases = {
      {"only v1 done", 1, 0, false, true, QStringLiteral("high")},
      {"v1 to v3 done", 3, 1, false, false, QStringLiteral("high")},
      {"all done", 4, 1, false, false, QStringLiteral("low")},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The store is shared by the cases. Without this, the flags written by one case would make the
    // next look fully migrated.
    for (const QString& key : defaults().keys()) defaults().remove(key);
    defaults().setInteger(QStringLiteral("afterSelectionAction"), 1);
    defaults().setBool(QStringLiteral("enableOCRFeature"), false);
    defaults().setBool(QStringLiteral("addShadowToPinnedWindow"), false);
    defaults().setString(QStringLiteral("videoQuality"), QStringLiteral("low"));
    for (int version = 1; version <= test.migratedUpTo; ++version) {
      defaults().setBool(QStringLiteral("settings_migration_v%1_keys").arg(version), true);
    }

    settings_->runMigrations();

    EXPECT_EQ(defaults().integerForKey(QStringLiteral("afterSelectionAction")), test.expectedAfterSelectionAction);
    EXPECT_EQ(defaults().boolForKey(QStringLiteral("enableOCRFeature")), test.expectedEnableOCRFeature);
    // Written by the first step, which is marked as done in every case here, so the key must not
    // appear.
    EXPECT_FALSE(defaults().contains(QStringLiteral("ocrCPUUsageType")));
    EXPECT_EQ(defaults().boolForKey(QStringLiteral("addShadowToPinnedWindow")), test.expectedShadow);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("videoQuality")), test.expectedVideoQuality);
    for (int version = 1; version <= 4; ++version) {
      EXPECT_EQ(defaults().boolForKey(QStringLiteral("settings_migration_v%1_keys").arg(version)), true);
    }
  }
}

// Only a stored boolean true marks a step as done. A boolean false and the text "true" both let
// the step run, and afterwards the second flag holds a real boolean.
TEST_F(SettingsTest, AFalseFlagCountsAsNotMigrated) {
  defaults().setBool(QStringLiteral("settings_migration_v1_keys"), false);
  defaults().setString(QStringLiteral("settings_migration_v2_keys"), QStringLiteral("true"));
  settings_->runMigrations();
  EXPECT_EQ(defaults().integerForKey(QStringLiteral("afterSelectionAction")), 0);
  EXPECT_EQ(defaults().integerForKey(QStringLiteral("ocrCPUUsageType")), 0);
  EXPECT_EQ(defaults().boolForKey(QStringLiteral("settings_migration_v2_keys")), true);
}

TEST_F(SettingsTest, InputSettingsAreCreatedOnlyByTheFourthMigration) {
  // Writing and reading an ordinary preference must not build the input settings. The check that
  // follows would otherwise find the service already resolved.
  settings_->setEnableOCRFeature(false);
  (void)settings_->enableOCRFeature();
  EXPECT_FALSE(container_.isResolved(service_keys::inputSettingsService));
  // Without an attached analytics service the step stores the quality and sends nothing.
  settings_->runMigrations();
  EXPECT_TRUE(container_.isResolved(service_keys::inputSettingsService));
  EXPECT_EQ(defaults().stringForKey(QStringLiteral("videoQuality")), QStringLiteral("high"));
}

TEST_F(SettingsTest, LatestSelection) {
  struct Case {
    const char* name;
    QVariantMap stored;
    std::optional<QRectF> expected;
  };
  // Integers and doubles both count as numbers, and a surplus number is ignored. One entry of
  // another type spoils the whole dictionary, even under a key the rectangle does not use, and a
  // boolean is not taken for a number. A missing side also gives nothing, not a partial rectangle.
  const std::vector<Case> cases = {
      {"doubles", {{"x", 10.5}, {"y", -20.0}, {"width", 300.0}, {"height", 200.25}}, QRectF(10.5, -20, 300, 200.25)},
      {"integers", {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}}, QRectF(1, 2, 3, 4)},
      {"extra number entry", {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}, {"scale", 2}}, QRectF(1, 2, 3, 4)},
      {"height missing", {{"x", 1.0}, {"y", 2.0}, {"width", 3.0}}, std::nullopt},
      {"text entry", {{"x", 1.0}, {"y", 2.0}, {"width", 3.0}, {"height", QStringLiteral("4")}}, std::nullopt},
      {"extra text entry", {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}, {"name", QStringLiteral("a")}},
       std::nullopt},
      {"boolean entry", {{"x", 1}, {"y", 2}, {"width", true}, {"height", 4}}, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    defaults().setDictionary(QStringLiteral("latestSelection"), test.stored);
    EXPECT_EQ(settings_->latestSelection(), test.expected);
  }

  // The text looks like a rectangle, but a value that is not a dictionary is not parsed.
  defaults().setString(QStringLiteral("latestSelection"), QStringLiteral("{0,0,1,1}"));
  EXPECT_EQ(settings_->latestSelection(), std::nullopt);

  settings_->setLatestSelection(QRectF(5, 6, 70.5, 80));
  const auto stored = defaults().dictionaryForKey(QStringLiteral("latestSelection"));
  ASSERT_TRUE(stored);
  // Exactly the four sides are stored. An additional entry that is not a number would make the
  // selection unreadable, as the table above shows.
  EXPECT_EQ(stored->size(), 4);
  EXPECT_EQ(stored->value(QStringLiteral("width")).toDouble(), 70.5);
  EXPECT_EQ(settings_->latestSelection(), QRectF(5, 6, 70.5, 80));
  settings_->setLatestSelection(std::nullopt);
  EXPECT_FALSE(defaults().contains(QStringLiteral("latestSelection")));
}

TEST_F(SettingsTest, SelectionPresetType) {
  EXPECT_EQ(settings_->selectionPresetType(), SelectionPresetType::freeform);
  // Runs over every case of the enum, so a preset added later is covered without a change here.
  for (const SelectionPresetType type : allCases<SelectionPresetType>()) {
    settings_->setSelectionPresetType(type);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("selectionPresetType")), rawValue(type));
    EXPECT_EQ(settings_->selectionPresetType(), type);
  }
  // The loop compares with rawValue itself and would follow a rename without complaint. These
  // literals do not, and they matter because stores already hold such text.
  EXPECT_EQ(rawValue(SelectionPresetType::p_9_16), QStringLiteral("p_9_16"));
  EXPECT_EQ(rawValue(SelectionPresetType::fullScreen), QStringLiteral("fullScreen"));
  // Text that names no preset and a value of the wrong type both lead back to freeform, the same
  // answer as for an absent key.
  defaults().setString(QStringLiteral("selectionPresetType"), QStringLiteral("square"));
  EXPECT_EQ(settings_->selectionPresetType(), SelectionPresetType::freeform);
  defaults().setInteger(QStringLiteral("selectionPresetType"), 2);
  EXPECT_EQ(settings_->selectionPresetType(), SelectionPresetType::freeform);
}

TEST_F(SettingsTest, FirstSeenIsStoredOnTheFirstRead) {
  // One millisecond of slack, so that a slight rounding of the stored date does not make it look
  // older than the test.
  const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
  const QDateTime first = settings_->firstSeen();
  EXPECT_GE(first, before);
  // The read itself has the side effect of storing the date. The next read then returns the stored
  // one instead of the current time.
  EXPECT_EQ(defaults().dateForKey(QStringLiteral("firstSeen")), first);
  EXPECT_EQ(settings_->firstSeen(), first);

  const QDateTime installed(QDate(2023, 4, 5), QTime(6, 7, 8), Qt::UTC);
  defaults().setDate(QStringLiteral("firstSeen"), installed);
  EXPECT_EQ(settings_->firstSeen(), installed);

  // The text names a day in 2023, earlier than the start of the test. A result not older than that
  // start shows that the text was not parsed but replaced, and the last check finds a real date in
  // the store.
  defaults().setString(QStringLiteral("firstSeen"), QStringLiteral("2023-04-05"));
  EXPECT_GE(settings_->firstSeen(), before);
  EXPECT_TRUE(defaults().dateForKey(QStringLiteral("firstSeen")));
}

TEST_F(SettingsTest, UserIDIsAnUpperCaseUUIDMadeOnce) {
  const QString first = settings_->userID();
  // The anchors demand the bare 8-4-4-4-12 form in upper case. They rule out the braces and
  // lower-case digits that QUuid writes by default.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                  .match(first)
                  .hasMatch())
      << first.toStdString();
  EXPECT_EQ(defaults().stringForKey(QStringLiteral("userID")), first);
  EXPECT_EQ(settings_->userID(), first);
  // A second object on the same store has to find the stored ID and not make another one.
  Settings other(QStringLiteral("links.kelvo.test"), defaults(), container_);
  EXPECT_EQ(other.userID(), first);

  // Any stored text is returned as it is, without a check for the UUID form, so an ID in another
  // format survives.
  defaults().setString(QStringLiteral("userID"), QStringLiteral("legacy-id"));
  EXPECT_EQ(settings_->userID(), QStringLiteral("legacy-id"));
}

TEST_F(SettingsTest, IntegerPreferences) {
  EXPECT_THAT(allCases<AfterSelectionAction>(),
              ::testing::ElementsAre(AfterSelectionAction::showSelectedArea, AfterSelectionAction::pinSelection));
  EXPECT_EQ(rawValue(OCRRecognitionObjects::screenshotsAndMovies), 1);
  EXPECT_EQ(fromRawValue<OCRCPUUsage>(1), OCRCPUUsage::normal);
  // Raw values beyond either end of the enum convert to nothing, which leaves the choice of a
  // default to the getter.
  EXPECT_EQ(fromRawValue<URLLinkType>(2), std::nullopt);
  EXPECT_EQ(fromRawValue<URLLinkType>(-1), std::nullopt);

  struct Case {
    const char* key;
    std::function<int()> read;
    std::function<void()> writeSecondCase;
  };
  const std::vector<Case> cases = {
      {"afterSelectionAction", [&] { return rawValue(settings_->afterSelectionAction()); },
       [&] { settings_->setAfterSelectionAction(AfterSelectionAction::pinSelection); }},
      {"ocrRecognitionObjectsValue", [&] { return rawValue(settings_->ocrRecognitionObjects()); },
       [&] { settings_->setOcrRecognitionObjects(OCRRecognitionObjects::screenshotsAndMovies); }},
      {"ocrCPUUsageType", [&] { return rawValue(settings_->ocrCPUUsage()); },
       [&] { settings_->setOcrCPUUsage(OCRCPUUsage::normal); }},
      {"urlLinkType", [&] { return rawValue(settings_->urlLinkType()); },
       [&] { settings_->setUrlLinkType(URLLinkType::video); }},
  };
  for (const Case& preference : cases) {
    SCOPED_TRACE(preference.key);
    const QString key = QString::fromLatin1(preference.key);
    EXPECT_EQ(preference.read(), 0) << "absent";
    // No enum in the table has a case 7, so the getter falls back to the first case, whose raw
    // value is 0.
    defaults().setInteger(key, 7);
    EXPECT_EQ(preference.read(), 0) << "no such case";
    // Converted to a number, true would be 1 and select the second case. Reading 0 shows that the
    // type is checked first.
    defaults().setBool(key, true);
    EXPECT_EQ(preference.read(), 0) << "wrong type";
    preference.writeSecondCase();
    // The setter has replaced the boolean with an integer, stored under the same key.
    EXPECT_EQ(defaults().integerForKey(key), 1);
    EXPECT_EQ(preference.read(), 1);
  }
}

TEST_F(SettingsTest, InMemoryValues) {
  EXPECT_EQ(settings_->domain(), QStringLiteral("links.kelvo.test"));
  // Compares addresses: Settings must work on the very store it was given, not on a copy of it.
  EXPECT_EQ(&settings_->userDefaults(), &defaults());
  EXPECT_EQ(settings_->defaultAnnotationMode(), AnnotationMode::arrow);
  settings_->setDefaultAnnotationMode(AnnotationMode::highlight);
  EXPECT_EQ(settings_->defaultAnnotationMode(), AnnotationMode::highlight);
  // The annotation mode lives in the object alone. Changing it leaves the store empty, and a new
  // Settings on the same store starts with the arrow again.
  EXPECT_TRUE(defaults().keys().isEmpty());
  EXPECT_EQ(Settings(QString(), defaults(), container_).defaultAnnotationMode(), AnnotationMode::arrow);
}

TEST_F(SettingsTest, EnableOCRFeatureCanBeObserved) {
  std::vector<bool> seen;
  // The handle stands for the subscription, so the test keeps it until it cancels it explicitly.
  Cancellable observation = settings_->observeEnableOCRFeature([&seen](bool value) { seen.push_back(value); });
  settings_->setEnableOCRFeature(false);
  settings_->setEnableOCRFeature(false);  // no change, no call
  defaults().setBool(QStringLiteral("enableOCRFeature"), true);
  // The preference reads true both before and after this, since true is its default, yet the
  // observer is called again. It follows changes of the stored entry and passes on the resulting
  // value, which gives the second true below.
  defaults().remove(QStringLiteral("enableOCRFeature"));
  observation.cancel();
  // Comes after the cancel, so this real change from true to false must leave no fourth entry.
  settings_->setEnableOCRFeature(false);
  EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
}

}  // namespace
}  // namespace kelvo
