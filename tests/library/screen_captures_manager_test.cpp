// Saving a finished recording: into the capture library, then uploaded for a
// signed-in user, or put on the clipboard with a "saved" notification.
#include "library/screen_captures_manager.h"

#include "core/pasteboard_helper.h"
#include "core/user_notifications_service.h"
#include "library/library_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kelvo {
namespace {

using test::LibraryTest;
using test::LogCapture;
using test::entries;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps accepted URLs in order and can be told to refuse. copyFile and copyText fail without
// recording anything, so a save that went through them would leave copied empty and fail the
// signed-out test.
class FakePasteboard final : public PasteboardHelperService {
 public:
  bool copyFile(const QUrl&) override { return false; }
  bool copyURLs(const QList<QUrl>& urls) override {
    // A refusal returns before the append, so copied holds accepted URLs only.
    if (refuse) return false;
    copied.append(urls);
    return true;
  }
  bool copyText(const QString&) override { return false; }
  bool refuse = false;
  QList<QUrl> copied;
};

class FakeNotifications final : public UserNotificationsService {
 public:
  void send(NotificationType type, ScreenCapturePtr item) override {
    // A null item is recorded with an empty QUrl, so the send still counts towards the size of
    // sent.
    sent.append({type.kind(), item ? item->fileURL() : QUrl()});
  }
  QList<std::pair<NotificationType::Case, QUrl>> sent;
};

class ScreenCapturesManagerTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Both factories hand out the fixture's own shared objects, so the tests can inspect what the
    // manager did with them. They read the members through this at resolve time, which ties them
    // to the life of the fixture.
    container_.registerFactory<PasteboardHelperService>(service_keys::pasteboardHelperService,
                                                        [this] { return pasteboard_; });
    container_.registerFactory<UserNotificationsService>(service_keys::userNotificationsService,
                                                         [this] { return notifications_; });
    store();
    writeFile(movie_);
  }

  const QString movie_ = path(QStringLiteral("share/kelvo/videos/Screen Cast 2024-01-05 at 3.04.05 PM.mp4"));
  // Has the same file name as movie_: saving changes the folder and keeps the name.
  const QUrl saved_ = captureURL(QStringLiteral("Screen Cast 2024-01-05 at 3.04.05 PM.mp4"));
  std::shared_ptr<FakePasteboard> pasteboard_ = std::make_shared<FakePasteboard>();
  std::shared_ptr<FakeNotifications> notifications_ = std::make_shared<FakeNotifications>();
};

TEST_F(ScreenCapturesManagerTest, SignedInTheSavedRecordingIsUploadedAndNotCopied) {
  userStore_->email = QStringLiteral("someone@example.com");
  ScreenCapturesManager(container_).saveScreencast(QUrl::fromLocalFile(movie_));

  // The recording is moved, not copied, so the source must be gone afterwards.
  EXPECT_FALSE(QFile::exists(movie_));
  EXPECT_TRUE(QFile::exists(saved_.toLocalFile()));
  ASSERT_EQ(shareService_->shared().size(), 1u);
  EXPECT_EQ(shareService_->shared()[0]->fileURL(), saved_);
  EXPECT_EQ(shareService_->shared()[0]->typeName(), QStringLiteral("Screencast"));
  ASSERT_EQ(shareStates_->setStates().size(), 1u);
  // The state is keyed by the URL inside the library, not by the path the recording came from.
  EXPECT_EQ(shareStates_->setStates()[0], std::make_pair(saved_, ShareState::preparingForUploading));
  EXPECT_THAT(pasteboard_->copied, IsEmpty());
  EXPECT_THAT(notifications_->sent, IsEmpty());
}

TEST_F(ScreenCapturesManagerTest, SignedOutTheSavedRecordingGoesOnTheClipboardWithANotification) {
  // No email is set here, and that alone selects the clipboard path instead of the upload.
  ScreenCapturesManager(container_).saveScreencast(QUrl::fromLocalFile(movie_));

  EXPECT_TRUE(QFile::exists(saved_.toLocalFile()));
  EXPECT_THAT(pasteboard_->copied, ElementsAre(saved_));
  EXPECT_THAT(notifications_->sent, ElementsAre(std::make_pair(NotificationType::Case::savedScreencast, saved_)));
  EXPECT_TRUE(shareService_->shared().empty());
  EXPECT_TRUE(shareStates_->setStates().empty());

  // A clipboard that refuses the file: no notification.
  writeFile(movie_);
  // The first save moved the movie away, so it has been written again. The count below stays at 1,
  // which is the notification from the first save; a second one would make it 2.
  pasteboard_->refuse = true;
  ScreenCapturesManager(container_).saveScreencast(QUrl::fromLocalFile(movie_));
  EXPECT_EQ(notifications_->sent.size(), 1);
}

TEST_F(ScreenCapturesManagerTest, AMovieThatCannotBeMovedLeavesNothingBehind) {
  userStore_->email = QStringLiteral("someone@example.com");
  LogCapture log;
  // This path was never written, so the move has no source. The user is signed in, which means an
  // upload started in spite of the failure would show up in shared().
  ScreenCapturesManager(container_).saveScreencast(QUrl::fromLocalFile(path(QStringLiteral("share/kelvo/videos/gone.mp4"))));
  EXPECT_TRUE(log.hasError(QStringLiteral("Can't save screencast: ")));
  // Not even a partial or empty file may stay in the library folder.
  EXPECT_THAT(entries(captureFolder()), IsEmpty());
  EXPECT_TRUE(QFile::exists(movie_));
  EXPECT_TRUE(shareService_->shared().empty());
  EXPECT_THAT(pasteboard_->copied, IsEmpty());
  EXPECT_THAT(notifications_->sent, IsEmpty());
}

}  // namespace
}  // namespace kelvo
