/*
 * Checks how the share states of captures are kept in share_states.json, and what becomes of that
 * file when it is missing, unreadable or only partly understood. A test makes a manager from a
 * container that supplies the folder the test chose and an alert presenter that records its
 * messages. Changes go in through setState and setProgress and are checked through the getters,
 * the delegate and the file. Saving runs behind the caller, so after a change the file is read
 * only once waitForSaves has returned or the manager is gone. A second manager on the same folder
 * plays the next start of the program.
 */
#include "cloud/share_states_manager.h"
#include "core/alerts_presenter.h"
#include "core/directories_manager.h"
#include "core/service_keys.h"
#include "core/share_service_error.h"
#include "platform/container/container.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace kelvo {
namespace {

// An empty path plays the case where no folder can be found: both directory calls then return a
// failure. The folder is fixed at construction, so another one needs another instance.
class FolderStandIn final : public DirectoriesService {
 public:
  explicit FolderStandIn(QString folder) : folder_(std::move(folder)) {}
  DirectoryResult picturesDirectory() const override { return appDirectory(); }
  DirectoryResult appDirectory() const override {
    return folder_.isEmpty() ? DirectoryResult::failure(QStringLiteral("no home")) : DirectoryResult::success(folder_);
  }
  bool deleteFiles(const QString&) const override { return false; }
  std::shared_ptr<SettingsService> settingsService() const override { return nullptr; }

