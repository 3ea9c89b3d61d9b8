/*
 * Checks how left-over recordings in the videos folder are restored: a movie that opens goes to
 * the capture folder under a free name, one that does not open goes to the Unplayable subfolder,
 * and one held through OpenRecordings stays where it is. The movies are real ones made with
 * MovieWriter; a test calls restoreFiles() and then polls the folders, as the moves end some time
 * after the call. The restoring service sits in the same container as the services of LibraryTest,
 * so both see one temporary home. The last test leaves restoring aside and follows a screencast
 * through ScreenCapturesManager into the store and on to sharing.
 */
#include "core/capture_files.h"
#include "core/open_recordings.h"
#include "library/copy_restored_files_manager.h"
#include "library/screen_captures_manager.h"
#include "platform/media/movie_check.h"
#include "platform/media/movie_writer.h"

#include "library/library_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QHash>
#include <QImage>
#include <QTest>

namespace kelvo {
namespace {

using test::LibraryTest;
using test::LogCapture;
using test::entries;
using test::readFile;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A small movie of `frames` frames at `path`; its bytes.
QByteArray writeMovie(const QString& path, int frames = 6) {
  MovieWriterSettings settings;
  settings.path = path;
  settings.width = 32;
  settings.height = 24;
  QString error;
  std::unique_ptr<MovieWriter> writer = MovieWriter::create(settings, &error);
  EXPECT_NE(writer, nullptr) << error.toStdString();
  // ASSERT_NE cannot be used in a function that returns a value, and EXPECT_NE goes on after a
  // failure, so this return keeps a null writer from being used below.
  if (!writer) return {};
  writer->startSession(0);
  QImage frame(32, 24, QImage::Format_RGB32);
  for (int i = 0; i < frames; ++i) {
    // The hue moves 40 degrees a frame, so neighbouring frames differ: 0, 40, up to 200 for six
    // frames. The modulo matters from frame 9 on, where 360 would leave the 0 to 359 that fromHsv
    // takes.
    frame.fill(QColor::fromHsv(i * 40 % 360, 255, 255));
    // The wait runs the event loop until the writer takes another frame, for at most five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return writer->isReadyForMoreMediaData(); }, 5000));
    writer->appendVideo(frame, i * 33'333);
  }
  // An empty string means success. The bytes are read only afterwards, since the movie is complete
  // only once it is finished.
  EXPECT_EQ(writer->finish(), QString());
  return readFile(path);
}

class CopyRestoredFilesManagerTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Both managers get the fixture's container, so they meet the store, folders and settings that
    // LibraryTest::SetUp() registers.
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
  // Takes the name before the pass runs, so the restored clip.mp4 has to move on to clip_(1).mp4.
  writeFile(capture(QStringLiteral("clip.mp4")), "already there");
  QHash<QString, QByteArray> movies;
  for (const char* name : {"clip.mp4", "Clip.MOV", "take.Mp4"}) {
    movies[QString::fromUtf8(name)] = writeMovie(video(QString::fromUtf8(name)));
  }
  // Near misses: another movie suffix, a movie suffix that is not the last one, and plain text.
  // Each file holds its own name as content.
  for (const char* name : {"clip.mkv", "clip.mp4.part", "notes.txt"}) writeFile(video(QString::fromUtf8(name)), name);
  // An old date on the source shows that restoring renews the modification date instead of
  // carrying it over.
  CaptureFiles::stampModificationDate(video(QStringLiteral("Clip.MOV")), QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
  // Two seconds of slack let a file time pass that is stored more coarsely than the clock.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-2);

  restore->restoreFiles();

  // Lists are compared in order, so these names stand sorted as entries() returns them.
  const QStringList rest{QStringLiteral("clip.mkv"), QStringLiteral("clip.mp4.part"), QStringLiteral("notes.txt")};
  ASSERT_TRUE(QTest::qWaitFor([&] { return entries(videosFolder()) == rest; }, 10000))
      << entries(videosFolder()).join(u',').toStdString();
  EXPECT_EQ(readFile(capture(QStringLiteral("clip.mp4"))), "already there");
  EXPECT_EQ(readFile(capture(QStringLiteral("clip_(1).mp4"))), movies[QStringLiteral("clip.mp4")]);
  EXPECT_EQ(readFile(capture(QStringLiteral("Clip.MOV"))), movies[QStringLiteral("Clip.MOV")]);
  EXPECT_EQ(readFile(capture(QStringLiteral("take.Mp4"))), movies[QStringLiteral("take.Mp4")]);
  // The source was stamped 2001, so only a date set by the restore passes.
  EXPECT_GE(QFileInfo(capture(QStringLiteral("Clip.MOV"))).lastModified(), before);
}

TEST_F(CopyRestoredFilesManagerTest, ARecordingThatDoesNotOpenIsKeptAsideUnlistedAndLogged) {
  auto restore = restorer();
  const QByteArray good = writeMovie(video(QStringLiteral("good.mp4")));
  // A movie's header without a single frame, as a recording killed at once
  // leaves it; an empty file; bytes that are no movie.
  QByteArray headerOnly;
  {
    MovieWriterSettings settings;
    settings.path = path(QStringLiteral("header.mp4"));
    settings.width = 32;
    settings.height = 24;
    QString error;
    std::unique_ptr<MovieWriter> writer = MovieWriter::create(settings, &error);
    ASSERT_NE(writer, nullptr) << error.toStdString();
    writer.reset();  // closed before any frame
    headerOnly = readFile(settings.path);
    // An empty result would turn this into the same case as empty.mp4 below.
    ASSERT_FALSE(headerOnly.isEmpty());
  }
  struct Broken {
    const char* name;
    QByteArray bytes;
  };
  // The upper-case suffix of the last one shows that judging a file, like moving it, disregards
  // the case of the suffix.
  const Broken broken[] = {{"header only.mp4", headerOnly}, {"empty.mp4", {}}, {"notes.MOV", "not a movie"}};
  for (const Broken& item : broken) writeFile(video(QString::fromUtf8(item.name)), item.bytes);
  // One of them was put aside before: the new one gets a free name.
  const QString aside = QDir(videosFolder()).filePath(QStringLiteral("Unplayable"));
  writeFile(QDir(aside).filePath(QStringLiteral("empty.mp4")), "earlier");

  LogCapture log;
  restore->restoreFiles();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(capture(QStringLiteral("good.mp4"))); }, 10000));
  EXPECT_EQ(readFile(capture(QStringLiteral("good.mp4"))), good);
  // Checked without another wait: when the good movie has arrived, the broken ones must already be
  // out of the videos folder.
  EXPECT_THAT(entries(videosFolder()), ElementsAre(QStringLiteral("Unplayable")));
  EXPECT_THAT(entries(captureFolder()), ElementsAre(QStringLiteral("good.mp4"))) << "nothing broken is listed";
  EXPECT_EQ(readFile(QDir(aside).filePath(QStringLiteral("header only.mp4"))), headerOnly);
  EXPECT_EQ(readFile(QDir(aside).filePath(QStringLiteral("empty.mp4"))), "earlier");
  // readFile() also gives empty bytes for a missing file; that this one exists is shown by the
  // listing of the folder further down.
  EXPECT_EQ(readFile(QDir(aside).filePath(QStringLiteral("empty_(1).mp4"))), QByteArray());
  EXPECT_EQ(readFile(QDir(aside).filePath(QStringLiteral("notes.MOV"))), "not a movie");
  for (const Broken& item : broken) {
    // The log names the path where the recording was found, not the one it was put aside under.
    const QString line = QStringLiteral("The recording %1 does not open as a movie").arg(video(QString::fromUtf8(item.name)));
    EXPECT_TRUE(log.hasError(line)) << item.name;
  }

