/*
 * Checks the analytics layer from the wording of its names up to the request that arrives at a
 * local HTTP server. The name tests compare hand-written tables with the enum conversions and need
 * no services. The fixture tests build an Analytics over a Container whose factories hand out
 * settings kept in a temporary directory and fakes whose fields a test changes between calls, so
 * one Analytics object can be seen to follow the state. The tests with a server go through the
 * client as well: without a token nothing arrives, with one a single batch does. The test at the
 * end checks what registerServices puts into a container.
 */
#include "platform/defaults/user_defaults.h"
#include "core/analytics.h"

#include "app/service_catalogue.h"
#include "core/hot_key_settings_service.h"
#include "core/humanized.h"
#include "core/input_settings.h"
#include "core/pasteboard_helper.h"
#include "core/permissions_helper.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/user_account_store_service.h"
#include "support/local_http_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kelvo {
namespace {

using namespace std::chrono_literals;

// The events' names as the analytics service receives them, in case order.
TEST(AnalyticsNamesTest, EventsAreSentUnderTheirHumanisedNames) {
  // The sent names are written out here instead of being built from the enumerators, so renaming
  // an enumerator in a way that changes what the service receives makes this test fail. "First
  // Seen 3" shows that a name need not follow from the enumerator at all.
  const std::pair<ActionType, const char*> events[] = {
      {ActionType::startApp, "Start App"},
      {ActionType::openMenuBar, "Open Menu Bar"},
      {ActionType::selectMenuBarItem, "Select Menu Bar Item"},
      {ActionType::openSettings, "Open Settings"},
      {ActionType::selectScreenArea, "Select Screen Area"},
      {ActionType::selectWindow, "Select Window"},
      {ActionType::recordWindow, "Record Window"},
      {ActionType::hideDesktopIcons, "Hide Desktop Icons"},
      {ActionType::annotate, "Annotate"},
      {ActionType::shareScreenshot, "Share Screenshot"},
      {ActionType::pinScreenshotWindow, "Pin Screenshot Window"},
      {ActionType::startRecording, "Start Recording"},
      {ActionType::stopRecording, "Stop Recording"},
      {ActionType::uploadedItem, "Uploaded Item"},
      {ActionType::viewOnboarding, "View Onboarding"},
      {ActionType::finishedOnboarding, "Finished Onboarding"},
      {ActionType::converted, "Converted"},
      {ActionType::crash, "Crash"},
      {ActionType::quitApp, "Quit App"},
      {ActionType::screenshotMetadataTiming, "Screenshot Metadata Timing"},
      {ActionType::copyScreenshot, "Copy Screenshot"},
      {ActionType::firstSeen, "First  Seen 3"},  // two spaces
      {ActionType::trimScreencast, "Trim Screencast"},
      {ActionType::searchBarActivated, "Search Bar Activated"},
      {ActionType::capturePreviousSelection, "Capture Previous Selection"},
  };
  // A new ActionType without a row here fails at this count. The loop alone would pass, since it
  // sees only the rows there are.
  ASSERT_EQ(std::size(events), allCases<ActionType>().size());
  for (const auto& [action, name] : events) EXPECT_EQ(eventName(action), QString::fromUtf8(name)) << name;
}

TEST(AnalyticsNamesTest, PropertiesAreSentUnderTheirHumanisedKeys) {
  // Short forms inside a key come out as ordinary capitalised words: ocrCpuUsageType is sent as
  // "Ocr Cpu Usage Type". The firstSeen property is plain "First Seen" with one space, unlike the
  // event of the same enumerator name.
  const std::pair<ActionProperty, const char*> properties[] = {
      {ActionProperty::annotations, "Annotations"},
      {ActionProperty::colorSelection, "Color Selection"},
      {ActionProperty::colorSelectionCount, "Color Selection Count"},
      {ActionProperty::width, "Width"},
      {ActionProperty::height, "Height"},
      {ActionProperty::shareMethod, "Share Method"},
      {ActionProperty::isCameraEnabled, "Is Camera Enabled"},
      {ActionProperty::isMicrophoneEnabled, "Is Microphone Enabled"},
      {ActionProperty::screencastLength, "Screencast Length"},
      {ActionProperty::screencastType, "Screencast Type"},
      {ActionProperty::screencastQuality, "Screencast Quality"},
      {ActionProperty::itemType, "Item Type"},
      {ActionProperty::uploadDuration, "Upload Duration"},
      {ActionProperty::conversionDuration, "Conversion Duration"},
      {ActionProperty::itemSizeBeforeConversion, "Item Size Before Conversion"},
      {ActionProperty::convertedToType, "Converted To Type"},
      {ActionProperty::itemSize, "Item Size"},
      {ActionProperty::error, "Error"},
      {ActionProperty::screenshotTrigger, "Screenshot Trigger"},
      {ActionProperty::screenCaptureCmdRetries, "Screen Capture Cmd Retries"},
      {ActionProperty::monitorCount, "Monitor Count"},
      {ActionProperty::firstSeen, "First Seen"},
      {ActionProperty::selectShortcut, "Select Shortcut"},
      {ActionProperty::actionTrigger, "Action Trigger"},
      {ActionProperty::action, "Action"},
      {ActionProperty::undoUsed, "Undo Used"},
      {ActionProperty::redoUsed, "Redo Used"},
      {ActionProperty::screenshotSize, "Screenshot Size"},
      {ActionProperty::isInternal, "Is Internal"},
      {ActionProperty::microphoneEnabled, "Microphone Enabled"},
      {ActionProperty::microphonePermission, "Microphone Permission"},
      {ActionProperty::videoPermission, "Video Permission"},
      {ActionProperty::hideIcons, "Hide Icons"},
      {ActionProperty::ocrRecognitionItemsType, "Ocr Recognition Items Type"},
      {ActionProperty::ocrCpuUsageType, "Ocr Cpu Usage Type"},
  };
  // As with the events, the count forces a row for each new property.
  ASSERT_EQ(std::size(properties), allCases<ActionProperty>().size());
  for (const auto& [property, key] : properties) EXPECT_EQ(propertyKey(property), QString::fromUtf8(key)) << key;
}

TEST(AnalyticsNamesTest, TriggersAndWordsOfCallers) {
  // Triggers reach the events as text, so they go through humanized() from either an enum's raw
  // value or a bare word. The CLI trigger has to come out as "Cli", not in capitals.
  const std::pair<QString, const char*> words[] = {
      {rawValue(ScreenshotTrigger::systemScreenshot), "System Screenshot"},
      {rawValue(ScreenshotTrigger::CLI), "Cli"},
      {rawValue(ScreenshotTrigger::capturePreviousSelection), "Capture Previous Selection"},
      {QStringLiteral("itemClick"), "Item Click"},
      {QStringLiteral("contextMenu"), "Context Menu"},
      {QStringLiteral("shortcut"), "Shortcut"},
  };
  for (const auto& [word, sent] : words) EXPECT_EQ(humanized(word), QString::fromUtf8(sent)) << sent;
}

TEST(AnalyticsNamesTest, ClientPropertiesSendErrorsAsTheirDescriptions) {
  const QDateTime date = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
  // One value of each kind callers pass: an error, a whole number, a fraction, a flag, a date and
  // a string literal. The error must lose its wrapper and become the plain text "Disk full",
  // because the client is handed QVariants.
  const QVariantMap map = clientProperties({
      {ActionProperty::error, TextError(QStringLiteral("Disk full"))},
      {ActionProperty::width, 1920},
      {ActionProperty::uploadDuration, 2.5},
      {ActionProperty::hideIcons, true},
      {ActionProperty::firstSeen, date},
      {ActionProperty::action, "copy"},
  });
  // Comparing the whole map also catches a key too many. The int 1920 is expected as a 64-bit
  // number and the literal "copy" as a QString, while the flag and the date stay what they were.
  EXPECT_EQ(map, (QVariantMap{{QStringLiteral("Error"), QStringLiteral("Disk full")},
                              {QStringLiteral("Width"), qint64(1920)},
                              {QStringLiteral("Upload Duration"), 2.5},
                              {QStringLiteral("Hide Icons"), true},
                              {QStringLiteral("First Seen"), date},
                              {QStringLiteral("Action"), QStringLiteral("copy")}}));
}

// An account store whose state is the one field email. user() builds its answer from that field at
// each call, so a test signs someone in or out by assigning or resetting it, even after the
// Analytics object has been made.
class FakeAccountStore : public UserAccountStoreService {
 public:
  std::optional<User> user() const override {
    if (!email) return std::nullopt;
    return User{*email};
  }
  std::optional<QString> authToken() const override { return std::nullopt; }
  bool setAuthToken(const std::optional<QString>&) override { return false; }
  UserDefaults& storage() const override { return UserDefaults::standard(); }
  // Runs the handler before returning, as if the account were already loaded, so no test has to
  // wait for it. The handler must not be empty, since calling an empty std::function throws.
  void whenLoaded(std::function<void()> handler) override { handler(); }
  // No value means nobody is signed in. Text without an at sign still counts as a signed-in user,
  // which the domain cases rely on.
  std::optional<QString> email;
};

// Knows the one shortcut the super properties report. Other keys get no value, so code that asked
// for the wrong key would find nothing even while selectShortcut is set.
class FakeHotKeySettings : public HotKeySettingsService {
 public:
  std::optional<KeyCombo> shortcut(ShortcutKey key) const override {
    return key == ShortcutKey::selectShortcut ? selectShortcut : std::nullopt;
  }
  void writeInitialShortcuts() override {}
  std::optional<KeyCombo> selectShortcut;
};

// The container's factories capture this fixture and refer to its defaults, so they may be used
// only while the fixture lives. SetUp registers just the settings and the input settings; a test
// that needs an account or shortcuts adds those itself, which leaves room to test a container
// without them.
class AnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
    // with a defaults file that has no directory.
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    // Settings and InputSettings share the same defaults object. A value a test writes into
    // defaults_ is therefore what both of them read.
    container_.registerFactory<SettingsService>(service_keys::settingsService, [this] {
      return std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    });
    container_.registerFactory<InputSettingsService>(service_keys::inputSettingsService,
                                                     [this] { return std::make_shared<InputSettings>(*defaults_); });
  }

  // Hands out the fixture's own fakes rather than new ones, so that what a test later sets on
  // account_ or hotKeys_ is what Analytics finds. Call it before makeAnalytics(), as the tests
  // here do.
  void withAccountAndShortcutServices() {
    container_.registerFactory<UserAccountStoreService>(service_keys::userAccountStoreService,
                                                        [this] { return account_; });
    container_.registerFactory<HotKeySettingsService>(service_keys::hotkeySettingsService,
                                                      [this] { return hotKeys_; });
  }

  // Without arguments the client gets an empty token and stays disabled, which is enough for tests
  // that only look at properties. Tests that send pass the address of a local server, and a token
  // where something is to arrive.
  std::unique_ptr<Analytics> makeAnalytics(QUrl endpoint = {}, QString token = {}) {
    Analytics::Configuration configuration;
    configuration.client.token = std::move(token);
    configuration.client.endpoint = std::move(endpoint);
    configuration.internalMailDomains = {QStringLiteral("kelvo.example")};
    // In order: the number of monitors, the microphone permission and the video permission. The
    // two permissions differ on purpose, so swapping them would show in the super properties.
    Analytics::SystemProbes probes{[] { return 2; }, [] { return true; }, [] { return false; }};
    return std::make_unique<Analytics>(container_, configuration, probes);
  }

  // Members are destroyed in reverse order: the container goes before the defaults its factories
  // refer to, and the directory holding the defaults file goes last.
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  Container container_;
  std::shared_ptr<FakeAccountStore> account_ = std::make_shared<FakeAccountStore>();
  std::shared_ptr<FakeHotKeySettings> hotKeys_ = std::make_shared<FakeHotKeySettings>();
};

