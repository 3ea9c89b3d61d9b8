#include "core/capture_files.h"
#include "library/copy_restored_files_manager.h"
#include "library/screen_captures_manager.h"

#include "library/library_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kelvo {
namespace {

using test::LibraryTest;
using test::LogCapture;
using test::entries;
using test::readFile;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class CopyRestoredFilesManagerTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    container_.registerFactory<CopyRestoredFilesService>(service_keys::copyRestoredFilesService, [this] {
      return std::make_shared<CopyRestoredFilesManager>(std::make_shared<ScreenCapturesManager>(container_),
                                                        container_);
    });
  }

  std::shared_ptr<CopyRestoredFilesService> restorer() {
    return container_.resolve<CopyRestoredFilesService>(service_keys::copyRestoredFilesService);
  }
  QString video(const QString& name) const { return QDir(videosFolder()).filePath(name); }
};

TEST_F(CopyRestoredFilesManagerTest, MovesRecordingsOfAnyCaseUnderFreeNamesAndLeavesTheRest) {
  auto restore = restorer();  // creates the store and with it the folders
  writeFile(capture(QStringLiteral("clip.mp4")), "already there");
  for (const char* name : {"clip.mp4", "Clip.MOV", "take.Mp4", "clip.mkv", "clip.mp4.part", "notes.txt"}) {
    writeFile(video(QString::fromUtf8(name)), name);
  }
  CaptureFiles::stampModificationDate(video(QStringLiteral("Clip.MOV")), QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
  const QDateTime before = QDateTime::currentDateTime().addSecs(-2);

  restore->restoreFiles();

  EXPECT_THAT(entries(videosFolder()),
              ElementsAre(QStringLiteral("clip.mkv"), QStringLiteral("clip.mp4.part"), QStringLiteral("notes.txt")));
  EXPECT_EQ(readFile(capture(QStringLiteral("clip.mp4"))), "already there");
  EXPECT_EQ(readFile(capture(QStringLiteral("clip_(1).mp4"))), "clip.mp4");
  EXPECT_EQ(readFile(capture(QStringLiteral("Clip.MOV"))), "Clip.MOV");
  EXPECT_EQ(readFile(capture(QStringLiteral("take.Mp4"))), "take.Mp4");
  EXPECT_GE(QFileInfo(capture(QStringLiteral("Clip.MOV"))).lastModified(), before);
}

TEST_F(CopyRestoredFilesManagerTest, EmptyOrMissingVideosFolderMovesNothing) {
  auto restore = restorer();
  ASSERT_TRUE(QFileInfo(videosFolder()).isDir());
  {
    LogCapture log;
    restore->restoreFiles();
    EXPECT_THAT(log.lines(LogLevel::error), IsEmpty());
  }
  ASSERT_TRUE(QDir(videosFolder()).removeRecursively());
  LogCapture log;
  restore->restoreFiles();
  EXPECT_TRUE(log.hasError(QStringLiteral("Failed to enumerate directory to restore videos. Error: ")));
  EXPECT_THAT(entries(captureFolder()), IsEmpty());
}

TEST_F(CopyRestoredFilesManagerTest, ScreencastCopiedToTheStoreIsSharedOnlyWithAUser) {
  auto store = this->store();
  ScreenCapturesManager manager(container_);
  EXPECT_EQ(manager.store(), container_.resolve<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService));
  const QString source = path(QStringLiteral("out/Screen Cast.mp4"));
  writeFile(source);

  manager.copyScreencastToStore(QUrl::fromLocalFile(source));
  EXPECT_TRUE(QFile::exists(capture(QStringLiteral("Screen Cast.mp4"))));
  EXPECT_TRUE(shareService_->shared().empty());

  userStore_->email = QStringLiteral("someone@example.com");
  manager.copyScreencastToStore(QUrl::fromLocalFile(source));
  ASSERT_EQ(shareService_->shared().size(), 1u);
  EXPECT_EQ(shareService_->shared()[0]->fileURL(), captureURL(QStringLiteral("Screen Cast_(1).mp4")));
  EXPECT_EQ(shareService_->shared()[0]->typeName(), QStringLiteral("Screencast"));
  ASSERT_EQ(shareStates_->setStates().size(), 1u);
  EXPECT_EQ(shareStates_->setStates()[0].second, ShareState::preparingForUploading);

  LogCapture log;
  manager.copyScreencastToStore(QUrl::fromLocalFile(path(QStringLiteral("out/none.mp4"))));
  EXPECT_TRUE(log.hasError(QStringLiteral("Can't copy screencast to store: ")));
  EXPECT_EQ(shareService_->shared().size(), 1u);
}

}  // namespace
}  // namespace kelvo
