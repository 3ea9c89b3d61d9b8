/*
 * Follows the share menu from its entries to their effects: which ones a list of files gets, what
 * choosing one does, and how they stand beside the desktop's own. The manager finds its services
 * in a container of fakes, so a chosen entry leaves its traces in the clipboard, upload,
 * notification and alert records. A subscription collects the type of each local action the
 * manager reports, and an action that failed must not appear there. The capture actions in between
 * are real and answer links later, so tests wait for a report or an alert before they read the
 * rest.
 */
#include "menubar/sharing_service_handler.h"

#include "core/user_notifications_service.h"
#include "menubar/menubar_fakes.h"
#include "menubar/screen_capture_actions.h"
#include "support/english_texts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

namespace kelvo::test {
namespace {

class RecordingNotifications final : public UserNotificationsService {
 public:
  void send(NotificationType type, ScreenCapturePtr item) override { sent.append({type, item}); }
  QList<QPair<NotificationType, ScreenCapturePtr>> sent;
};

// Passes questions about entries on to the real manager and counts choices among the desktop's
// entries. A test can thus tell the two kinds apart: own entries show up in executed_, the others
// here.
class CountingDelegate final : public SharingServiceHandlerDelegate {
 public:
  explicit CountingDelegate(std::shared_ptr<MenuBarSharingServiceManager> inner) : inner_(std::move(inner)) {}
  QList<KelvoSharingService> sharingServices(const QList<QUrl>& items) override { return inner_->sharingServices(items); }
  void didChooseSystemService() override { ++systemChoices; }
  int systemChoices = 0;

 private:
  std::shared_ptr<MenuBarSharingServiceManager> inner_;
};

class ShareMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    folder_ = home_.filePath(QStringLiteral("Kelvo"));
    QDir().mkpath(folder_);
    store_ = std::make_shared<FakeCaptureStore>(folder_, states_);
    using namespace service_keys;
    container_.registerFactory<ScreenCaptureStoreService>(screenCaptureStoreService, [this] { return store_; });
    container_.registerFactory<ShareStatesService>(shareStatesService, [this] { return states_; });
    container_.registerFactory<ShareService>(shareService, [this] { return share_; });
    container_.registerFactory<PasteboardHelperService>(pasteboardHelperService, [this] { return pasteboard_; });
    container_.registerFactory<ShareURLHelperService>(shareURLHelperService,
                                                      [] { return std::make_shared<FakeShareURLHelper>(); });
    container_.registerFactory<UserNotificationsService>(userNotificationsService, [this] { return notifications_; });
    container_.registerFactory<AlertsPresenterService>(alertsPresenterService, [this] { return alerts_; });
    // Real actions, so an entry takes the true path for links and clipboard. Each run of the
    // factory builds new ones, but they all write to the one launch record.
    container_.registerFactory<ScreenCaptureActionsService>(screenCaptureActionsService, [this] {
      return std::make_shared<ScreenCaptureActions>(container_, DesktopActions(launches_.launcher()));
    });
    manager_ = std::make_shared<MenuBarSharingServiceManager>(container_);
    watch_ = manager_->localShareActionExecuted.eraseToAnyPublisher().sink(
        [this](const LocalServiceAction& action) { executed_.append(action.type); });
  }

  // Only writes the file. Its URL is not added to the store, so the entries are tried on plain
  // URLs.
  QUrl file(const QString& name, const QByteArray& content = "data") {
    writeFile(folder_ + QLatin1Char('/') + name, content);
    return QUrl::fromLocalFile(folder_ + QLatin1Char('/') + name);
  }
  QStringList titles(const QList<QUrl>& items) {
    QStringList result;
    for (const auto& service : manager_->sharingServices(items)) result.append(service.title);
    return result;
  }
  // Asks for the entries afresh and runs each one of the wanted type. If there is none nothing
  // happens and nothing fails, so a test has to check for an effect.
  void choose(const QList<QUrl>& items, KelvoSharingServiceType type) {
    for (const auto& service : manager_->sharingServices(items)) {
      if (service.type == type) service.handler();
    }
  }

