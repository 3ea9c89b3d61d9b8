/*
 * Tests the classes that locate, create, empty and measure the program's folders and files,
 * working inside temporary directories. The fixture puts one settings object into a container and
 * passes made-up pictures and library roots to the managers, so a test decides what exists on disk
 * before it calls them. Where logging is part of the contract, a capture object collects the lines
 * next to the returned result. The last test does without the fixture and resolves the services
 * through the program's own registration, steered by an environment variable.
 */
#include "app/service_catalogue.h"
#include "core/directories_manager.h"
#include "core/input_settings.h"
#include "core/local_files_manager.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/temp_files_manager.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Collects log lines while it is alive. The sink is set through a static call and cleared with
// nullptr on destruction, so keep one capture alive at a time: a second one ending early would
// leave the first without a sink.
class LogCapture {
 public:
  LogCapture() {
    // The lambda keeps a pointer to this object, so the capture has to outlive any logging it
    // should record. The mutex member already rules out copying or moving it.
    Log::setSink([this](LogLevel level, const QString& message) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, message.toStdString()});
    });
  }
  ~LogCapture() { Log::setSink(nullptr); }
  // Returns a filtered copy in order of arrival, so a caller can inspect it without holding the
  // lock.
  std::vector<std::string> errors() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& [level, line] : lines_) {
      if (level == LogLevel::error) result.push_back(line);
    }
    return result;
  }
  size_t count() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }

 private:
  // Mutable because the const readers have to lock it too.
  mutable std::mutex mutex_;
  std::vector<std::pair<LogLevel, std::string>> lines_;
};

// Creates missing parent folders and truncates an existing file. A failed assertion leaves just
// this helper, not the calling test. The file is closed on return, so its content is on disk when
// the caller looks.
void writeFile(const QString& path, const QByteArray& content = {}) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(content);
}

// Hidden entries are included to show what a deletion left behind, and the System flag makes
// broken links show up too. Sorting by name gives the fixed order that ElementsAre needs.
QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

class FileLocationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running with an unusable directory.
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(path(QStringLiteral("defaults.json")));
    settings_ = std::make_shared<Settings>(QStringLiteral("links.kelvo.test"), *defaults_, container_);
    // The factory returns the existing object instead of building one, so tests can compare
    // pointers to see where the settings came from.
    container_.registerFactory<SettingsService>(service_keys::settingsService, [this] { return settings_; });
    // These are plain strings; neither folder exists yet. That lets the tests tell creating a
    // folder from computing its path.
    roots_ = {path(QStringLiteral("home/Pictures")), path(QStringLiteral("home/.local/share"))};
  }

  QString path(const QString& relative) const { return dir_.filePath(relative); }

  // Members are destroyed in reverse order: settings and container go before the defaults they
  // were set up with, and the directory is removed last.
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  Container container_;
  std::shared_ptr<Settings> settings_;
  FileLocationRoots roots_;
};

// The parent "home" is missing as well, so the first call has to create two levels. The second
// call covers the folder that already exists.
TEST_F(FileLocationsTest, PicturesDirectoryIsCreatedWhenMissing) {
  const DirectoriesManager directories(container_, roots_);
  const DirectoryResult pictures = directories.picturesDirectory();
  ASSERT_TRUE(pictures.ok());
  EXPECT_EQ(pictures.path(), roots_.pictures);
  EXPECT_TRUE(QFileInfo(roots_.pictures).isDir());
  EXPECT_EQ(directories.picturesDirectory().path(), roots_.pictures) << "an existing folder is fine";
}

// A failed result must carry an error with a readable description and an empty path. In the third
// case the folder can't be made because its parent is a regular file.
TEST_F(FileLocationsTest, PicturesDirectoryFailures) {
  writeFile(path(QStringLiteral("plain-file")));
  const std::vector<std::pair<const char*, QString>> cases = {
      {"no pictures folder known", QString()},
      {"a file in the way", path(QStringLiteral("plain-file"))},
      {"a file among the parents", path(QStringLiteral("plain-file/Pictures"))},
  };
  for (const auto& [name, pictures] : cases) {
    SCOPED_TRACE(name);
    const DirectoriesManager directories(container_, {pictures, roots_.library});
    const DirectoryResult result = directories.picturesDirectory();
    EXPECT_FALSE(result.ok());
    // Fatal, because the next check dereferences the error.
    ASSERT_TRUE(result.error());
    EXPECT_FALSE(result.error()->localizedDescription().isEmpty());
    EXPECT_TRUE(result.path().isEmpty());
  }
}