 private:
  QString folder_;
};

// Messages can be added on one thread while the test polls on another, hence the lock. taken()
// returns a copy and, despite its name, removes nothing, so a later call sees the earlier messages
// too.
class Alerts final : public AlertsPresenterService {
 public:
  void presentError(const QString& message) override {
    std::lock_guard lock(mutex);
    messages.push_back(message);
  }
  // Goes through presentError without locking first: std::mutex isn't recursive, and a second lock
  // on the same thread would not work.
  void present(const LocalizedError& error) override { presentError(error.localizedDescription()); }
  std::vector<QString> taken() {
    std::lock_guard lock(mutex);
    return messages;
  }
  std::mutex mutex;
  std::vector<QString> messages;
};

// Has no lock, which is right only while the manager calls it on the thread that makes the change.
// The test relies on that and reads both lists straight after the calls, without waiting.
class Delegate final : public ShareStatesServiceDelegate {
 public:
  void shareStateDidChange(const ScreenCapturePtr& item, ShareState state) override {
    states.emplace_back(item->fileURL().toLocalFile(), state);
  }
  void progressDidChange(const ScreenCapturePtr& item, qint64 fileSize, double progress) override {
    progresses.push_back({item->fileURL().toLocalFile(), {fileSize, progress}});
  }
  std::vector<std::pair<QString, ShareState>> states;
  std::vector<std::pair<QString, ProgressModel>> progresses;
};

class ShareStatesManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    folder = home.path();
    // The lambda reads `folder` when it runs, not when it is registered. useFolder therefore
    // counts for managers made after it, not for one that already exists.
    container.registerFactory<DirectoriesService>(service_keys::directoriesService,
                                                  [this] { return std::make_shared<FolderStandIn>(folder); });
    // Hands out the one shared presenter, so the test can see the messages of whichever manager it
    // makes.
    container.registerFactory<AlertsPresenterService>(service_keys::alertsPresenterService,
                                                      [this] { return alerts; });
  }
  // Each manager resolves the folder anew: the container makes a new one.
  void useFolder(const QString& path) { folder = path; }
  QString filePath() const { return home.filePath(QStringLiteral("share_states.json")); }
  // Opening for writing empties the file first, and leaving the function closes it, so a manager
  // made afterwards reads exactly `content`. The assertion leaves only this helper, not the test
  // that called it.
  void writeStates(const QByteArray& content) {
    QFile file(filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  // The marker keeps a missing file apart from an empty one, which would both read as no bytes.
  QByteArray readStates() const {
    QFile file(filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
  }
  std::shared_ptr<ShareStatesManager> make() { return std::make_shared<ShareStatesManager>(container); }
  // The file need not exist. States are found by path, so two items made separately for the same
  // path share one state.
  static ScreenCapturePtr item(const QString& path) {
    return std::make_shared<Screenshot>(QUrl::fromLocalFile(path));
  }

  QTemporaryDir home;
  QString folder;
  Container container;
  std::shared_ptr<Alerts> alerts = std::make_shared<Alerts>();
};

TEST_F(ShareStatesManagerTest, StatesAreSavedAsACompactArrayOfIdAndStateAndProgressIsNeverStored) {
  auto manager = make();
  EXPECT_EQ(readStates(), QByteArray("[]"));  // a missing file is made at once

  const auto shot = item(QStringLiteral("/pictures/Kelvo/a b.png"));
  const auto other = item(QStringLiteral("/pictures/Kelvo/c.gif"));
  EXPECT_EQ(manager->state(*shot), ShareState::unknown);
  EXPECT_FALSE(manager->progress(*shot));

  manager->setState(shot, ShareState::uploading);
  manager->setProgress(shot, 1000, 0.25);
  manager->setProgress(other, 10, 0.5);  // no state: still recorded
  EXPECT_EQ(manager->progress(*shot), (ProgressModel{1000, 0.25}));
  EXPECT_EQ(manager->progress(*other), (ProgressModel{10, 0.5}));
  manager->setState(other, ShareState::error);
  manager->setState(other, ShareState::uploaded);  // the later state wins
  manager->waitForSaves();

  const QJsonDocument document = QJsonDocument::fromJson(readStates());
  ASSERT_TRUE(document.isArray());
  EXPECT_FALSE(readStates().contains('\n')) << "compact";
  // Looks for a space after a key's colon, not for any space, because the path "a b.png" rightly
  // contains one.
  EXPECT_FALSE(readStates().contains("\": ")) << "compact";
  EXPECT_FALSE(readStates().contains("progress"));
  // Collected by id, so the check doesn't depend on the order of the entries in the array.
  QHash<QString, QString> saved;
  for (const QJsonValue& value : document.array()) {
    // QJsonObject::keys() is sorted, so this holds only if an entry has exactly these two members.
    EXPECT_EQ(value.toObject().keys(), (QStringList{QStringLiteral("id"), QStringLiteral("state")}));
    saved.insert(value[QStringLiteral("id")].toString(), value[QStringLiteral("state")].toString());
  }
  EXPECT_EQ(saved, (QHash<QString, QString>{{QStringLiteral("/pictures/Kelvo/a b.png"), QStringLiteral("uploading")},
                                            {QStringLiteral("/pictures/Kelvo/c.gif"), QStringLiteral("uploaded")}}));
  // `uploading` keeps the progress, any other state drops it.
  EXPECT_TRUE(manager->progress(*shot));
  EXPECT_FALSE(manager->progress(*other));
}

TEST_F(ShareStatesManagerTest, DelegateIsToldOfEveryChangeAndAnErrorShowsOneAlert) {
  auto manager = make();
  auto delegate = std::make_shared<Delegate>();
  manager->setDelegate(delegate);
  const auto shot = item(QStringLiteral("/x/shot.png"));
  // The item has no state yet, but the delegate must still hear of the progress.
  manager->setProgress(shot, 300, 0.5);
  manager->setState(shot, ShareState::error,
                    makeError<ShareServiceError>(ShareServiceError::Kind::cantGetUploadFileSize));
  // Cancelling brings no error with it, so it must reach the delegate without adding an alert.
  manager->setState(shot, ShareState::cancelled);
  ASSERT_EQ(delegate->states.size(), 2u);
  EXPECT_EQ(delegate->states[0], std::make_pair(QStringLiteral("/x/shot.png"), ShareState::error));
  EXPECT_EQ(delegate->states[1].second, ShareState::cancelled);
  ASSERT_EQ(delegate->progresses.size(), 1u);
  EXPECT_EQ(delegate->progresses[0].second, (ProgressModel{300, 0.5}));

  // The alert may come after setState has returned, so the test runs the event loop until one
  // shows. The further 50 ms give an unwanted second alert time to appear before the list is
  // compared.
  QTest::qWaitFor([&] { return !alerts->taken().empty(); }, 5000);
  QTest::qWait(50);
  EXPECT_EQ(alerts->taken(), std::vector<QString>{QStringLiteral("Cant Get Upload File Size")});
}

TEST_F(ShareStatesManagerTest, LoadingTurnsUnfinishedUploadsIntoErrorsAndSkipsBadEntries) {
  // Of the nine entries four load: the two unfinished uploads as errors, c.png and f.png as
  // written. The unknown state, the missing state, the missing id, the numeric id and the bare
  // text are each skipped without spoiling their neighbours.
  const QByteArray content =
      R"([{"id":"/a.png","state":"uploading"},{"id":"/b.png","state":"preparingForUploading"},)"
      R"({"id":"/c.png","state":"uploaded"},{"id":"/d.png","state":"nonsense"},{"id":"/e.png"},)"
      R"({"state":"uploaded"},{"id":7,"state":"uploaded"},"text",{"id":"/f.png","state":"notUploaded"}])";
  writeStates(content);
  auto manager = make();
  struct Case {
    const char* path;
    ShareState expected;
  };
  for (const Case& c : std::vector<Case>{{"/a.png", ShareState::error},
                                         {"/b.png", ShareState::error},
                                         {"/c.png", ShareState::uploaded},
                                         {"/d.png", ShareState::unknown},
                                         {"/e.png", ShareState::unknown},
                                         {"/f.png", ShareState::notUploaded}}) {
    EXPECT_EQ(manager->state(*item(QString::fromLatin1(c.path))), c.expected) << c.path;
  }
  // Not rewritten until the next change; no file was moved aside.
  EXPECT_TRUE(readStates().contains("\"uploading\""));
  EXPECT_FALSE(QFile::exists(filePath() + QStringLiteral(".bad")));
  // The first change after loading triggers the save, and with it the copy of the old file.
  manager->setState(item(QStringLiteral("/g.png")), ShareState::cancelled);
  manager->waitForSaves();
  // The save left the skipped entries out: they are in the copy made before it.
  QFile bad(filePath() + QStringLiteral(".bad"));
  ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
  EXPECT_EQ(bad.readAll(), content);
  // Reads what the first manager saved, as the next start of the program would.
  const auto reloaded = make();
  EXPECT_EQ(reloaded->state(*item(QStringLiteral("/a.png"))), ShareState::error);
  EXPECT_EQ(reloaded->state(*item(QStringLiteral("/g.png"))), ShareState::cancelled);
  EXPECT_FALSE(reloaded->progress(*item(QStringLiteral("/a.png"))));
}

TEST_F(ShareStatesManagerTest, AFileThatIsNoArrayIsMovedAsideAndTheProgramStartsWithNoStates) {
  // In turn: an empty file, text that isn't JSON, an object instead of an array, an array without
  // its closing bracket, and bytes that aren't UTF-8.
  for (const QByteArray& content : {QByteArray(""), QByteArray("not json"), QByteArray("{\"id\":\"/a\"}"),
                                    QByteArray("[{\"id\":\"/a.png\",\"state\":\"uploaded\"}"), QByteArray("\xff\xfe")}) {
    // Frees the name for this round. With the last round's copy still there, the next one would be
    // kept as ".bad-2".
    QFile::remove(filePath() + QStringLiteral(".bad"));
    writeStates(content);
    auto manager = make();
    // The fourth content holds a complete entry for this path, but nothing is taken from an array
    // that is cut short.
    EXPECT_EQ(manager->state(*item(QStringLiteral("/a.png"))), ShareState::unknown) << content.toStdString();
    // The file is replaced at once here, whereas a file with only some bad entries stays as it is
    // until the next save.
    EXPECT_EQ(readStates(), QByteArray("[]")) << content.toStdString();
    QFile bad(filePath() + QStringLiteral(".bad"));
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly)) << content.toStdString();
    EXPECT_EQ(bad.readAll(), content);
  }
}