// There are three answers: no value while nobody is signed in, otherwise true or false by the
// domain. No value must not be turned into false, since the property is then left out altogether.
TEST_F(AnalyticsTest, IsInternalByTheTextAfterTheLastAtSign) {
  withAccountAndShortcutServices();
  const auto analytics = makeAnalytics();
  EXPECT_EQ(analytics->isInternal(), std::nullopt);
  const AnalyticsProperties given{{ActionProperty::actionTrigger, "Shortcut"}};
  // With nobody signed in the given properties come back unchanged.
  EXPECT_EQ(analytics->addAccountProperties(given), given);

  struct Case {
    const char* email;
    bool internal;
  } cases[] = {
      {"ann@kelvo.example", true},
      {"ann@KELVO.Example", true},  // letter case does not matter here
      {"ann@other.example", false},
      {"ann@kelvo.example.other", false},
      {"kelvo.example", true},  // no at sign: the whole text is the domain
      {"ann", false},
      {"ann@", false},
      {"a@other.example@kelvo.example", true},
      {"a@kelvo.example@other.example", false},
  };
  for (const Case& c : cases) {
    // The same Analytics object serves all rows, so an answer remembered from an earlier row would
    // fail here.
    account_->email = QString::fromUtf8(c.email);
    EXPECT_EQ(analytics->isInternal(), c.internal) << c.email;
    const AnalyticsProperties withAccount = analytics->addAccountProperties(given);
    // The given Action Trigger plus the added Is Internal make two.
    EXPECT_EQ(withAccount.size(), 2u) << c.email;
    EXPECT_EQ(withAccount.at(ActionProperty::isInternal), AnalyticsValue(c.internal)) << c.email;
  }
}