// The result is the library root plus "/kelvo", and nothing is created, not even the root; a
// caller that wants to write there has to make the folder. An empty root gives a failure instead
// of the path "/kelvo".
TEST_F(FileLocationsTest, AppDirectoryIsOnlyComputed) {
  const DirectoriesManager directories(container_, roots_);
  const DirectoryResult app = directories.appDirectory();
  ASSERT_TRUE(app.ok());
  EXPECT_EQ(app.path(), roots_.library + QStringLiteral("/kelvo"));
  EXPECT_FALSE(QFileInfo::exists(app.path()));
  EXPECT_FALSE(QFileInfo::exists(roots_.library));

  EXPECT_FALSE(DirectoriesManager(container_, {roots_.pictures, QString()}).appDirectory().ok());
}

TEST_F(FileLocationsTest, SettingsComeFromTheContainer) {
  const DirectoriesManager directories(container_, roots_);
  EXPECT_EQ(directories.settingsService(), settings_);
  EXPECT_TRUE(container_.isResolved(service_keys::settingsService));
}

// Visible entries go, folders with their contents; names starting with a dot stay, and so does
// what lies inside a hidden folder.
TEST_F(FileLocationsTest, DeleteFilesRemovesVisibleEntriesOnly) {
  const QString folder = path(QStringLiteral("pasteboard"));
  const QString outside = path(QStringLiteral("outside"));
  writeFile(folder + QStringLiteral("/Screen Shot.png"), "png");
  writeFile(folder + QStringLiteral("/notes.txt"));
  writeFile(folder + QStringLiteral("/nested/deeper/file.bin"), "x");
  writeFile(folder + QStringLiteral("/.keep"));
  writeFile(folder + QStringLiteral("/.hidden/inside.txt"));
  writeFile(outside + QStringLiteral("/precious.txt"), "keep me");
  // Points to a real folder with a file in it: a recursive delete that followed the link would
  // destroy precious.txt.
  ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link-to-outside")));
  // The target doesn't exist, so an existence check that follows links would take this entry for
  // missing and leave it behind.
  ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), folder + QStringLiteral("/broken-link")));

  LogCapture log;
  const DirectoriesManager directories(container_, roots_);
  EXPECT_TRUE(directories.deleteFiles(folder));
  EXPECT_THAT(entries(folder), ElementsAre(QStringLiteral(".hidden"), QStringLiteral(".keep")));
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/.hidden/inside.txt")));
  EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious.txt"))) << "links go, not their targets";
  EXPECT_THAT(log.errors(), IsEmpty());

  EXPECT_TRUE(directories.deleteFiles(folder)) << "nothing visible left";
  QDir().mkpath(path(QStringLiteral("empty")));
  EXPECT_TRUE(directories.deleteFiles(path(QStringLiteral("empty"))));
}

// A missing path and a regular file both return false and log exactly one error.
TEST_F(FileLocationsTest, DeleteFilesOnSomethingThatIsNoFolderLogsAndFails) {
  writeFile(path(QStringLiteral("a-file")));
  const DirectoriesManager directories(container_, roots_);
  for (const QString& target : {path(QStringLiteral("missing")), path(QStringLiteral("a-file"))}) {
    SCOPED_TRACE(target.toStdString());
    // Created anew in each round, so a line logged for the first target can't satisfy the check
    // for the second.
    LogCapture log;
    EXPECT_FALSE(directories.deleteFiles(target));
    EXPECT_THAT(log.errors(), ElementsAre(::testing::StartsWith("Failed to delete files in directory. Error: ")));
  }
  EXPECT_TRUE(QFileInfo(path(QStringLiteral("a-file"))).isFile());
}

