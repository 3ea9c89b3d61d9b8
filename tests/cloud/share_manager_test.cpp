#include "cloud/share_manager.h"

#include "cloud/api_manager.h"
#include "cloud/public_link.h"
#include "cloud/share_states_manager.h"
#include "cloud/upload_task.h"
#include "core/alerts_presenter.h"
#include "core/directories_manager.h"
#include "core/pasteboard_helper.h"
#include "core/screen_capture_helper.h"
#include "platform/screen/fixed_screen_provider.h"
#include "core/settings.h"
#include "core/share_service_error.h"
#include "core/status_item_service.h"
#include "core/temp_files_manager.h"
#include "core/user_notifications_service.h"
#include "support/mock_analytics_service.h"
#include "cloud_fixture.h"
#include "support/english_texts.h"
#include "support/posted_events.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace kelvo {
namespace {

using ::testing::_;
using ::testing::NiceMock;
using namespace kelvo::test;

class InternalFolder final : public DirectoriesService {
 public:
  explicit InternalFolder(QString folder) : folder_(std::move(folder)) {}
  DirectoryResult picturesDirectory() const override { return DirectoryResult::success(folder_); }
  DirectoryResult appDirectory() const override { return DirectoryResult::success(folder_); }
  bool deleteFiles(const QString&) const override { return false; }
  std::shared_ptr<SettingsService> settingsService() const override { return nullptr; }

 private:
  QString folder_;
};

// Reports success for each copy but keeps only URLs. They are appended rather than replaced, so a
// second copy would show up in the exact list a test compares.
class Clipboard final : public PasteboardHelperService {
 public:
  bool copyFile(const QUrl&) override { return true; }
  bool copyURLs(const QList<QUrl>& urls) override {
    links << urls;
    return true;
  }
  bool copyText(const QString&) override { return true; }
  QList<QUrl> links;
};

class Notifications final : public UserNotificationsService {
 public:
  void send(NotificationType type, ScreenCapturePtr) override { sent.push_back(type.kind()); }
  std::vector<NotificationType::Case> sent;
};

class StatusItemStandIn final : public StatusItemService {
 public:
  std::shared_ptr<StatusItem> statusItem() const override { return nullptr; }
  void setStatusItem(std::shared_ptr<StatusItem>) override {}
  double statusBarDefaultWidth() const override { return 24; }
  void setStatusBarDefaultWidth(double) override {}
  double fullProgressWidth() override { return 60; }
  bool ignoreProgressUpdates() const override { return false; }
  void showProgress(const std::optional<QString>& text) override { shown.push_back(text); }
  void setIgnoreProgressUpdates(bool) override {}
  void setTitle(const std::optional<QString>&) override {}
  std::vector<std::optional<QString>> shown;
};

// The real sizes, except that a file named "nosize.png" has none.
class Sizes final : public TempFilesService {
 public:
  explicit Sizes(QString folder) : real_(std::move(folder)) {}
  QString tempDirectoryURL() const override { return real_.tempDirectoryURL(); }
  QString newTempFileURL(const QString& extension) const override { return real_.newTempFileURL(extension); }
  std::optional<qint64> fileSize(const QUrl& fileURL) const override {
    // The file itself exists and can be hashed, so a share gets past the link and fails at the
    // size.
    if (fileURL.fileName() == QStringLiteral("nosize.png")) return std::nullopt;
    return real_.fileSize(fileURL);
  }

