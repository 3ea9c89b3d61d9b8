// Captures whose names are bytes that are no UTF-8 (a stray 0xFF 0xFE, a lone
// continuation byte 0x80) beside one whose name is UTF-8: each is pictured,
// timed, measured, deleted, sorted and given a share state of its own, by the
// very file its name's bytes name.
#include "library/library_fixture.h"

#include "cloud/share_states_manager.h"
#include "core/capture_files.h"
#include "core/sort_capture_urls.h"
#include "core/temp_files_manager.h"
#include "library/thumbnails_creator.h"
#include "menubar/menu_bar_item_type_formatter.h"
#include "platform/files/native_path.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace kelvo::test {
namespace {

// An upper limit in milliseconds for qWaitFor, which returns as soon as its condition holds, so a
// generous value costs time only on failure.
constexpr int kWait = 20000;

struct Name {
  const char* label;
  QByteArray stem;
  // Other bytes that read as the same text (each stray byte is U+FFFD).
  QByteArray lookalike;
};

// 0xFF 0xFE and 0xFE 0xFF both decode to two U+FFFD, and caf with 0x80 or 0x81 to caf and one
// U+FFFD. Any key made from decoded text would therefore merge each pair. The UTF-8 name has no
// such twin, and its empty lookalike makes the tests skip that part.
const Name kNames[] = {
    {"UTF-8", "R\xc3\xa9sum\xc3\xa9", {}},
    {"0xFF 0xFE", "\xff\xfe", "\xfe\xff"},
    {"lone 0x80", "caf\x80", "caf\x81"},
};

// One solid colour means the centre pixel can be predicted whatever size the picture is scaled to.
QByteArray pngOf(QColor color, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Every channel may differ by up to 39, because the movie passes through lossy video encoding. For
// green, (10, 230, 5) passes with differences of 10, 25 and 5, while a channel off by 40 fails.
bool near(QColor actual, QColor expected) {
  return qAbs(actual.red() - expected.red()) < 40 && qAbs(actual.green() - expected.green()) < 40 &&
         qAbs(actual.blue() - expected.blue()) < 40;
}

// Works on the raw bytes, with no conversion to text on the way. lstat does not follow links, so a
// dangling link counts as existing.
bool exists(const QByteArray& path) {
  struct stat info {};
  return ::lstat(path.constData(), &info) == 0;
}

// QFile takes its name as text, so the file is opened by its bytes first and the descriptor is
// handed over; AutoCloseHandle makes QFile close it. The marker text keeps a failed read from
// passing for an empty file.
QByteArray readNative(const QByteArray& path) {
  QFile file;
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return "<unreadable>";
  return file.readAll();
}

// An environment variable set back to its value at the end of the scope.
class RestoredVariable {
 public:
  // Restoring in the destructor also covers a failing ASSERT, which leaves the test early. Only
  // the pointer to the name is kept, so the name has to outlive the object, as a string literal
  // does. wasSet_ separates a variable that was empty from one that was not set.
  explicit RestoredVariable(const char* name) : name_(name), value_(qgetenv(name)), wasSet_(qEnvironmentVariableIsSet(name)) {}
  ~RestoredVariable() {
    if (wasSet_) {
      qputenv(name_, value_);
    } else {
      qunsetenv(name_);
    }
  }

 private:
  const char* name_;
  QByteArray value_;
  bool wasSet_;
};

class CaptureNamesTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // writeNative uses plain open, which makes no parent folders, so the capture folder has to
    // exist before any test writes to it.
    ASSERT_TRUE(QDir().mkpath(captureFolder()));
  }
  // Names that are no text are beyond QTemporaryDir's removal.
  void TearDown() override { CaptureFiles::remove(QFile::encodeName(dir_.path())); }

  // A file of the capture folder named by bytes.
  QByteArray nativeCapture(const QByteArray& name) const { return QFile::encodeName(captureFolder()) + '/' + name; }
  // The URL is built from bytes by NativePath, because QUrl::fromLocalFile takes text, in which
  // the stray bytes would already be lost.
  QUrl nativeURL(const QByteArray& name) const { return NativePath::fileURL(nativeCapture(name)); }