// The order is a.txt, b-locked, c.txt. The first is gone, the second fails and the third isn't
// attempted, so a failed call can leave the folder partly emptied.
TEST_F(FileLocationsTest, DeleteFilesStopsAtTheFirstFailure) {
  const QString folder = path(QStringLiteral("folder"));
  writeFile(folder + QStringLiteral("/a.txt"));
  writeFile(folder + QStringLiteral("/b-locked/inner.txt"));
  writeFile(folder + QStringLiteral("/c.txt"));
  QStringList attempts;
  // The injected remover refuses one name and passes the rest to the real function. This forces
  // the failure without relying on file permissions, which wouldn't stop a root user. Its error
  // text must reach the log.
  const DirectoriesManager directories(container_, roots_, [&attempts](const QString& item, QString* error) {
    attempts.append(QFileInfo(item).fileName());
    if (item.endsWith(QLatin1String("b-locked"))) {
      *error = QStringLiteral("Operation not permitted");
      return false;
    }
    return removeItemAt(item, error);
  });

  LogCapture log;
  EXPECT_FALSE(directories.deleteFiles(folder));
  EXPECT_THAT(attempts, ElementsAre(QStringLiteral("a.txt"), QStringLiteral("b-locked")));
  EXPECT_THAT(entries(folder), ElementsAre(QStringLiteral("b-locked"), QStringLiteral("c.txt")));
  EXPECT_THAT(log.errors(), ElementsAre("Failed to delete files in directory. Error: Operation not permitted"));
}

TEST_F(FileLocationsTest, TempFolderIsCreatedWithItsParents) {
  const TempFilesManager temp(roots_.library);
  EXPECT_EQ(temp.kelvoTempDirectory, QStringLiteral("KelvoTemp"));
  EXPECT_EQ(temp.tempDirectoryURL(), roots_.library + QStringLiteral("/KelvoTemp"));
  EXPECT_TRUE(QFileInfo(temp.tempDirectoryURL()).isDir());
  writeFile(temp.tempDirectoryURL() + QStringLiteral("/left.png"));
  // A second manager on the same root must reuse the folder and keep what is in it.
  const TempFilesManager again(roots_.library);
  EXPECT_THAT(entries(again.tempDirectoryURL()), ElementsAre(QStringLiteral("left.png")));
}

// The constructor accepts whatever already exists at that path, so tempDirectoryURL() can name
// something that isn't a folder.
TEST_F(FileLocationsTest, APlainFileNamedKelvoTempIsLeftAlone) {
  writeFile(roots_.library + QStringLiteral("/KelvoTemp"), "not a folder");
  const TempFilesManager temp(roots_.library);
  EXPECT_TRUE(QFileInfo(temp.tempDirectoryURL()).isFile());
}

TEST_F(FileLocationsTest, TempFolderThatCannotBeCreatedStopsTheProgram) {
  writeFile(path(QStringLiteral("library-file")));
  // EXPECT_DEATH runs the constructor in a child process, so its termination doesn't end the test
  // run, and matches the pattern against stderr.
  EXPECT_DEATH(TempFilesManager(path(QStringLiteral("library-file"))),
               "Can't create temporary folder URL. Error: = ");
}

TEST_F(FileLocationsTest, NewTempFileNames) {
  const TempFilesManager temp(roots_.library);
  // Upper case and no braces, whereas QUuid's default text is lower case with braces.
  const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
  struct Case {
    QString extension;
    QString suffix;
  };
  // An empty extension still leaves the dot. For "png" the name has 40 characters and chopping 4
  // leaves the 36 of the UUID; for the empty one, 37 minus 1.
  for (const Case& test : {Case{QStringLiteral("png"), QStringLiteral(".png")},
                           Case{QStringLiteral("mp4"), QStringLiteral(".mp4")},
                           Case{QString(), QStringLiteral(".")}}) {
    SCOPED_TRACE(test.extension.toStdString());
    const QString url = temp.newTempFileURL(test.extension);
    const QFileInfo info(url);
    EXPECT_EQ(info.path(), temp.tempDirectoryURL());
    ASSERT_TRUE(info.fileName().endsWith(test.suffix));
    const QString stem = info.fileName().chopped(test.suffix.size());
    EXPECT_TRUE(uuid.match(stem).hasMatch()) << stem.toStdString();
    // Only a name is handed out; creating the file is up to the caller.
    EXPECT_FALSE(QFileInfo::exists(url));
  }
  QSet<QString> names;
  // The set drops duplicates, so a size of 100 means no name came twice.
  for (int i = 0; i < 100; ++i) names.insert(temp.newTempFileURL(QStringLiteral("png")));
  EXPECT_EQ(names.size(), 100);
}