TEST_F(AnalyticsTest, SuperPropertiesFollowTheCurrentState) {
  withAccountAndShortcutServices();
  const auto analytics = makeAnalytics();
  // Read from the settings service, so the expected date is the stored one and not a second
  // reading of the clock.
  const QDateTime firstSeen = container_.resolve<SettingsService>(service_keys::settingsService)->firstSeen();

  // Nobody signed in, no shortcut, no microphone chosen.
  EXPECT_EQ(analytics->superProperties(), (AnalyticsProperties{
                                              {ActionProperty::monitorCount, 2},
                                              {ActionProperty::firstSeen, firstSeen},
                                              {ActionProperty::microphoneEnabled, false},
                                              {ActionProperty::microphonePermission, true},
                                              {ActionProperty::videoPermission, false},
                                          }));

  account_->email = QStringLiteral("ann@kelvo.example");
  // Key code 18 with modifiers 768 has to be sent in its readable form "⌘⇧1", not as two numbers.
  hotKeys_->selectShortcut = KeyCombo(18, 768);
  // Written straight into the defaults after Analytics was made. A stored audio input is enough to
  // turn Microphone Enabled from false to true, whatever the microphone permission says.
  defaults_->setString(QStringLiteral("audioInput"), QStringLiteral("mic-1"));
  const AnalyticsProperties now = analytics->superProperties();
  EXPECT_EQ(now.at(ActionProperty::selectShortcut), AnalyticsValue(QStringLiteral("⌘⇧1")));
  EXPECT_EQ(now.at(ActionProperty::isInternal), AnalyticsValue(true));
  EXPECT_EQ(now.at(ActionProperty::microphoneEnabled), AnalyticsValue(true));
  // The first-seen date must stay the same while everything around it changes.
  EXPECT_EQ(now.at(ActionProperty::firstSeen), AnalyticsValue(firstSeen));

  // Registered with the client as they are at each call, replacing the last.
  analytics->sendSuperProperties();
  EXPECT_EQ(analytics->instance().superProperties().value(QStringLiteral("Select Shortcut")).toString(),
            QStringLiteral("⌘⇧1"));
  // Taking both values away and sending again tells replacing from merging: a merge would leave
  // the old Is Internal and Select Shortcut registered with the client.
  account_->email.reset();
  hotKeys_->selectShortcut.reset();
  analytics->sendSuperProperties();
  const QVariantMap registered = analytics->instance().superProperties();
  EXPECT_FALSE(registered.contains(QStringLiteral("Is Internal")));
  EXPECT_FALSE(registered.contains(QStringLiteral("Select Shortcut")));
  EXPECT_EQ(registered.value(QStringLiteral("Monitor Count")), QVariant(qint64(2)));
}