  // The next launch leaves what was put aside alone.
  restore->restoreFiles();
  // Nothing is expected to change, so there is no condition to wait for, only a fixed time in
  // which a wrong move could show.
  QTest::qWait(500);
  EXPECT_THAT(entries(aside), ElementsAre(QStringLiteral("empty.mp4"), QStringLiteral("empty_(1).mp4"),
                                          QStringLiteral("header only.mp4"), QStringLiteral("notes.MOV")));
  EXPECT_THAT(entries(captureFolder()), ElementsAre(QStringLiteral("good.mp4")));
}

// A recording started while left-overs are restored writes into the same
// folder: half-written, it neither opens as a movie nor is complete, and a
// restore pass must leave it where its recorder writes it.
TEST_F(CopyRestoredFilesManagerTest, ARecordingBeingWrittenIsLeftAloneByARestorePass) {
  auto restore = restorer();
  const QByteArray leftOver = writeMovie(video(QStringLiteral("left over.mp4")));
  struct Writing {
    const char* name;
    int frames;  // appended so far; none: the header only
  };
  const Writing writing[] = {{"Screen Cast just started.mp4", 0}, {"Screen Cast under way.mp4", 4}};
  std::vector<std::unique_ptr<MovieWriter>> writers;
  // Holds, writers and the entries of writing share one index. A hold has to last as long as its
  // file is being written.
  std::vector<OpenRecordings::Hold> holds;
  for (const Writing& item : writing) {
    const QString file = video(QString::fromUtf8(item.name));
    // Held before the writer creates the file, so at no moment does the file exist without its
    // hold.
    holds.push_back(OpenRecordings::shared().hold(file));
    MovieWriterSettings settings;
    settings.path = file;
    settings.width = 32;
    settings.height = 24;
    QString error;
    writers.push_back(MovieWriter::create(settings, &error));
    ASSERT_NE(writers.back(), nullptr) << error.toStdString();
    writers.back()->startSession(0);
    QImage frame(32, 24, QImage::Format_RGB32);
    for (int i = 0; i < item.frames; ++i) {
      // No modulo is needed here: with at most four frames the hue ends at 120.
      frame.fill(QColor::fromHsv(i * 40, 255, 255));
      ASSERT_TRUE(QTest::qWaitFor([&] { return writers.back()->isReadyForMoreMediaData(); }, 5000));
      writers.back()->appendVideo(frame, i * 33'333);
    }
  }

  restore->restoreFiles();
  // The left-over is judged after or before the others; once it is in the
  // library the pass has seen every file.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(capture(QStringLiteral("left over.mp4"))); }, 10000));
  EXPECT_EQ(readFile(capture(QStringLiteral("left over.mp4"))), leftOver);
  // Both names are still there and no Unplayable folder has appeared, so the files were neither
  // moved nor put aside.
  EXPECT_THAT(entries(videosFolder()),
              ElementsAre(QStringLiteral("Screen Cast just started.mp4"), QStringLiteral("Screen Cast under way.mp4")));
  EXPECT_THAT(entries(captureFolder()), ElementsAre(QStringLiteral("left over.mp4")));

  // Their recorders finish them where they were, complete.
  for (size_t index = 0; index < writers.size(); ++index) {
    const QString file = video(QString::fromUtf8(writing[index].name));
    QImage frame(32, 24, QImage::Format_RGB32);
    frame.fill(Qt::white);
    ASSERT_TRUE(QTest::qWaitFor([&] { return writers[index]->isReadyForMoreMediaData(); }, 5000));
    // 333330 lies after the last frame appended above, at most 3 * 33333 = 99999, so the frame
    // times keep rising.
    writers[index]->appendVideo(frame, 10 * 33'333);
    EXPECT_EQ(writers[index]->finish(), QString());
    // Released only after finish(), when the file is a complete movie that a later pass may take.
    holds[index].release();
    QString why;
    EXPECT_TRUE(isPlayableMovie(file, &why)) << writing[index].name << ": " << why.toStdString();
  }
}

TEST_F(CopyRestoredFilesManagerTest, EmptyOrMissingVideosFolderMovesNothing) {
  auto restore = restorer();
  ASSERT_TRUE(QFileInfo(videosFolder()).isDir());
  {
    // This capture ends with the block, because the log's sink is replaced by each new capture and
    // cleared when one ends.
    LogCapture log;
    restore->restoreFiles();
    QTest::qWait(300);
    EXPECT_THAT(log.lines(LogLevel::error), IsEmpty());
  }
  // An empty folder passes without an error, a missing one is reported; the two must not be
  // confused.
  ASSERT_TRUE(QDir(videosFolder()).removeRecursively());
  LogCapture log;
  restore->restoreFiles();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return log.hasError(QStringLiteral("Failed to enumerate directory to restore videos. Error: ")); }, 5000));
  EXPECT_THAT(entries(captureFolder()), IsEmpty());
}