// What the program can't read is not in its next save: the file as it was
// is kept once, before that save, beside the new one.
TEST_F(ShareStatesManagerTest, EntriesThatCantBeReadSurviveTheNextSaveInTheKeptCopy) {
  // Two things would be lost in a save: the entry with the unknown state "archived", and the
  // member "sharedAt" of an entry that is otherwise understood. The cases below try them together
  // and apart.
  const QByteArray original = R"([{"id":"/home/u/Pictures/Kelvo/older.png","state":"archived"},)"
                              R"({"id":"/c.png","state":"uploaded","sharedAt":"2026-12-01"},)"
                              R"({"id":"/d.png","state":"notUploaded"}])";
  struct Case {
    const char* name;
    QByteArray content;
    bool kept;
  };
  const Case cases[] = {
      {"an unknown state and a member of its own", original, true},
      {"an unknown state", R"([{"id":"/home/u/Pictures/Kelvo/older.png","state":"archived"},)"
                           R"({"id":"/c.png","state":"uploaded"},"text"])", true},
      {"a member of its own", R"([{"id":"/c.png","state":"uploaded","sharedAt":"2026-12-01"}])", true},
      {"every entry understood", R"([{"id":"/c.png","state":"uploaded"}])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the copy from the round before would be counted in the listings below.
    for (const QString& name : QDir(home.path()).entryList(QDir::Files)) QFile::remove(home.filePath(name));
    writeStates(c.content);
    auto manager = make();
    // A member the manager doesn't know is no reason to drop the entry: its state still loads, and
    // the copy keeps the rest.
    EXPECT_EQ(manager->state(*item(QStringLiteral("/c.png"))), ShareState::uploaded);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList{QStringLiteral("share_states.json")})
        << "nothing is copied before a save";
    manager->setState(item(QStringLiteral("/new.png")), ShareState::uploaded);
    // A second change, so that a copy made at every save would show up as an extra file in the
    // listing.
    manager->setState(item(QStringLiteral("/new.png")), ShareState::notUploaded);
    manager->waitForSaves();
    EXPECT_TRUE(readStates().contains("\"/new.png\""));
    QStringList expected{QStringLiteral("share_states.json")};
    if (c.kept) expected << QStringLiteral("share_states.json.bad");
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files, QDir::Name), expected) << "one copy, before the first save";
    if (c.kept) {
      QFile bad(filePath() + QStringLiteral(".bad"));
      ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
      EXPECT_EQ(bad.readAll(), c.content);
    }
  }
}