// The account and shortcut services are optional. With no factory for them, Analytics leaves their
// properties out and still tracks events instead of failing.
TEST_F(AnalyticsTest, WorksWithoutAccountAndShortcutServicesInTheBuild) {
  const auto analytics = makeAnalytics();
  EXPECT_EQ(analytics->isInternal(), std::nullopt);
  const AnalyticsProperties properties = analytics->superProperties();
  EXPECT_FALSE(properties.contains(ActionProperty::isInternal));
  EXPECT_FALSE(properties.contains(ActionProperty::selectShortcut));
  analytics->track(ActionType::startApp);
  // instance() gives the same client each time. What identify() and the super properties leave in
  // it would otherwise be lost to the next call.
  EXPECT_EQ(&analytics->instance(), &analytics->instance());
}

TEST_F(AnalyticsTest, NothingGoesOutWithoutAToken) {
  test::LocalHttpServer server;
  withAccountAndShortcutServices();
  // The endpoint is a real, listening server, so the silence below comes from the missing token
  // and not from a missing address.
  const auto analytics = makeAnalytics(server.url(QStringLiteral("/track")));
  analytics->instance().identify(QStringLiteral("user"), true);
  analytics->sendSuperProperties();
  analytics->track(ActionType::startApp);
  EXPECT_FALSE(analytics->instance().isEnabled());
  // Nothing is queued, so the wait counts as finished and returns true.
  EXPECT_TRUE(analytics->instance().waitUntilSent(100ms));
  // This is meant to run into its time limit; it gives a stray request 300 ms to show up.
  EXPECT_FALSE(server.waitForRequests(1, 300ms));
}

