#include "library/user_notifications_manager.h"

#include "core/screen_capture_actions_service.h"
#include "library/library_fixture.h"
#include "library/thumbnails_creator.h"
#include "platform/notifications/desktop_notifications.h"
#include "support/stand_in_notification_server.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <optional>

namespace kelvo::test {
namespace {

constexpr int kWait = 10000;

// Stands in for the real service so a click has no effect beyond an entry in performed, which
// keeps the action, the items and their order.
class RecordingCaptureActions final : public ScreenCaptureActionsService {
 public:
  std::optional<ScreenCaptureActionError> perform(ScreenCaptureAction action,
                                                  const QList<ScreenCapturePtr>& items) override {
    performed.append({action, items});
    return std::nullopt;
  }
  QList<std::pair<ScreenCaptureAction, QList<ScreenCapturePtr>>> performed;
};

// A capture store in a temporary home, the real thumbnails, a stand-in
// notification server on the test desktop's private session bus and the
// runtime folder in a temporary folder of its own.
class UserNotificationsManagerTest : public LibraryTest {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    LibraryTest::SetUp();
    ASSERT_TRUE(runtime_.isValid());
    // The variable belongs to the whole process, so TearDown needs the old value to keep later
    // tests from seeing this test's temporary folder.
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    // Has to happen before the manager exists, since it works in a kelvo folder below this
    // directory and clears leftovers there as it is constructed.
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
    ASSERT_TRUE(translator_.load(QStringLiteral(":/i18n/kelvo_en.qm")));
    // The expected titles and bodies are English texts from this translation; without it the
    // lookups would not give them.
    QCoreApplication::installTranslator(&translator_);
    using namespace service_keys;
    container_.registerFactory<ThumbnailsService>(thumbnailsService, [] { return std::make_shared<ThumbnailsCreator>(); });
    container_.registerFactory<ScreenCaptureActionsService>(screenCaptureActionsService, [this] { return actions_; });
    writeImage(capture(QStringLiteral("Screen Shot 1.png")));
    item_ = std::make_shared<Screenshot>(captureURL(QStringLiteral("Screen Shot 1.png")));
  }
  void TearDown() override {
    // The manager goes first, while the server, the translator and the temporary runtime folder
    // are still in place for its destruction.
    manager_.reset();
    server_.reset();
    QCoreApplication::removeTranslator(&translator_);
    qputenv("XDG_RUNTIME_DIR", savedRuntime_);
  }

  void startServer() {
    server_ = std::make_unique<StandInNotificationServer>();
    ASSERT_TRUE(server_->isRunning());
  }
  // Created on first use, so that a test can start the server or put files into the runtime folder
  // beforehand; later calls return the same one.
  UserNotificationsManager& manager() {
    if (!manager_) manager_ = std::make_unique<UserNotificationsManager>(container_);
    return *manager_;
  }
  static void writeImage(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QImage image(120, 60, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "PNG"));
  }

  // Sends and waits for the server to record the Notify call and the
  // manager to know its id.
  StandInNotificationServer::NotifyCall post(const NotificationType& type, ScreenCapturePtr item) {
    // Taken before sending, so the wait below looks for a new call and not one left from an
    // earlier post().
    const qsizetype before = server_->calls().size();
    manager().send(type, item);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server_->calls().size() > before; }, kWait));
    if (server_->calls().size() <= before) return {};
    const auto call = server_->calls().last();
    // The server records the call before the manager has the id from the reply, so a click sent
    // too soon would name an id the manager does not know. Without an item userInfo() stays empty,
    // so there is nothing to wait for.
    if (item) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !manager().userInfo(call.id).isEmpty(); }, kWait));
    }
    return call;
  }
  static QString imagePath(const StandInNotificationServer::NotifyCall& call) {
    return QUrl(call.hints.value(QStringLiteral("image-path")).toString()).toLocalFile();
  }

  QTemporaryDir runtime_;
  QByteArray savedRuntime_;
  QTranslator translator_;
  std::shared_ptr<RecordingCaptureActions> actions_ = std::make_shared<RecordingCaptureActions>();
  std::unique_ptr<StandInNotificationServer> server_;
  std::unique_ptr<UserNotificationsManager> manager_;
  ScreenCapturePtr item_;
};