  EnglishTexts texts_;
  QTemporaryDir home_;
  QString folder_;
  Container container_;
  std::shared_ptr<FakeShareStatesService> states_ = std::make_shared<FakeShareStatesService>();
  std::shared_ptr<FakeCaptureStore> store_;
  std::shared_ptr<FakeShareService> share_ = std::make_shared<FakeShareService>();
  std::shared_ptr<RecordingPasteboard> pasteboard_ = std::make_shared<RecordingPasteboard>();
  std::shared_ptr<RecordingNotifications> notifications_ = std::make_shared<RecordingNotifications>();
  std::shared_ptr<RecordingAlertsPresenter> alerts_ = std::make_shared<RecordingAlertsPresenter>();
  LaunchRecord launches_;
  std::shared_ptr<MenuBarSharingServiceManager> manager_;
  QList<KelvoSharingServiceType> executed_;
  // Declared after executed_, which its callback appends to, so it is gone before that list is.
  Cancellable watch_;
};

// Among these cases Copy Text comes only for a single file with a lower-case png ending: a.jpg,
// a.PNG and a pair of pictures go without it. An empty list gets no entries at all.
TEST_F(ShareMenuTest, OwnEntriesByKind) {
  const QString link = QStringLiteral("Copy Link");
  const QString clipboard = QStringLiteral("Copy to Clipboard (C)");
  EXPECT_TRUE(titles({}).isEmpty());
  EXPECT_EQ(titles({file("a.png")}), (QStringList{link, clipboard, QStringLiteral("Copy Text")}));
  EXPECT_EQ(titles({file("a.jpg")}), (QStringList{link, clipboard}));
  EXPECT_EQ(titles({file("a.PNG")}), (QStringList{link, clipboard}));
  EXPECT_EQ(titles({file("a.png"), file("b.png")}), (QStringList{link, clipboard}));
}

TEST_F(ShareMenuTest, CopyLinkUploadsOnlyTheFirstWhenItIsNotThere) {
  const QUrl first = file("a.png", "one");
  const QUrl second = file("b.gif", "two");
  // The links hash the files off the main thread; the rest follows them.
  choose({first, second}, KelvoSharingServiceType::copyLink);
  // The checks below don't wait again, so the links must be on the clipboard and the upload handed
  // over before the action is reported.
  ASSERT_TRUE(QTest::qWaitFor([&] { return executed_.size() == 1; }, 5000));
  ASSERT_TRUE(pasteboard_->links.has_value());
  EXPECT_EQ(pasteboard_->links->size(), 2);
  // Two links but one upload. No notice is sent yet, as the first file is not marked as uploaded.
  ASSERT_EQ(share_->shared().size(), 1u);
  EXPECT_EQ(share_->shared()[0]->fileURL(), first);
  EXPECT_TRUE(notifications_->sent.isEmpty());

  // From here the other path is taken: the file counts as uploaded, so choosing the entry sends a
  // share notice and the number of uploads stays at 1.
  states_->setStoredState(first, ShareState::uploaded);
  choose({first}, KelvoSharingServiceType::copyLink);
  ASSERT_TRUE(QTest::qWaitFor([&] { return executed_.size() == 2; }, 5000));
  EXPECT_EQ(share_->shared().size(), 1u) << "nothing uploaded again";
  ASSERT_EQ(notifications_->sent.size(), 1);
  EXPECT_EQ(notifications_->sent[0].first.kind(), NotificationType::Case::share);
  EXPECT_EQ(notifications_->sent[0].second, nullptr);
  EXPECT_EQ(executed_, (QList<KelvoSharingServiceType>{KelvoSharingServiceType::copyLink, KelvoSharingServiceType::copyLink}));

  // No link can be made of a file that is gone: an alert, nothing else.
  choose({QUrl::fromLocalFile(folder_ + QStringLiteral("/gone.png"))}, KelvoSharingServiceType::copyLink);
  QTRY_COMPARE_WITH_TIMEOUT(alerts_->messages().size(), size_t(1), 2000);
  EXPECT_EQ(alerts_->messages()[0], QStringLiteral("The URL to share can't be obtained. Please restart the app and try again"));
  // Still the two reports from before: a failed copy is not reported, which is why the alert was
  // awaited instead.
  EXPECT_EQ(executed_.size(), 2);
  EXPECT_EQ(share_->shared().size(), 1u);
}