TEST_F(CopyRestoredFilesManagerTest, ScreencastCopiedToTheStoreIsSharedOnlyWithAUser) {
  auto store = this->store();
  ScreenCapturesManager manager(container_);
  // Manager and container have to give the very same store object, not two over one folder.
  EXPECT_EQ(manager.store(), container_.resolve<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService));
  const QString source = path(QStringLiteral("out/Screen Cast.mp4"));
  // The content is no movie; copying into the store is expected to go through all the same.
  writeFile(source);

  manager.copyScreencastToStore(QUrl::fromLocalFile(source));
  // No wait is needed: the copy is in place when the call returns.
  EXPECT_TRUE(QFile::exists(capture(QStringLiteral("Screen Cast.mp4"))));
  EXPECT_TRUE(shareService_->shared().empty());

  userStore_->email = QStringLiteral("someone@example.com");
  // The source is still there, so the first call copied it rather than moved it. The second copy
  // finds the name taken and becomes Screen Cast_(1).mp4.
  manager.copyScreencastToStore(QUrl::fromLocalFile(source));
  ASSERT_EQ(shareService_->shared().size(), 1u);
  EXPECT_EQ(shareService_->shared()[0]->fileURL(), captureURL(QStringLiteral("Screen Cast_(1).mp4")));
  EXPECT_EQ(shareService_->shared()[0]->typeName(), QStringLiteral("Screencast"));
  // One state for two copies: the one made without a user set none.
  ASSERT_EQ(shareStates_->setStates().size(), 1u);
  EXPECT_EQ(shareStates_->setStates()[0].second, ShareState::preparingForUploading);

  LogCapture log;
  manager.copyScreencastToStore(QUrl::fromLocalFile(path(QStringLiteral("out/none.mp4"))));
  EXPECT_TRUE(log.hasError(QStringLiteral("Can't copy screencast to store: ")));
  // The failed copy is logged and not shared, so the count stays at one.
  EXPECT_EQ(shareService_->shared().size(), 1u);
}

}  // namespace
}  // namespace kelvo