TEST_F(UserNotificationsManagerTest, EveryTypeWithItsKeysTextsActionAndSound) {
  using C = NotificationType::Case;
  struct Row {
    NotificationType type;
    const char* titleKey;
    const char* subtitleKey;  // nullptr: none
    const char* title;
    const char* subtitle;  // nullptr: no body
    // Empty when a click has nothing to do, which also matches a userInfo() without an action
    // entry.
    const char* action;
  };
  const QList<Row> rows{
      {NotificationType::paste(QStringLiteral("Screenshot")), "usernotificationtitle_paste_format", nullptr,
       "Screenshot copied to clipboard", nullptr, ""},
      {NotificationType::errorUploading(QStringLiteral("GIF")), "usernotificationtitle_errorUploading_format",
       "usernotificationsubtitle_errorUploading", "GIF could not be uploaded", "Please try again.", "openLink"},
      {NotificationType::of(C::convertingGIF), "usernotificationtitle_convertingGIF", nullptr, "Converting to GIF…",
       nullptr, ""},
      {NotificationType::of(C::uploadingScreenshot), "usernotificationtitle_linkReadyToPaste",
       "usernotificationsubtitle_uploadingScreenshot", "Link ready to paste", "Your screenshot is being uploaded.",
       "show"},
      {NotificationType::of(C::uploadingGIF), "usernotificationtitle_linkReadyToPaste",
       "usernotificationsubtitle_uploadingGIF", "Link ready to paste", "Your GIF is being uploaded.", "show"},
      {NotificationType::of(C::uploadingScreencast), "usernotificationtitle_linkReadyToPaste",
       "usernotificationsubtitle_uploadingScreencast", "Link ready to paste",
       "Your screen recording is being uploaded.", "show"},
      {NotificationType::of(C::uploadingOther), "usernotificationtitle_linkReadyToPaste",
       "usernotificationsubtitle_uploadingOther", "Link ready to paste", "Your file is being uploaded.", ""},
      {NotificationType::of(C::uploaded), "usernotificationtitle_uploaded", nullptr, "Upload complete", nullptr,
       "openLink"},
      {NotificationType::of(C::share), "usernotificationtitle_share", "usernotificationsubtitle_share", "Link copied",
       "The link is on your clipboard.", "openLink"},
      {NotificationType::of(C::savedScreenshot), "usernotificationtitle_filesaved",
       "usernotificationsubtitle_savedScreenshot", "File saved", "Your screenshot was saved.", "show"},
      {NotificationType::of(C::savedScreencast), "usernotificationtitle_filesaved",
       "usernotificationsubtitle_savedScreencast", "File saved", "Your screen recording was saved.", "show"},
      {NotificationType::of(C::savedGIF), "usernotificationtitle_filesaved", "usernotificationsubtitle_savedGIF",
       "File saved", "Your GIF was saved.", "show"},
      {NotificationType::of(C::textRecognized), "usernotificationtitle_textRecognized",
       "usernotificationsubtitle_textRecognized", "Text copied", "The recognized text is on your clipboard.", ""},
      {NotificationType::of(C::textNotRecognized), "usernotificationtitle_notRecognized",
       "usernotificationsubtitle_textNotRecognized", "No text found", "No text was recognized in the image.", ""},
  };
  ASSERT_EQ(rows.size(), 14);
  startServer();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.titleKey);
    EXPECT_EQ(row.type.titleKey(), QString::fromUtf8(row.titleKey));
    EXPECT_EQ(row.type.subtitleKey(), row.subtitleKey ? std::optional(QString::fromUtf8(row.subtitleKey)) : std::nullopt);

    const auto call = post(row.type, item_);
    EXPECT_EQ(call.appName, QStringLiteral("Kelvo"));
    EXPECT_EQ(call.summary, QString::fromUtf8(row.title));
    EXPECT_EQ(call.body, row.subtitle ? QString::fromUtf8(row.subtitle) : QString());
    // The list holds pairs of key and label. The default key, with an empty label, is sent even
    // for types with no action of their own, because an item is present.
    EXPECT_EQ(call.actions, (QStringList{QStringLiteral("default"), QString()}));
    const bool sound = row.type.kind() == C::uploaded;
    EXPECT_EQ(call.hints.contains(QStringLiteral("sound-name")), sound);
    // The two hints are opposites: a completed upload names a sound and the other types ask for
    // silence. For uploaded an absent suppress-sound also passes, as it reads as false.
    EXPECT_EQ(call.hints.value(QStringLiteral("suppress-sound")).toBool(), !sound);
    const QVariantMap info = manager().userInfo(call.id);
    EXPECT_EQ(info.value(QStringLiteral("fileURL")).toString(), capture(QStringLiteral("Screen Shot 1.png")));
    EXPECT_EQ(info.value(QStringLiteral("action")).toString(), QString::fromUtf8(row.action));
    // The thumbnail: 44 points at scale 2 (no screen under the pointer).
    const QImage image(imagePath(call));
    // The 2:1 source makes a distorted thumbnail show: 120x60 fitted into 88x88 pixels is 88x44.
    EXPECT_EQ(image.size(), QSize(88, 44));
  }
}