 private:
  TempFilesManager real_;
};

class Alerts final : public AlertsPresenterService {
 public:
  void presentError(const QString& message) override { messages << message; }
  // Both ways to raise an alert end in the same list, so a count of one also rules out a second
  // alert by the other way.
  void present(const LocalizedError& error) override { presentError(error.localizedDescription()); }
  QStringList messages;
};

// What the share states were told, in order.
class StatesLog final : public ShareStatesServiceDelegate {
 public:
  void shareStateDidChange(const ScreenCapturePtr&, ShareState state) override {
    std::lock_guard lock(mutex);
    states.push_back(state);
  }
  void progressDidChange(const ScreenCapturePtr&, qint64, double) override {}
  // Returns a copy made under the lock, because a state change may be reported while the test is
  // reading.
  std::vector<ShareState> taken() {
    std::lock_guard lock(mutex);
    return states;
  }
  std::mutex mutex;
  std::vector<ShareState> states;
};

class ShareManagerTest : public CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    domain = service.apiBaseUrl() + QStringLiteral("/p");
    using namespace service_keys;
    container.registerFactory<APISettingsService>(apiSettingsService,
                                                  [this] { return std::make_shared<APISettings>(domain); });
    container.registerFactory<SettingsService>(
        settingsService, [this] { return std::make_shared<Settings>(QStringLiteral("links.test"), *defaults, container); });
    container.registerFactory<ShareURLHelperService>(shareURLHelperService,
                                                     [this] { return std::make_shared<ShareURLHelper>(container); });
    container.registerFactory<TempFilesService>(tempFilesService,
                                                [this] { return std::make_shared<Sizes>(home.path()); });
    container.registerFactory<PasteboardHelperService>(pasteboardHelperService, [this] { return clipboard; });
    container.registerFactory<UserNotificationsService>(userNotificationsService, [this] { return notifications; });
    container.registerFactory<AnalyticsService>(analyticsService, [this] { return analytics; });
    container.registerFactory<StatusItemService>(statusItemService, [this] { return statusItem; });
    container.registerFactory<AlertsPresenterService>(alertsPresenterService, [this] { return alerts; });
    container.registerFactory<DirectoriesService>(directoriesService, [this] {
      return std::make_shared<InternalFolder>(home.path());
    });
    container.registerFactory<ScreenCaptureHelperService>(screenCaptureHelperService, [this] {
      return std::make_shared<ScreenCaptureHelper>(container, std::make_shared<FixedScreenProvider>());
    });
    // Made after the factories are registered, as both managers take the container. State changes
    // go from the share manager to the states manager and on to the log.
    states = std::make_shared<ShareStatesManager>(container);
    states->setDelegate(statesLog);
    manager = std::make_shared<ShareManager>(container);
    manager->setScreenCaptureDelegate(states);
  }

  // Writes the file and returns a capture for it. The QFile closes when it leaves scope, so the
  // bytes are on disk by the time the caller shares the item.
  ScreenCapturePtr screenshot(const QString& name, const QByteArray& bytes) {
    QFile file(home.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return std::make_shared<Screenshot>(QUrl::fromLocalFile(file.fileName()));
  }
  // The service's keys are built from this digest in hex plus an extension, so the content and not
  // the file name decides where an upload is stored.
  static QString md5(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
  }
  // Waits until the item's state is one of the ends of an upload.
  bool waitForState(const ScreenCapture& item, ShareState expected, int timeoutMs = 15000) {
    return QTest::qWaitFor([&] { return states->state(item) == expected; }, timeoutMs);
  }
  int requestsTo(const QString& line) const {
    // Counts whole lines, method and path together, so a path that merely begins the same way does
    // not count.
    return static_cast<int>(service.requestLines().count(line));
  }

  QString domain;
  std::shared_ptr<Clipboard> clipboard = std::make_shared<Clipboard>();
  std::shared_ptr<Notifications> notifications = std::make_shared<Notifications>();
  // NiceMock ignores calls without an expectation, so only the tests that set one depend on what
  // analytics gets.
  std::shared_ptr<NiceMock<MockAnalyticsService>> analytics = std::make_shared<NiceMock<MockAnalyticsService>>();
  std::shared_ptr<StatusItemStandIn> statusItem = std::make_shared<StatusItemStandIn>();
  std::shared_ptr<Alerts> alerts = std::make_shared<Alerts>();
  std::shared_ptr<StatesLog> statesLog = std::make_shared<StatesLog>();
  std::shared_ptr<ShareStatesManager> states;
  std::shared_ptr<ShareManager> manager;
};