TEST_F(ShareMenuTest, ClipboardAndTextEntries) {
  const QUrl first = file("a.png");
  const QUrl second = file("b.mp4");
  choose({first, second}, KelvoSharingServiceType::copyToClipboard);
  // One inner list per copy, so both files went together and in the order chosen.
  EXPECT_EQ(pasteboard_->files, (QList<QList<QUrl>>{{first, second}}));
  ASSERT_EQ(notifications_->sent.size(), 1);
  // One notice serves both files. With a picture first and a movie second it is made with
  // "Screenshot".
  EXPECT_EQ(notifications_->sent[0].first, NotificationType::paste(QStringLiteral("Screenshot")));

  // The name earns the file its Copy Text entry although the bytes are no picture, so the failure
  // comes only when the entry is run.
  const QUrl broken = file("broken.png", "not an image");
  choose({broken}, KelvoSharingServiceType::copyText);
  QTRY_COMPARE_WITH_TIMEOUT(alerts_->messages().size(), size_t(1), 2000);
  // Only the end of the message is pinned down, a space and the local path; the wording before it
  // is left open.
  EXPECT_TRUE(alerts_->messages()[0].endsWith(QLatin1Char(' ') + broken.toLocalFile()));
  EXPECT_EQ(executed_, QList<KelvoSharingServiceType>{KelvoSharingServiceType::copyToClipboard});
}

TEST_F(ShareMenuTest, MenuListsOwnEntriesThenTheDesktopsAndNeverRunsAScript) {
  auto delegate = std::make_shared<CountingDelegate>(manager_);
  DesktopActions desktop(launches_.launcher());
  SharingServiceHandler handler(desktop);
  handler.delegate = delegate;
  const QUrl script = file("run.png", "#!/bin/sh\ntouch pwned\n");
  // The menu belongs to the caller. Being declared after the handler, it is also destroyed before
  // it.
  std::unique_ptr<QMenu> menu(handler.makeMenu({script}));
  QStringList entries;
  // Separators count as actions and are written as "-". Index 3 is therefore the border, with own
  // entries at 0 to 2 and the desktop's at 4 to 6.
  for (const QAction* action : menu->actions()) entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(entries, (QStringList{"Copy Link", "Copy to Clipboard (C)", "Copy Text", "-", "Open with Default Application",
                                  "Show in Folder", "E-mail…"}));
  menu->actions().at(4)->trigger();
  QTRY_COMPARE_WITH_TIMEOUT(launches_.opened.size(), 1, 5000);
  EXPECT_EQ(launches_.opened.first(), QUrl::fromLocalFile(folder_)) << "revealed, not opened";
  menu->actions().at(6)->trigger();
  // Read without a wait, so the mail command has to be started within trigger(), unlike the
  // opening above.
  ASSERT_EQ(launches_.started.size(), 1);
  EXPECT_EQ(launches_.started.first(), (QStringList{"xdg-email", "--attach", script.toLocalFile()}));
  // One for opening and one for the mail. Neither is a local action, so executed_ stays empty.
  EXPECT_EQ(delegate->systemChoices, 2);
  EXPECT_TRUE(executed_.isEmpty());
}

}  // namespace
}  // namespace kelvo::test