TEST_F(AnalyticsTest, StartUpIdentityAndEventsReachTheEndpoint) {
  test::LocalHttpServer server;
  withAccountAndShortcutServices();
  account_->email = QStringLiteral("ann@kelvo.example");
  hotKeys_->selectShortcut = KeyCombo(19, 2560);
  // With both an endpoint and a token the client is enabled, and the token must come back in the
  // body of the request.
  const auto analytics = makeAnalytics(server.url(QStringLiteral("/track")),
                                       QStringLiteral("00112233445566778899aabbccddeeff"));
  // The ID comes from the settings service, so the test can tell that profile and events carry the
  // stored user ID.
  const QString userID = container_.resolve<SettingsService>(service_keys::settingsService)->userID();

  // What the start-up sequence does, then two events of callers.
  analytics->instance().identify(userID, true);
  // The order matters: identify() comes first so that the profile and the events carry the user
  // ID, and the super properties come before the first event so that it includes them.
  analytics->sendSuperProperties();
  analytics->track(ActionType::startApp);
  analytics->track(ActionType::selectScreenArea, {{ActionProperty::actionTrigger, humanized(QStringLiteral("shortcut"))}});
  // Signing out between two events changes only what the later one adds for itself. The client
  // keeps what was registered with it.
  account_->email.reset();
  analytics->track(ActionType::firstSeen, {{ActionProperty::error, TextError(QStringLiteral("No space left"))}});
  // Blocks until the queue is sent, so the server's requests can be read right after it. A failure
  // ends the test here, before requests()[0] is touched.
  ASSERT_TRUE(analytics->instance().waitUntilSent(10s));

  ASSERT_EQ(server.requestCount(), 1);
  const QJsonObject body = QJsonDocument::fromJson(server.requests()[0].body).object();
  EXPECT_EQ(body.value(QStringLiteral("token")).toString(), QStringLiteral("00112233445566778899aabbccddeeff"));
  const QJsonArray batch = body.value(QStringLiteral("batch")).toArray();
  // Five calls make four entries: identify() adds none of its own, sendSuperProperties() gives the
  // profile, and each track() gives an event, in the order of the calls.
  ASSERT_EQ(batch.size(), 4);

  const QJsonObject profile = batch[0].toObject();
  EXPECT_EQ(profile.value(QStringLiteral("type")).toString(), QStringLiteral("profile"));
  EXPECT_EQ(profile.value(QStringLiteral("distinctId")).toString(), userID);
  const QJsonObject superProperties = profile.value(QStringLiteral("set")).toObject();
  // QJsonObject returns its keys sorted, so this list is alphabetical and not in the order the
  // properties were added.
  EXPECT_EQ(superProperties.keys(), (QStringList{"First Seen", "Is Internal", "Microphone Enabled",
                                                 "Microphone Permission", "Monitor Count", "Select Shortcut",
                                                 "Video Permission"}));
  EXPECT_EQ(superProperties.value(QStringLiteral("Select Shortcut")).toString(), QStringLiteral("⌥⇧2"));

  const QJsonObject startApp = batch[1].toObject();
  EXPECT_EQ(startApp.value(QStringLiteral("event")).toString(), QStringLiteral("Start App"));
  EXPECT_EQ(startApp.value(QStringLiteral("distinctId")).toString(), userID);
  // Start App was tracked without properties of its own, so it carries exactly the super
  // properties. The Is Internal that the event adds has the same value as the registered one.
  EXPECT_EQ(startApp.value(QStringLiteral("properties")).toObject(), superProperties);

  const QJsonObject selection = batch[2].toObject().value(QStringLiteral("properties")).toObject();
  EXPECT_EQ(batch[2].toObject().value(QStringLiteral("event")).toString(), QStringLiteral("Select Screen Area"));
  // The caller passed the word "shortcut" through humanized() first, so it is the value, not only
  // the key, that arrives capitalised.
  EXPECT_EQ(selection.value(QStringLiteral("Action Trigger")).toString(), QStringLiteral("Shortcut"));
  EXPECT_EQ(selection.value(QStringLiteral("Is Internal")).toBool(), true);

  // Signed out since: the event itself adds no Is Internal (the registered
  // super properties still carry the last one until they are sent again).
  const QJsonObject firstSeen = batch[3].toObject();
  EXPECT_EQ(firstSeen.value(QStringLiteral("event")).toString(), QStringLiteral("First  Seen 3"));
  EXPECT_EQ(firstSeen.value(QStringLiteral("properties")).toObject().value(QStringLiteral("Error")).toString(),
            QStringLiteral("No space left"));
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

// Uses the app's own registrations in place of the fixture's fakes, so a service left out of
// registerServices or registered under another key is noticed here.
TEST(AnalyticsCatalogueTest, AnalyticsAndHelpersAreRegistered) {
  Container container;
  registerServices(container, {QStringLiteral("https://api.test/"), QStringLiteral("links.test")});
  const auto analytics = container.resolve<AnalyticsService>(service_keys::analyticsService);
  EXPECT_NE(dynamic_cast<Analytics*>(analytics.get()), nullptr);
  // Resolving twice has to give the same object, so that all callers share one client with its
  // identity and super properties.
  EXPECT_EQ(analytics, container.resolve<AnalyticsService>(service_keys::analyticsService));
  EXPECT_NE(container.resolve<PasteboardHelperService>(service_keys::pasteboardHelperService), nullptr);
  EXPECT_NE(container.resolve<PermissionsHelperService>(service_keys::permissionsHelperService), nullptr);
  // Only the registration is checked for this one; it is not built.
  EXPECT_TRUE(container.hasFactory(service_keys::tooltipsDelayService));
  // Built with the hot-key settings it reads.
  EXPECT_EQ(container.hasFactory(service_keys::menuItemWithShortcutHelper),
            container.hasFactory(service_keys::hotkeySettingsService));
}

}  // namespace
}  // namespace kelvo