TEST_F(ShareManagerTest, AScreenshotsLinkGoesOnTheClipboardAndItsBytesToTheService) {
  const QByteArray bytes = "png bytes of a screenshot";
  const auto item = screenshot(QStringLiteral("Shot 1.png"), bytes);
  const QString key = md5(bytes) + QStringLiteral(".png");
  AnalyticsProperties reported;
  // Set before the share, because the call can come at any time after it. The properties are
  // copied out, as the reference need only last for the call, and are checked once the upload is
  // over.
  EXPECT_CALL(*analytics, track(ActionType::uploadedItem, _))
      .WillOnce([&](ActionType, const AnalyticsProperties& properties) { reported = properties; });

  manager->share(item);
  ASSERT_TRUE(waitForState(*item, ShareState::uploaded));
  // The notification the completion posted has been sent.
  ASSERT_TRUE(test::waitForPostedEvents());

  EXPECT_EQ(clipboard->links, QList<QUrl>{QUrl(domain + u'/' + key)});
  EXPECT_EQ(service.objects().value(key), bytes);
  EXPECT_TRUE(QTest::qWaitFor([&] { return service.completedKeys().contains(key); }, 5000));
  EXPECT_EQ(notifications->sent, (std::vector<NotificationType::Case>{NotificationType::Case::uploadingScreenshot,
                                                                      NotificationType::Case::uploaded}));
  EXPECT_EQ(statesLog->taken(), (std::vector<ShareState>{ShareState::uploading, ShareState::uploaded}));
  ASSERT_FALSE(statusItem->shown.empty());
  EXPECT_EQ(statusItem->shown.back(), std::nullopt) << "the percentage goes when the last upload ends";
  EXPECT_EQ(reported.count(ActionProperty::itemType), 1u);
  EXPECT_EQ(reported.count(ActionProperty::uploadDuration), 1u);
  EXPECT_EQ(reported.count(ActionProperty::itemSize), 1u);
  EXPECT_EQ(reported.count(ActionProperty::error), 0u);
  EXPECT_TRUE(alerts->messages.isEmpty());

  // Pending saves have to be done before the file is read, or it could still lack the last state.
  states->waitForSaves();
  QFile file(home.filePath(QStringLiteral("share_states.json")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("\"uploaded\""));
}

TEST_F(ShareManagerTest, ARefusedPutEndsInErrorWithOneAlert) {
  // The start request is still answered normally; the refusal hits the PUT of the bytes, after the
  // share has announced the upload.
  service.answer(QStringLiteral("/put/"), StandInAccountService::errors(403, {QStringLiteral("Access Denied")}));
  const auto item = screenshot(QStringLiteral("refused.png"), "refused bytes");
  EXPECT_CALL(*analytics, track(ActionType::uploadedItem, ::testing::Contains(::testing::Key(ActionProperty::error))));

  manager->share(item);
  ASSERT_TRUE(waitForState(*item, ShareState::error));
  // What the failure posted to the main thread has run.
  ASSERT_TRUE(test::waitForPostedEvents());
  EXPECT_EQ(alerts->messages.size(), 1) << alerts->messages.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(notifications->sent, std::vector<NotificationType::Case>{NotificationType::Case::uploadingScreenshot});
  EXPECT_EQ(statesLog->taken(), (std::vector<ShareState>{ShareState::uploading, ShareState::error}));
  EXPECT_TRUE(service.objects().isEmpty());
}

// The one alert of a failed upload says which file could not be uploaded
// and why, in the user's terms: the server's status and its own messages.
TEST_F(ShareManagerTest, AFailedUploadsAlertNamesTheFileTheStatusAndTheServersMessages) {
  const EnglishTexts english;
  struct Case {
    const char* name;
    const char* path;
    StandInAccountService::Answer answer;
    const char* alert;
  };
  const Case cases[] = {
      {"start refused without errors", "/api/v1/upload/start", {500, R"({"detail":"x"})"},
       "The upload of %1 failed.\nThe server answered 500."},
      {"start of the wrong shape", "/api/v1/upload/start", {200, "[1]"},
       "The upload of %1 failed.\nThe server's answer could not be read."},
      {"put refused with errors", "/put/", StandInAccountService::errors(403, {QStringLiteral("Access Denied")}),
       "The upload of %1 failed.\nThe server answered 403.\nAccess Denied"},
      {"put refused in XML", "/put/", {403, "<Error>Signature expired</Error>", "application/xml"},
       "The upload of %1 failed.\nThe server answered 403."},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Answers stay in force until cleared. A refused start left from the first case would keep the
    // later ones from reaching their PUT.
    service.clearAnswers();
    service.answer(QString::fromLatin1(c.path), c.answer);
    alerts->messages.clear();
    const QString name = QStringLiteral("shot %1.png").arg(++number);
    const auto item = screenshot(name, QByteArray("bytes of ") + c.name);
    manager->share(item);
    ASSERT_TRUE(waitForState(*item, ShareState::error));
    // The state can change before the alert is shown, so the alert is waited for. Running the
    // posted events after that brings up a second alert, if there is one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts->messages.isEmpty(); }, 5000));
    ASSERT_TRUE(test::waitForPostedEvents());
    // The first case expects "The upload of shot 1.png failed." and then "The server answered
    // 500.", without the body's `detail` text.
    EXPECT_EQ(alerts->messages, QStringList{QString::fromUtf8(c.alert).arg(name)});
  }
}

TEST_F(ShareManagerTest, WhatCantBeUploadedIsAnErrorBeforeAnythingIsSentOrCopied) {
  struct Case {
    const char* name;
    bool fileExists;
    QString alert;
  };
  // No file: no digest, so no link; a file whose size can't be read.
  for (const Case& c : {Case{"gone.png", false, QStringLiteral("Shareur Lis Absent")},
                        Case{"nosize.png", true, QStringLiteral("Cant Get Upload File Size")}}) {
    alerts->messages.clear();
    const QUrl url = QUrl::fromLocalFile(home.filePath(QString::fromLatin1(c.name)));
    // gone.png is never written, so it has no bytes to digest; nosize.png exists and fails only
    // when Sizes is asked.
    const auto item = c.fileExists ? screenshot(QString::fromLatin1(c.name), "bytes") : std::make_shared<Screenshot>(url);
    manager->share(item);
    // Checked without waiting: share sets this error before it returns, while the alert may come
    // later.
    EXPECT_EQ(states->state(*item), ShareState::error) << c.name;
    QTest::qWaitFor([&] { return !alerts->messages.isEmpty(); }, 5000);
    EXPECT_EQ(alerts->messages, QStringList{c.alert}) << c.name;
  }
  ASSERT_TRUE(test::waitForPostedEvents());
  EXPECT_TRUE(clipboard->links.isEmpty());
  EXPECT_TRUE(notifications->sent.empty());
  EXPECT_TRUE(service.requests().isEmpty());
}

// Uploads that the test drives by their callbacks alone.
std::shared_ptr<UploadSingleCaptureTask> upload(const QString& name, qint64 size) {
  // The last argument can be null because these tasks are never put in a queue; the test just
  // passes them to the manager's callbacks.
  return std::make_shared<UploadSingleCaptureTask>(
      std::make_shared<Screenshot>(QUrl::fromLocalFile(name)),
      UploadTaskComponents{QUrl::fromLocalFile(name), QUrl(QStringLiteral("https://kel.vo/") + name),
                           QStringLiteral("image/png"), size},
      nullptr);
}

TEST_F(ShareManagerTest, ThePercentageWeighsEachRunningUploadBySize) {
  // Runs pending events first, so that a text posted to the main thread counts. The placeholders
  // keep "nothing shown yet" apart from "cleared".
  auto lastShown = [&] {
    QCoreApplication::processEvents();
    return statusItem->shown.empty() ? QStringLiteral("(nothing)") : statusItem->shown.back().value_or(QStringLiteral("(cleared)"));
  };
  const auto a = upload(QStringLiteral("/a.png"), 100);
  const auto b = upload(QStringLiteral("/b.png"), 300);
  // Both uploads start before any progress comes, so the total is 100 + 300 = 400. Half of a is 50
  // of 400, or 12.5%, shown as 12%.
  manager->uploadTaskDidStart(*a);
  manager->uploadTaskDidStart(*b);
  manager->uploadTaskProgressDidChange(*a, 0.5);
  EXPECT_EQ(lastShown(), QStringLiteral("12%"));
  // The finished a keeps its share, 100 / 400 = 0.25. Half of b adds 150 / 400 = 0.375, so 0.625
  // is shown as 62%.
  manager->uploadTaskDidComplete(*a, 100, 10);
  manager->uploadTaskProgressDidChange(*b, 0.5);
  EXPECT_EQ(lastShown(), QStringLiteral("62%"));
  // A new upload starts a new batch: the finished share is dropped.
  const auto c = upload(QStringLiteral("/c.png"), 100);
  // The total is now 300 + 100 = 400 for b and c, without a. Half of b gives 150 / 400 = 37.5%,
  // shown as 37%, so the fraction is dropped and not rounded.
  manager->uploadTaskDidStart(*c);
  manager->uploadTaskProgressDidChange(*b, 0.5);
  EXPECT_EQ(lastShown(), QStringLiteral("37%"));
  // Cancelling b leaves c running; the text is cleared once c has failed too and no upload is
  // left.
  manager->uploadTaskDidCancel(*b);
  EXPECT_EQ(states->state(*b->screenCapture()), ShareState::cancelled);
  manager->uploadTaskDidFail(*c, 100, makeError<ShareServiceError>(ShareServiceError::Kind::failedUpload), 5);
  EXPECT_EQ(lastShown(), QStringLiteral("(cleared)"));
  EXPECT_EQ(states->state(*a->screenCapture()), ShareState::uploaded);
  EXPECT_EQ(states->state(*c->screenCapture()), ShareState::error);
  EXPECT_FALSE(states->progress(*b->screenCapture()));

  // The arguments are the running uploads as size and progress, the total size, and the share of
  // the finished ones. 100 * 0.5 / 400 = 0.125, and 300 * 0.5 / 400 + 0.25 = 0.625. A total of
  // zero leaves the finished share as it is, so nothing is divided by zero.
  EXPECT_DOUBLE_EQ(ShareManager::overallProgress({{100, 0.5}, {300, 0.0}}, 400, 0.0), 0.125);
  EXPECT_DOUBLE_EQ(ShareManager::overallProgress({{300, 0.5}}, 400, 0.25), 0.625);
  EXPECT_DOUBLE_EQ(ShareManager::overallProgress({{300, 0.5}}, 0, 0.25), 0.25);
}

TEST_F(ShareManagerTest, CancellingFindsRunningAndWaitingUploadsAndAWaitingOneNeverStarts) {
  EXPECT_FALSE(manager->cancelUpload(QUrl::fromLocalFile(QStringLiteral("/nothing.png"))));

  // Waiting in the queue.
  manager->uploadQueue().operationQueue().setSuspended(true);
  // With the queue suspended the upload cannot begin, so the cancel is sure to meet it while it
  // waits.
  const auto waiting = screenshot(QStringLiteral("waiting.png"), "waiting bytes");
  manager->share(waiting);
  EXPECT_TRUE(manager->cancelUpload(waiting->fileURL()));
  // The queue must run again before the count below, so that a cancelled task still in it would
  // get its chance to start.
  manager->uploadQueue().operationQueue().setSuspended(false);
  EXPECT_TRUE(waitForState(*waiting, ShareState::cancelled));
  EXPECT_EQ(requestsTo(QStringLiteral("POST /api/v1/upload/start")), 0);

  // Running: its PUT never answers.
  StandInAccountService::Answer hang;
  hang.hang = true;
  service.answer(QStringLiteral("/put/"), hang);
  const auto running = screenshot(QStringLiteral("running.png"), "running bytes");
  manager->share(running);
  // Waits for the PUT itself, so that the cancel meets a request under way and not a task still in
  // the queue.
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestLines().join(u' ').contains(QStringLiteral("PUT /put/")); },
                              10000));
  // The cancelled one, before it in the queue, never started.
  EXPECT_EQ(requestsTo(QStringLiteral("POST /api/v1/upload/start")), 1);
  EXPECT_TRUE(manager->cancelUpload(running->fileURL()));
  EXPECT_TRUE(waitForState(*running, ShareState::cancelled));
}