TEST_F(UserNotificationsManagerTest, ErrorUploadingMessageStandsUnchangedAndEqualityIsByCaseAndTexts) {
  // The %1 shows that a given message is not treated as a format: filling in arguments would
  // replace it.
  const auto withMessage = NotificationType::errorUploading(QStringLiteral("GIF"), QStringLiteral("Quota %1 full"));
  EXPECT_EQ(withMessage.subtitle(), QStringLiteral("Quota %1 full"));
  EXPECT_EQ(withMessage, NotificationType::errorUploading(QStringLiteral("GIF"), QStringLiteral("Quota %1 full")));
  EXPECT_NE(withMessage, NotificationType::errorUploading(QStringLiteral("GIF")));
  EXPECT_NE(NotificationType::paste(QStringLiteral("a")), NotificationType::paste(QStringLiteral("b")));
  startServer();
  EXPECT_EQ(post(withMessage, nullptr).body, QStringLiteral("Quota %1 full"));
}

TEST_F(UserNotificationsManagerTest, WithoutItemNoActionNoImageAndEachGetsItsOwnId) {
  startServer();
  const auto first = post(NotificationType::of(NotificationType::Case::textRecognized), nullptr);
  // Sends the same type again: it must become a second notification with its own id instead of
  // replacing the first.
  const auto second = post(NotificationType::of(NotificationType::Case::textRecognized), nullptr);
  EXPECT_TRUE(first.actions.isEmpty());
  EXPECT_FALSE(first.hints.contains(QStringLiteral("image-path")));
  EXPECT_EQ(first.replacesId, 0u);
  EXPECT_NE(first.id, second.id);
  EXPECT_TRUE(manager().userInfo(first.id).isEmpty());
}

TEST_F(UserNotificationsManagerTest, AttachmentLivesInThePrivateRuntimeFolderUntilTheNotificationCloses) {
  startServer();
  const auto call = post(NotificationType::of(NotificationType::Case::savedScreenshot), item_);
  const QString image = imagePath(call);
  const QString folder = QDir(runtime_.path()).filePath(QStringLiteral("kelvo"));
  EXPECT_EQ(QFileInfo(image).path(), folder);
  EXPECT_TRUE(QFileInfo::exists(image));
  // Masks out the six group and other bits and expects none: mode 0700 passes, 0750 would leave
  // ReadGroup and ExeGroup.
  EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
            QFileDevice::Permissions());
  server_->closeNotification(call.id);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(image); }, kWait));
  // Not waited for: by the time the picture is gone the manager must have forgotten the id as
  // well.
  EXPECT_TRUE(manager().userInfo(call.id).isEmpty());
}

TEST_F(UserNotificationsManagerTest, AnsweredNotificationsLoseTheirPictureAndLeftoversGoAtStart) {
  // Pictures of a run that ended without closing its notifications.
  const QString folder = QDir(runtime_.path()).filePath(QStringLiteral("kelvo"));
  writeImage(QDir(folder).filePath(QStringLiteral("left-over.png")));
  startServer();
  (void)manager();
  // Checked without waiting, so the clearing has to be done by the time the constructor returns.
  EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("left-over.png"))));

  const auto call = post(NotificationType::of(NotificationType::Case::savedScreenshot), item_);
  const QString image = imagePath(call);
  ASSERT_TRUE(QFileInfo::exists(image));
  // The test never closes this notification; the click has to be enough to remove the picture.
  server_->invokeAction(call.id);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(image); }, kWait)) << "answered, even if still shown";
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(UserNotificationsManagerTest, ClickPerformsTheTypesActionOnTheItem) {
  using C = NotificationType::Case;
  struct Row {
    NotificationType type;
    std::optional<ScreenCaptureAction> action;
  };
  const QList<Row> rows{{NotificationType::of(C::savedScreenshot), ScreenCaptureAction::show},
                        {NotificationType::of(C::uploaded), ScreenCaptureAction::openLink},
                        {NotificationType::errorUploading(QStringLiteral("x")), ScreenCaptureAction::openLink},
                        {NotificationType::of(C::uploadingOther), std::nullopt},
                        {NotificationType::paste(QStringLiteral("x")), std::nullopt}};
  startServer();
  manager();
  // Clicks act on captures in the library, so the file has to be listed there before the first
  // one.
  ASSERT_TRUE(waitForURLs({item_->fileURL()}));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type.titleKey().toStdString());
    actions_->performed.clear();
    const auto call = post(row.type, item_);
    server_->invokeAction(call.id);
    if (row.action) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !actions_->performed.isEmpty(); }, kWait));
      EXPECT_EQ(actions_->performed.first().first, *row.action);
      ASSERT_EQ(actions_->performed.first().second.size(), 1);
      const ScreenCapturePtr& clicked = actions_->performed.first().second.first();
      // Compared by URL and type rather than by pointer, so the manager may pass another object
      // for the same file.
      EXPECT_EQ(clicked->fileURL(), item_->fileURL());
      EXPECT_NE(dynamic_cast<const Screenshot*>(clicked.get()), nullptr);
    } else {
      // An action that must not come cannot be waited for by condition, so the test gives it 200
      // ms to show up.
      QTest::qWait(200);
      EXPECT_TRUE(actions_->performed.isEmpty());
    }
  }
}