  // O_EXCL turns a name used twice into a test failure instead of an overwrite. The checks are
  // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value; a URL
  // comes back even after a failure.
  QUrl writeNative(const QByteArray& name, const QByteArray& content) {
    const QByteArray path = nativeCapture(name);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // The path is printed as hex, since its bytes may not be readable text.
    EXPECT_GE(fd, 0) << path.toHex().toStdString();
    if (fd >= 0) {
      EXPECT_EQ(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
      ::close(fd);
    }
    return NativePath::fileURL(path);
  }

  // A green movie of one second (320 x 240), made once by the ffmpeg program.
  static QByteArray movie() {
    // The static initialiser runs once per process and also keeps a failure, as an empty array, so
    // each test that needs the movie asserts first that it is not empty. The bytes are read before
    // the temporary folder goes out of scope and is deleted.
    static QByteArray bytes = [] {
      QTemporaryDir dir;
      const QString output = dir.filePath(QStringLiteral("clip.mp4"));
      QProcess ffmpeg;
      ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
      ffmpeg.start(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=c=0x00ff00:s=320x240:r=10"), QStringLiteral("-t"), QStringLiteral("1"),
                    QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), output});
      // waitForFinished also returns false when the program can't be started, so a missing ffmpeg
      // and a failed run both end in an empty result.
      if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return QByteArray();
      QFile file(output);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
  }
};

TEST_F(CaptureNamesTest, StillsAndMoviesShowTheirOwnPictures) {
  ASSERT_FALSE(movie().isEmpty()) << "the ffmpeg program is needed to make a movie";
  ThumbnailsCreator creator;
  for (const Name& name : kNames) {
    SCOPED_TRACE(name.label);
    struct Kind {
      QUrl url;
      QColor color;
      QSize size;
    };
    // A box of 44 by 44 at scale 2.0 is 88 by 88 pixels, and the picture is fitted inside with its
    // proportions kept. 200 by 100 shrinks by 0.44 to 88 by 44, and 320 by 240 by 0.275 to 88 by
    // 66.
    for (const Kind& kind : {Kind{writeNative(name.stem + " shot.png", pngOf(Qt::red, {200, 100})), Qt::red, {88, 44}},
                             Kind{writeNative(name.stem + " clip.mp4", movie()), QColor(0, 255, 0), {88, 66}}}) {
      SCOPED_TRACE(kind.url.toString().toStdString());
      std::optional<ThumbnailImageResult> answer;
      creator.requestThumbnail(kind.url, QSizeF(44, 44), 2.0, [&](ThumbnailImageResult result) { answer = result; });
      // The answer comes through a callback, so the event loop has to run until it arrives.
      ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kWait));
      ASSERT_TRUE(answer->ok());
      // The file's picture at the pixel size, not the type's icon of 44 x 44.
      EXPECT_EQ(answer->image.size(), kind.size);
      const QColor centre = answer->image.pixelColor(answer->image.width() / 2, answer->image.height() / 2);
      EXPECT_TRUE(near(centre, kind.color)) << centre.name().toStdString();
    }
  }
}

TEST_F(CaptureNamesTest, AMoviesDurationIsRead) {
  ASSERT_FALSE(movie().isEmpty()) << "the ffmpeg program is needed to make a movie";
  const MenuBarItemTypeFormatter formatter;
  for (const Name& name : kNames) {
    SCOPED_TRACE(name.label);
    const QUrl url = writeNative(name.stem + " clip.mp4", movie());
    std::optional<QString> text;
    // The duration isn't known at the time of the call, so the direct answer is nullopt and the
    // text follows through the callback.
    EXPECT_EQ(formatter.itemDescription(url, [&](const QString& value) { text = value; }), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return text.has_value(); }, kWait));
    EXPECT_EQ(*text, QStringLiteral("00:01"));
  }
}

TEST_F(CaptureNamesTest, TheUploadSizeIsTheFilesOwn) {
  const TempFilesManager temp(path(QStringLiteral("share")));
  for (const Name& name : kNames) {
    SCOPED_TRACE(name.label);
    // Three outcomes have to stay apart: the size of a file with content, 0 for an empty file, and
    // nullopt for a name that was never written.
    EXPECT_EQ(temp.fileSize(writeNative(name.stem + " shot.png", QByteArray(1234, 'x'))), 1234);
    EXPECT_EQ(temp.fileSize(writeNative(name.stem + " empty.png", {})), 0);
    EXPECT_EQ(temp.fileSize(nativeURL(name.stem + " missing.png")), std::nullopt);
  }
}