TEST_F(ShareManagerTest, TheReCheckAsksTheLinkWithoutTheKey) {
  const QByteArray bytes = "stored bytes";
  const auto stored = screenshot(QStringLiteral("stored.png"), bytes);
  manager->share(stored);
  ASSERT_TRUE(waitForState(*stored, ShareState::uploaded));
  const auto absent = screenshot(QStringLiteral("absent.png"), "absent bytes");
  const auto broken = screenshot(QStringLiteral("broken.png"), "broken bytes");
  const QString brokenKey = md5("broken bytes") + QStringLiteral(".png");
  service.answer(QStringLiteral("/p/") + brokenKey, StandInAccountService::empty(404));
  const auto helper = manager->shareURLHelper();

  // Stored: 200; absent: 403; any other answer leaves the state.
  states->setState(stored, ShareState::cancelled);
  states->setState(broken, ShareState::error);
  for (const auto& item : {stored, absent, broken}) manager->checkRemoteState(*helper->publicURL(*item, false), item);
  auto heads = [&] {
    QList<LocalHttpServer::Request> found;
    for (const auto& request : service.requests()) {
      if (request.method == "HEAD") found << request;
    }
    return found;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return heads().size() == 3; }, 10000));
  EXPECT_TRUE(waitForState(*stored, ShareState::uploaded));
  EXPECT_TRUE(waitForState(*absent, ShareState::notUploaded));
  // The expected state is the one already there, so there is no change to wait for; the pause
  // gives a wrong change time to appear.
  QTest::qWait(100);
  EXPECT_EQ(states->state(*broken), ShareState::error);
  for (const auto& request : heads()) {
    EXPECT_TRUE(request.path().startsWith(QStringLiteral("/p/"))) << request.path().toStdString();
    EXPECT_FALSE(request.headers.contains("authorization")) << request.path().toStdString();
  }
}