// Each file the program couldn't read is kept: a second one does not take
// the place of the first.
TEST_F(ShareStatesManagerTest, EveryUnreadableFileIsKeptUnderANameOfItsOwn) {
  writeStates("not json, the first");
  // The result isn't kept, so the manager is made and destroyed within this statement: one start
  // and end of the program.
  make();
  writeStates("[{\"id\":\"/a.png\",\"state\":\"uploaded\"}");
  make();
  EXPECT_EQ(readStates(), QByteArray("[]"));
  // ".bad" is taken when the second file is moved aside, so that one gets ".bad-2".
  for (const auto& [name, content] : {std::pair{".bad", QByteArray("not json, the first")},
                                      std::pair{".bad-2", QByteArray("[{\"id\":\"/a.png\",\"state\":\"uploaded\"}")}}) {
    QFile bad(filePath() + QString::fromLatin1(name));
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly)) << name;
    EXPECT_EQ(bad.readAll(), content) << name;
  }
}

TEST_F(ShareStatesManagerTest, WithoutAnInternalFolderStatesLiveInMemoryOnly) {
  useFolder(QString());
  auto manager = make();
  const auto shot = item(QStringLiteral("/a.png"));
  manager->setState(shot, ShareState::uploaded);
  manager->waitForSaves();
  EXPECT_EQ(manager->state(*shot), ShareState::uploaded);
  EXPECT_FALSE(manager->statesFilePath());
  EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList());
}

TEST_F(ShareStatesManagerTest, AFailedSaveKeepsTheStatesAndTheNextChangeTriesAgain) {
  // This local name hides the fixture's member, which useFolder sets.
  const QString folder = home.filePath(QStringLiteral("later"));
  useFolder(folder);
  auto manager = make();  // the folder is missing: nothing can be written
  const auto shot = item(QStringLiteral("/a.png"));
  manager->setState(shot, ShareState::uploaded);
  manager->waitForSaves();
  EXPECT_EQ(manager->state(*shot), ShareState::uploaded);
  ASSERT_TRUE(QDir().mkpath(folder));
  // A change to another item, yet a.png has to be in the file as well: a save writes all the
  // states, not just the latest change, and so makes up for the one that failed.
  manager->setState(item(QStringLiteral("/b.png")), ShareState::error);
  manager->waitForSaves();
  QFile file(QDir(folder).filePath(QStringLiteral("share_states.json")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray saved = file.readAll();
  EXPECT_TRUE(saved.contains("\"/a.png\"")) << saved.toStdString();
  EXPECT_TRUE(saved.contains("\"/b.png\"")) << saved.toStdString();
}

TEST_F(ShareStatesManagerTest, ASaveStillQueuedAtTheEndIsWritten) {
  auto manager = make();
  for (int i = 0; i < 50; ++i) manager->setState(item(QStringLiteral("/%1.png").arg(i)), ShareState::uploaded);
  // Drops the only reference, so the destructor has to finish the queued saves before it returns:
  // the file is read right after. The entry 49.png comes from the last change and would be missing
  // if the last save were dropped.
  manager.reset();
  EXPECT_TRUE(readStates().contains("\"/49.png\""));
}

}  // namespace
}  // namespace kelvo