// To the Trash (with the name's bytes in its record) or removed for good;
// a Trash that can't take it leaves the file in place and the alert names it.
TEST_F(CaptureNamesTest, DeleteMovesThatVeryFileAndSaysWhatFailed) {
  // Declared before the variable is changed, so that it records the value from before the test.
  const RestoredVariable restored("XDG_DATA_HOME");
  const QString dataHome = path(QStringLiteral("xdg-data"));
  ASSERT_TRUE(QDir().mkpath(dataHome));
  qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
  const QByteArray trash = QFile::encodeName(dataHome) + "/Trash";
  // The local variable hides the fixture's function of the same name even in its own initialiser,
  // so the call needs this->.
  auto store = this->store();

  for (const Name& name : kNames) {
    SCOPED_TRACE(name.label);
    const QByteArray trashed = name.stem + " trashed.png";
    const QByteArray removed = name.stem + " removed.png";
    writeNative(trashed, "to the trash");
    writeNative(removed, "for good");

    settings_->setTrashMenuBarItems(true);
    store->removeItems({nativeURL(trashed)});
    // The queue is drained before the setting changes below, so the result doesn't depend on
    // whether the store reads the setting on the call or while removing.
    store->queue().sync([] {});
    EXPECT_FALSE(exists(nativeCapture(trashed)));
    EXPECT_EQ(readNative(trash + "/files/" + trashed), "to the trash");
    const QByteArray record = readNative(trash + "/info/" + trashed + ".trashinfo");
    // The added 6 skips the newline and Path=, and the value runs to the next newline. Decoding it
    // gives bytes and not text, so a name recorded as %FF%FE has to come back as 0xFF 0xFE.
    const qsizetype start = record.indexOf("\nPath=") + 6;
    EXPECT_EQ(QByteArray::fromPercentEncoding(record.mid(start, record.indexOf('\n', start) - start)),
              nativeCapture(trashed))
        << record.toStdString();

    settings_->setTrashMenuBarItems(false);
    store->removeItems({nativeURL(removed)});
    store->queue().sync([] {});
    EXPECT_FALSE(exists(nativeCapture(removed)));
  }
  // Lets alerts waiting for the main thread arrive; without it, a count of zero could just mean
  // they had not been delivered yet.
  QCoreApplication::processEvents();
  EXPECT_EQ(alerts_->messages().size(), 0u) << "nothing failed";

  // Another Library folder, where a file stands in the Trash's place.
  const QString blockedHome = path(QStringLiteral("blocked-data"));
  writeFile(blockedHome + QStringLiteral("/Trash"), "no folder");
  qputenv("XDG_DATA_HOME", QFile::encodeName(blockedHome));
  settings_->setTrashMenuBarItems(true);
  QList<QUrl> kept;
  for (const Name& name : kNames) {
    // All three files go into a single call, which is what allows the test to ask for a single
    // alert.
    kept.append(writeNative(name.stem + " kept.png", "kept"));
  }
  // In a working folder of its own, which a Trash that can't be made must leave alone.
  const QString previousFolder = QDir::currentPath();
  // If the Trash path came out empty or relative, its folders and files would land in the current
  // folder. An empty folder set as current makes that visible.
  const QString workingFolder = path(QStringLiteral("working"));
  ASSERT_TRUE(QDir().mkpath(workingFolder) && QDir::setCurrent(workingFolder));
  store->removeItems(kept);
  store->queue().sync([] {});
  // The current folder belongs to the whole process, so it is set back before the checks, but only
  // after the sync, so that the removal ran while it was in force.
  QDir::setCurrent(previousFolder);
  EXPECT_EQ(entries(workingFolder), QStringList());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts_->messages().empty(); }, kWait));
  ASSERT_EQ(alerts_->messages().size(), 1u) << "one alert for them all";
  const QString alert = alerts_->messages().front();
  for (const Name& name : kNames) {
    SCOPED_TRACE(name.label);
    const QByteArray path = nativeCapture(name.stem + " kept.png");
    EXPECT_EQ(readNative(path), "kept");
    // The alert can only show the decoded name, in which stray bytes look alike. That the very
    // file stayed is therefore proved by the read through its bytes just above.
    EXPECT_TRUE(alert.contains(QStringLiteral("Can't delete \"%1\", which stays where it is.").arg(QFile::decodeName(path))))
        << alert.toStdString();
  }
}