TEST_F(UserNotificationsManagerTest, ClickForAFileOutsideTheLibraryDoesNothing) {
  startServer();
  manager();
  ASSERT_TRUE(waitForURLs({item_->fileURL()}));
  // Not among the library's captures, but the file really exists, so a missing file cannot be the
  // reason nothing happens.
  const QString outside = path(QStringLiteral("outside/Screen Shot 2.png"));
  writeImage(outside);
  const auto call = post(NotificationType::of(NotificationType::Case::savedScreenshot),
                         std::make_shared<Screenshot>(QUrl::fromLocalFile(outside)));
  server_->invokeAction(call.id);
  // A click on one of the library's, from the same server after it, is
  // handled after it: the only action done is that one's.
  const auto inside = post(NotificationType::of(NotificationType::Case::savedScreenshot), item_);
  server_->invokeAction(inside.id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !actions_->performed.isEmpty(); }, kWait));
  // A count of 1 shows that the earlier click added nothing, since its entry would have come
  // first.
  ASSERT_EQ(actions_->performed.size(), 1);
  ASSERT_EQ(actions_->performed.first().second.size(), 1);
  EXPECT_EQ(actions_->performed.first().second.first()->fileURL(), item_->fileURL());
  EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(UserNotificationsManagerTest, SignalsFromAnyoneButTheServerAndForUnknownIdsAreIgnored) {
  startServer();
  manager();
  ASSERT_TRUE(waitForURLs({item_->fileURL()}));
  const auto call = post(NotificationType::of(NotificationType::Case::savedScreenshot), item_);
  const QString image = imagePath(call);

  // A second connection gets its own unique name on the bus, so its signals differ from the
  // server's in the sender while path, interface and signal name match.
  QDBusConnection forger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("kelvo-forger"));
  ASSERT_TRUE(forger.isConnected());
  const auto forge = [&](const QString& name, uint id, const QVariant& second) {
    QDBusMessage signal =
        QDBusMessage::createSignal(DesktopNotifications::objectPath, DesktopNotifications::interfaceName, name);
    // The arguments keep their own D-Bus types, hence 2u below: the second argument of
    // NotificationClosed is unsigned.
    signal << id << second;
    forger.send(signal);
  };
  // Uses a live id, so rejecting it by id is impossible and the sender has to be checked.
  forge(QStringLiteral("ActionInvoked"), call.id, QStringLiteral("default"));
  forge(QStringLiteral("NotificationClosed"), call.id, 2u);
  // The real server, but for an id that was never issued.
  server_->invokeAction(call.id + 100);
  QTest::qWait(300);
  EXPECT_TRUE(actions_->performed.isEmpty());
  // Had the forged closing been accepted, the picture would be deleted and userInfo() emptied, as
  // after a real one.
  EXPECT_TRUE(QFileInfo::exists(image));
  EXPECT_FALSE(manager().userInfo(call.id).isEmpty());

  // The genuine click still works afterwards.
  server_->invokeAction(call.id);
  EXPECT_TRUE(QTest::qWaitFor([&] { return actions_->performed.size() == 1; }, kWait));
  // The bus connection stays open while a QDBusConnection object refers to it, so this reference
  // is dropped before the name is disconnected.
  forger = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(QStringLiteral("kelvo-forger"));
}

TEST_F(UserNotificationsManagerTest, WithoutNotificationServerNothingIsPostedOrLogged) {
  LogCapture log;
  // Calls send() directly, as post() needs a server to read from. The log capture starts earlier,
  // so errors from constructing the manager count too.
  manager().send(NotificationType::of(NotificationType::Case::savedScreenshot), item_);
  QTest::qWait(300);
  EXPECT_TRUE(log.lines(LogLevel::error).empty());
  EXPECT_TRUE(QDir(QDir(runtime_.path()).filePath(QStringLiteral("kelvo"))).isEmpty());
}

}  // namespace
}  // namespace kelvo::test