TEST_F(ShareManagerTest, RemovalMakesTheItemNotUploadedOnlyWhenItSucceeds) {
  const auto kept = screenshot(QStringLiteral("kept.png"), "kept bytes");
  const auto removed = screenshot(QStringLiteral("removed.png"), "removed bytes");
  for (const auto& item : {kept, removed}) {
    manager->share(item);
    ASSERT_TRUE(waitForState(*item, ShareState::uploaded));
  }
  service.failingDeletes << md5("kept bytes") + QStringLiteral(".png");
  std::vector<std::shared_ptr<Operation>> removals;
  for (const auto& item : {kept, removed}) {
    auto task = manager->deleteUploaded(item);
    ASSERT_TRUE(task);
    // deleteUploaded only makes the task. The delegate is set before the task is queued, or a
    // quick result could be missed.
    task->setDelegate(manager);
    manager->uploadQueue().operationQueue().addOperation(task);
    removals.push_back(task);
  }
  EXPECT_TRUE(waitForState(*removed, ShareState::notUploaded));
  EXPECT_FALSE(service.objects().contains(md5("removed bytes") + QStringLiteral(".png")));
  // Each removal's answer ends its task and tells the manager in one block
  // on the main thread.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // A failed removal leaves the state as it was, so the state can't show that it is over; the
    // finished tasks can.
    return std::all_of(removals.begin(), removals.end(), [](const auto& task) { return task->isFinished(); });
  }, 10000));
  EXPECT_EQ(states->state(*kept), ShareState::uploaded);
  // An item without a link has nothing to remove.
  EXPECT_FALSE(manager->deleteUploaded(std::make_shared<Screenshot>(QUrl::fromLocalFile(home.filePath(QStringLiteral("none.png"))))));
}