TEST_F(CaptureNamesTest, SortKeysAreTheFilesOwn) {
  // Taken in UTC, so the number of seconds is the same in any time zone.
  const qint64 seconds = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC).toSecsSinceEpoch();
  QSet<QUrl> urls;
  CaptureSortKeyMap keys;
  for (const Name& name : kNames) {
    SCOPED_TRACE(name.label);
    const QByteArray small = name.stem + " small.png";
    const QByteArray large = name.stem + " large.png";
    writeNative(small, QByteArray(10, 'x'));
    writeNative(large, QByteArray(5000, 'x'));
    // The first entry is the access time and the second the modification time. Only the small
    // files are dated back; the large ones keep the present.
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, nativeCapture(small).constData(), times, 0), 0);

    const CaptureSortKeys read = readCaptureSortKeys(nativeURL(small));
    EXPECT_EQ(read.size, 10);
    // The key counts nanoseconds since the epoch, hence the factor of one thousand million.
    EXPECT_EQ(read.modified, seconds * 1'000'000'000);
    urls << nativeURL(small) << nativeURL(large);
    keys.insert(nativeURL(small), read);
    keys.insert(nativeURL(large), readCaptureSortKeys(nativeURL(large)));
  }
  // Largest first, then the oldest last: the small files go behind the large ones.
  for (const QList<QUrl>& sorted :
       {sortCaptureURLs(urls, ScreenCaptureSortOption::fileSize, false),
        sortCaptureURLs(urls, keys, SortSettingsStruct{ScreenCaptureSortOption::fileSize, false}),
        sortCaptureURLs(urls, ScreenCaptureSortOption::modificationDate, false)}) {
    // Three names with two files each make six. Fewer would mean that names which only look alike
    // had been merged.
    ASSERT_EQ(sorted.size(), 6);
    // The large files are also the newer ones, so sorting by size and by date gives the same two
    // groups. Only the group is checked, since files within one can tie.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sorted[i].toString().endsWith(QStringLiteral("large.png"))) << i;
    for (int i = 3; i < 6; ++i) EXPECT_TRUE(sorted[i].toString().endsWith(QStringLiteral("small.png"))) << i;
  }
}

// Names that read as the same text keep states of their own, stored and
// read back; a state stored under a UTF-8 path still belongs to its file.
TEST_F(CaptureNamesTest, EveryNameHasAShareStateOfItsOwn) {
  const QString statesFile = path(QStringLiteral("share/kelvo/share_states.json"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(statesFile).path()));
  const QString stored = QFile::decodeName(nativeCapture(kNames[0].stem + " stored.png"));
  // The file has to be in place before the first manager is made, so that its entry counts as one
  // left by an earlier run. The UTF-8 name is used because it can stand in JSON as it is.
  writeFile(statesFile, "[{\"id\":\"" + stored.toUtf8() + "\",\"state\":\"uploaded\"}]");

  // No file is written for these captures: a state hangs on the URL alone. Each call makes a new
  // object, so a state that is found again can't depend on the object's identity.
  const auto shot = [this](const QByteArray& name) -> ScreenCapturePtr {
    return std::make_shared<Screenshot>(nativeURL(name + " shot.png"));
  };
  {
    auto manager = std::make_shared<ShareStatesManager>(container_);
    EXPECT_EQ(manager->state(Screenshot(QUrl::fromLocalFile(stored))), ShareState::uploaded);
    for (const Name& name : kNames) {
      SCOPED_TRACE(name.label);
      manager->setState(shot(name.stem), ShareState::uploaded);
      if (!name.lookalike.isEmpty()) {
        // Set after the state of the first name, so a shared key would turn that one into error as
        // well. The progress below is tested in the same way.
        manager->setState(shot(name.lookalike), ShareState::error);
        EXPECT_EQ(manager->state(*shot(name.stem)), ShareState::uploaded);
        EXPECT_EQ(manager->state(*shot(name.lookalike)), ShareState::error);
        manager->setProgress(shot(name.lookalike), 10, 0.5);
        EXPECT_FALSE(manager->progress(*shot(name.stem)));
      }
    }
    // Saving goes on in the background, so the file is complete only after this wait, and the
    // second manager has to be made after it.
    manager->waitForSaves();
  }
  auto reloaded = std::make_shared<ShareStatesManager>(container_);
  EXPECT_EQ(reloaded->state(Screenshot(QUrl::fromLocalFile(stored))), ShareState::uploaded);
  for (const Name& name : kNames) {
    SCOPED_TRACE(name.label);
    EXPECT_EQ(reloaded->state(*shot(name.stem)), ShareState::uploaded);
    // The lookalike is still in error after the reload, so the progress set on it did not replace
    // its stored state.
    if (!name.lookalike.isEmpty()) EXPECT_EQ(reloaded->state(*shot(name.lookalike)), ShareState::error);
  }
  // A UTF-8 name is stored under its plain path, as before.
  EXPECT_TRUE(readFile(statesFile).contains(QFile::encodeName(QFile::decodeName(nativeCapture(kNames[0].stem + " shot.png")))));
}

}  // namespace
}  // namespace kelvo::test