// Zero means an existing empty file, while nullopt stands for a missing file or a folder; callers
// mustn't treat the two alike.
TEST_F(FileLocationsTest, FileSize) {
  const TempFilesManager temp(roots_.library);
  writeFile(path(QStringLiteral("empty.bin")));
  writeFile(path(QStringLiteral("five.bin")), "12345");
  EXPECT_EQ(temp.fileSize(QUrl::fromLocalFile(path(QStringLiteral("missing.bin")))), std::nullopt);
  EXPECT_EQ(temp.fileSize(QUrl::fromLocalFile(path(QStringLiteral("empty.bin")))), 0);
  EXPECT_EQ(temp.fileSize(QUrl::fromLocalFile(path(QStringLiteral("five.bin")))), 5);
  EXPECT_EQ(temp.fileSize(QUrl::fromLocalFile(temp.tempDirectoryURL())), std::nullopt);
}

// Removes a file, a folder with its contents, or a link without its target. A path already removed
// and an empty path return false.
TEST_F(FileLocationsTest, RemoveFile) {
  const LocalFilesManager files;
  writeFile(path(QStringLiteral("states.json")), "{");
  writeFile(path(QStringLiteral("folder/inner.txt")));
  writeFile(path(QStringLiteral("target.txt")), "stay");
  ASSERT_TRUE(QFile::link(path(QStringLiteral("target.txt")), path(QStringLiteral("link.txt"))));

  LogCapture log;
  EXPECT_TRUE(files.removeFile(path(QStringLiteral("states.json"))));
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("states.json"))));
  EXPECT_TRUE(files.removeFile(path(QStringLiteral("folder"))));
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("folder"))));
  EXPECT_TRUE(files.removeFile(path(QStringLiteral("link.txt"))));
  EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("target.txt"))));
  EXPECT_FALSE(files.removeFile(path(QStringLiteral("states.json"))));
  EXPECT_FALSE(files.removeFile(QString()));
  // Counts lines of any level and covers the two failing calls too, unlike deleteFiles, which logs
  // its failures.
  EXPECT_EQ(log.count(), 0u) << "removal logs nothing";
}

// The catalogue's own factories, with the XDG folders in a temporary home.
TEST(FileLocationsCatalogueTest, FactoriesUseTheXdgFolders) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QByteArray savedData = qgetenv("XDG_DATA_HOME");
  // Kept apart from the value because qgetenv returns an empty array for an unset variable as well
  // as for an empty one.
  const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("share"))));

  Container container;
  registerServices(container, {QStringLiteral("https://api.kelvo.test/"), QStringLiteral("links.kelvo.test")});
  const auto settings = container.resolve<SettingsService>(service_keys::settingsService);
  EXPECT_EQ(settings->domain(), QStringLiteral("links.kelvo.test"));
  // Resolving twice must give the same object, as the services share their settings.
  EXPECT_EQ(settings, container.resolve<SettingsService>(service_keys::settingsService));
  const auto directories = container.resolve<DirectoriesService>(service_keys::directoriesService);
  EXPECT_EQ(directories->settingsService(), settings);
  EXPECT_EQ(directories->appDirectory().path(), home.filePath(QStringLiteral("share/kelvo")));
  // Registering and resolving the other services must not build this one; it is created on its
  // first request below.
  EXPECT_FALSE(container.isResolved(service_keys::inputSettingsService));
  const auto temp = container.resolve<TempFilesService>(service_keys::tempFilesService);
  EXPECT_EQ(temp->tempDirectoryURL(), home.filePath(QStringLiteral("share/KelvoTemp")));
  EXPECT_TRUE(QFileInfo(temp->tempDirectoryURL()).isDir());
  EXPECT_NE(container.resolve<LocalFilesService>(service_keys::localFilesService), nullptr);
  const auto input = container.resolve<InputSettingsService>(service_keys::inputSettingsService);
  EXPECT_EQ(input->analytics(), nullptr);

  // The one fatal assertion comes before the variable is changed, so failed expectations still
  // reach this restore and later tests see the old environment.
  if (hadData) {
    qputenv("XDG_DATA_HOME", savedData);
  } else {
    qunsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace kelvo