TEST_F(ShareManagerTest, AScreencastUploadsPageThumbnailAndVideoAndCopiesTheLinkItsSettingChooses) {
  // The thumbnail is already there, so no video needs decoding.
  struct Case {
    std::optional<int> urlLinkType;
    bool videoLink;
  };
  for (const Case& c : {Case{std::nullopt, false}, Case{1, true}}) {
    SCOPED_TRACE(c.urlLinkType ? "urlLinkType 1" : "no urlLinkType");
    // The setting stays in the defaults, so the case without it has to run first.
    if (c.urlLinkType) defaults->setInteger(QStringLiteral("urlLinkType"), *c.urlLinkType);
    const QString name = c.videoLink ? QStringLiteral("Cast B") : QStringLiteral("Cast A");
    // The name is part of the bytes, so the two videos have different digests and the first case's
    // objects can't satisfy the second.
    const QByteArray video = "mp4 bytes of " + name.toUtf8();
    QFile file(home.filePath(name + QStringLiteral(".mp4")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(video);
    file.close();
    QImage thumbnail(64, 36, QImage::Format_RGB32);
    thumbnail.fill(Qt::darkGreen);
    ASSERT_TRUE(thumbnail.save(home.filePath(name + QStringLiteral(".png"))));
    const auto item = std::make_shared<Screencast>(QUrl::fromLocalFile(file.fileName()));
    clipboard->links.clear();

    manager->share(item);
    ASSERT_TRUE(waitForState(*item, ShareState::uploaded)) << static_cast<int>(states->state(*item));
    ASSERT_TRUE(test::waitForPostedEvents());
    // The video's digest names all three objects: with .mp4 it is the video, with .png the
    // thumbnail, and with a leading v and .mp4 the page, which is HTML in spite of its ending.
    const QString h = md5(video);
    const auto objects = service.objects();
    EXPECT_EQ(objects.value(h + QStringLiteral(".mp4")), video);
    EXPECT_TRUE(objects.contains(h + QStringLiteral(".png")));
    EXPECT_TRUE(objects.value(QStringLiteral("v") + h + QStringLiteral(".mp4")).contains("<video"));
    // The page link has `/v` before the digest and the video link only `/`; setting 1 chooses the
    // video.
    const QString wanted = domain + (c.videoLink ? QStringLiteral("/") : QStringLiteral("/v")) + h + QStringLiteral(".mp4");
    EXPECT_EQ(clipboard->links, QList<QUrl>{QUrl(wanted)});
    EXPECT_TRUE(QFile::exists(home.filePath(name + QStringLiteral(".html")))) << "the page stays in the internal folder";
  }
}

// A recording's thumbnail is made on the helper's queue, and its completion
// may hold the share service last. The end must let go of the share service
// while the container still holds the helper, or the helper and its queue
// would end on that queue's own thread.
TEST_F(ShareManagerTest, TheProgramsEndLetsGoOfTheShareServiceBeforeTheHelperItsThumbnailsRunOn) {
  using namespace service_keys;
  // The fixture made its manager directly. Here the container must hold one, or there would be no
  // share service to release.
  container.registerFactory<ShareService>(shareService, [this] { return std::make_shared<ShareManager>(container); });
  ASSERT_TRUE(container.resolve<ShareService>(shareService));
  // The first recording's thumbnail asks for the helper.
  ASSERT_TRUE(container.resolve<ScreenCaptureHelperService>(screenCaptureHelperService));

  QStringList released;
  container.releaseInstances([&](const QString& key) { released << key; });
  // indexOf gives -1 for a missing key, which would let the comparison below pass without a share
  // service; both keys must therefore be present first.
  ASSERT_TRUE(released.contains(shareService));
  ASSERT_TRUE(released.contains(screenCaptureHelperService));
  EXPECT_LT(released.indexOf(shareService), released.indexOf(screenCaptureHelperService)) << released.join(u' ').toStdString();
}

}  // namespace
}  // namespace kelvo
