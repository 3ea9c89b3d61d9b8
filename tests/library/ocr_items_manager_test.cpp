/*
 * Checks the text index from its JSON form up to the manager that fills it. The lower tests call
 * OCRStorage directly for encoding, unreadable entries and the copies set aside. The manager tests
 * write capture files, wait until the fixture's store lists them, and then expect OCRItemsManager
 * to pass them through the recognizer into its cached items and the index file. NamingRecognizer
 * stands in for an engine, so each text tells which file it came from. Cached items can be visible
 * before the file is written, so tests call waitForPublications, or end the manager, before they
 * read the index.
 */
#include "library/ocr_items_manager.h"

#include "library/library_fixture.h"
#include "library/text_recognizer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {
namespace {

// Recognises a file as "text of <name>\n", without an engine. Held, it
// keeps every file's work waiting until released, counting how many wait
// at once and at which scheduling policy and nice value they run.
class NamingRecognizer final : public TextRecognizerService {
 public:
  // Clears the peak and the policies so that each round is measured by itself. The list of
  // recognised names is left alone and grows over the whole test.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
    peak_ = 0;
    policies_.clear();
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  int running() {
    std::lock_guard lock(mutex_);
    return running_;
  }
  int peak() {
    std::lock_guard lock(mutex_);
    return peak_;
  }
  // Pairs of scheduling policy and nice value. Being a set, it has a single element when the
  // recorded calls all ran alike.
  QSet<std::pair<int, int>> policies() {
    std::lock_guard lock(mutex_);
    return policies_;
  }
  // The names of the files recognised, in order.
  QStringList recognized() {
    std::lock_guard lock(mutex_);
    return recognized_;
  }

  // This and the next two overrides answer at once with nothing; the tests observe
  // recognizeTextInFile, which does the recording.
  void recognizeText(const QImage&, const std::function<void(TextResult)>& completion) override { completion(QString()); }
  void recognizeEmails(const QImage&, const std::function<void(EmailsResult)>& completion) override {
    completion(QList<RecognizedEmail>());
  }
  TextResult recognizeTextAsync(const QImage&) override { return QString(); }
  TextResult recognizeTextInFile(const QUrl& url) override {
    std::unique_lock lock(mutex_);
    // Asked on the calling thread, so it describes the worker. On Linux the nice value is kept per
    // thread, hence the thread id.
    policies_.insert({sched_getscheduler(0), getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()))});
    // Counted before the wait, so held calls are included. The wait gives up the mutex, which lets
    // further workers enter and raise the peak.
    peak_ = std::max(peak_, ++running_);
    changed_.wait(lock, [&] { return !held_; });
    --running_;
    // Noted after the wait, so the list follows the order in which calls finish, which can differ
    // from the order they began when several were held.
    recognized_.append(QFileInfo(url.path()).fileName());
    return QStringLiteral("text of %1\n").arg(QFileInfo(url.path()).fileName());
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  int running_ = 0;
  int peak_ = 0;
  QSet<std::pair<int, int>> policies_;
  QStringList recognized_;
};

TEST(OCRStorageTest, RoundTripKeepsEveryFieldAndEscapesSlashes) {
  const QSet<OCRItem> items{
      {QStringLiteral("0123456789abcdef0123456789abcdef"), QUrl::fromLocalFile(QStringLiteral("/home/u/Kelvo/Screen Shot 1.png")),
       QStringLiteral("line one\nline \"two\"/end\n")},
      {QStringLiteral("ffffffffffffffffffffffffffffffff"), QUrl::fromLocalFile(QStringLiteral("/tmp/é.gif")), QString()}};
  // A set has no fixed order, so the checks below look for fragments of the output and do not
  // compare the whole text.
  const QByteArray bytes = OCRStorage::encode(items);
  EXPECT_TRUE(bytes.contains("file:\\/\\/\\/home\\/u\\/Kelvo\\/Screen%20Shot%201.png")) << bytes.toStdString();
  EXPECT_TRUE(bytes.contains("line one\\nline \\\"two\\\"\\/end\\n")) << bytes.toStdString();
  // Line breaks within a text are written as escapes, so the whole index is a single line.
  EXPECT_FALSE(bytes.contains("\n"));
  const auto decoded = OCRStorage::decode(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, items);
  // Items are equal by id and URL alone, so the comparison above would pass even with wrong texts.
  // The texts are compared here one by one.
  for (const OCRItem& item : items) EXPECT_EQ(decoded->find(item)->recognizedText, item.recognizedText);

  // An empty list is a valid index without items, which differs from the unreadable inputs below
  // that give no value.
  EXPECT_EQ(OCRStorage::decode("[]"), QSet<OCRItem>());
  // No index at all: nothing of it is taken.
  for (const QByteArray& bad : {QByteArray("{}"), QByteArray("[1"), QByteArray("[{\"id\""), QByteArray("[] 1")}) {
    EXPECT_FALSE(OCRStorage::decode(bad).has_value()) << bad.toStdString();
  }
}

// One entry the program can't read costs that entry only.
TEST(OCRStorageTest, EntriesThatAreNoItemsAreSkippedAndTheOthersKept) {
  // Placed after the odd entry in each case, so the decoder has to find its way past that entry to
  // reach this one.
  const QByteArray good = R"({"id":"a","url":"file:\/\/\/x.png","recognizedText":"kept"})";
  struct Case {
    const char* entry;
    // Also tells the two outcomes apart: 0 means that the entry is no item and gets skipped, 1
    // means that it is kept and its extra member is counted.
    int unknownMembers;
  };
  const Case cases[] = {
      {R"({"id":"b","url":"file:\/\/\/y.png"})", 0},
      {R"({"id":"b","url":"file:\/\/\/y.png","recognizedText":3})", 0},
      {R"({"id":7,"url":"file:\/\/\/y.png","recognizedText":""})", 0},
      {R"({"id":"b","url":"http://[::1","recognizedText":""})", 0},
      {R"(1)", 0},
      {R"([{"id":"b"}])", 0},
      {R"({"id":"b","url":"file:\/\/\/y.png","recognizedText":"","seen":{"at":[1,2]}})", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    QBuffer buffer;
    buffer.setData("[" + QByteArray(c.entry) + "," + good + "]");
    buffer.open(QIODevice::ReadOnly);
    const OCRStorage::Decoded decoded = OCRStorage::decode(buffer);
    ASSERT_TRUE(decoded.items.has_value()) << decoded.failure.toStdString();
    EXPECT_EQ(decoded.skipped, c.unknownMembers == 0 ? 1 : 0);
    EXPECT_EQ(decoded.unknownMembers, c.unknownMembers);
    // The text is left empty because lookup goes by id and URL; the stored text is then read from
    // the item found.
    const OCRItem kept{QStringLiteral("a"), QUrl(QStringLiteral("file:///x.png")), {}};
    ASSERT_TRUE(decoded.items->contains(kept));
    EXPECT_EQ(decoded.items->find(kept)->recognizedText, QStringLiteral("kept"));
    // A skipped entry leaves the good one alone, size 1. The entry with the unknown member is an
    // item too, so that case gives 2.
    EXPECT_EQ(decoded.items->size(), c.unknownMembers == 0 ? 1 : 2);
  }
}

// What a save would leave out, an entry that is no item or a member the
// program does not know, survives in a copy of the index as it was, made
// once, at the first save after the load.
TEST(OCRStorageTest, WhatTheNextSaveLeavesOutIsKeptInACopyMadeBeforeIt) {
  const QByteArray good = R"({"id":"a","url":"file:\/\/\/x.png","recognizedText":"kept"})";
  const QByteArray noItem = R"({"id":"b","url":"file:\/\/\/y.png"})";
  const QByteArray unknownMember = R"({"id":"c","url":"file:\/\/\/z.png","recognizedText":"","seenAt":"2026-12-01"})";
  struct Case {
    const char* name;
    QByteArray content;
    // Whether a copy is expected, which is so when a save would lose something of the content.
    bool kept;
  };
  const Case cases[] = {
      {"an entry that is no item", "[" + noItem + "," + good + "]", true},
      {"a member of its own", "[" + good + "," + unknownMember + "]", true},
      {"both", "[" + noItem + "," + unknownMember + "," + good + "]", true},
      {"every entry understood", "[" + good + "]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QString::fromLatin1(OCRStorage::fileName));
    test::writeFile(file, c.content);
    OCRStorage storage(file);
    storage.load();
    const OCRItem kept{QStringLiteral("a"), QUrl(QStringLiteral("file:///x.png")), {}};
    ASSERT_TRUE(storage.items.contains(kept));
    // Lists the folder anew at each call, so the same lambda serves before and after the saves.
    const auto copies = [&] {
      return QDir(dir.path()).entryList({QStringLiteral("ocr_menu_items_data.json.corrupt-*")}, QDir::Files);
    };
    EXPECT_EQ(copies(), QStringList()) << "nothing is copied before a save";
    storage.items.insert({QStringLiteral("d"), QUrl(QStringLiteral("file:///new.png")), QStringLiteral("new")});
    ASSERT_TRUE(storage.save());
    // The second save has nothing left to preserve. A copy made at each save would show up as two
    // files below.
    ASSERT_TRUE(storage.save());
    const QByteArray saved = test::readFile(file);
    EXPECT_FALSE(saved.contains("seenAt")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("new.png")) << saved.toStdString();
    const QStringList made = copies();
    ASSERT_EQ(made.size(), c.kept ? 1 : 0) << "one copy, before the first save";
    // Compared byte for byte with what was loaded, so the copy must be taken from the old file
    // before the save replaces it.
    if (c.kept) EXPECT_EQ(test::readFile(QDir(dir.path()).filePath(made.first())), c.content);
  }
}

// Each index the program couldn't read is kept, also several within one
// second (the time in the name is the same then).
TEST(OCRStorageTest, EveryUnreadableIndexIsKeptUnderANameOfItsOwn) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QString::fromLatin1(OCRStorage::fileName));
  OCRStorage storage(file);
  const QList<QByteArray> contents{"{first", "{second", "{third"};
  // A single storage object loads three broken files in turn. Each load moves the file away, so
  // the next write creates a new one and does not overwrite evidence of the last.
  for (const QByteArray& content : contents) {
    test::writeFile(file, content);
    storage.load();
    EXPECT_TRUE(storage.items.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file));
  }
  const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("ocr_menu_items_data.json.corrupt-*")}, QDir::Files);
  QList<QByteArray> kept;
  for (const QString& name : aside) kept.append(test::readFile(dir.filePath(name)));
  // The folder listing is ordered by name, which need not follow the order of writing, so the
  // contents are sorted before comparing.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (QList<QByteArray>{"{first", "{second", "{third"}));
}

TEST(OCRItemTest, EqualByContentAndLocationAndMatchesIgnoringCase) {
  const OCRItem a{QStringLiteral("id"), QUrl::fromLocalFile(QStringLiteral("/a.png")), QStringLiteral("Hello World\n")};
  // The text plays no part in equality, so inserting an item with the same id and URL into a set
  // does not add a second one.
  EXPECT_EQ(a, (OCRItem{QStringLiteral("id"), a.url, QStringLiteral("other")}));
  EXPECT_NE(a, (OCRItem{QStringLiteral("id"), QUrl::fromLocalFile(QStringLiteral("/b.png")), a.recognizedText}));
  EXPECT_TRUE(a.matches(QStringLiteral("hello w")));
  EXPECT_FALSE(a.matches(QStringLiteral("bye")));
  EXPECT_FALSE((OCRItem{QStringLiteral("x"), a.url, QString()}).matches(QStringLiteral("a")));
}

class OCRItemsManagerTest : public test::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // The factory hands out the fixture's own recognizer, so a test can hold it and read its
    // records while the manager is using it.
    container_.registerFactory<TextRecognizerService>(service_keys::textRecognizerService,
                                                      [this] { return recognizer_; });
  }

  void TearDown() override { recognizer_->release(); }

  QString indexFile() const { return path(QStringLiteral("share/kelvo/ocr_menu_items_data.json")); }

  std::shared_ptr<OCRItemsManager> makeManager() { return OCRItemsManager::create(container_); }

  // Sorted because a set has no order; expected lists have to be sorted as well. Texts are not
  // merged, so two items with the same text appear twice.
  static QStringList texts(const QSet<OCRItem>& items) {
    QStringList list;
    for (const OCRItem& item : items) list.append(item.recognizedText);
    list.sort();
    return list;
  }

  // Waits for exactly these texts, so an unwanted extra item fails just as a missing one does.
  // qWaitFor keeps processing events between checks, so work delivered to this thread can go on.
  bool waitForTexts(OCRItemsManager& manager, const QStringList& expected) {
    return QTest::qWaitFor([&] { return texts(manager.cachedItems()) == expected; }, test::kWatcherTimeout);
  }

  std::shared_ptr<NamingRecognizer> recognizer_ = std::make_shared<NamingRecognizer>();
};

TEST(OCRItemsManagerPolicyTest, TheCPUSettingGivesTheWorkersAndTheirPriority) {
  struct Case {
    OCRCPUUsage usage;
    int cores;
    OCRWorkerPolicy policy;
  };
  // In the background half the cores are expected, rounded down and at least one: 8 gives 4, 3
  // gives 1, and 1 gives 1 where plain halving would give 0. A core count of 0 still has to give
  // one worker.
  for (const Case& c : {Case{OCRCPUUsage::normal, 8, {8, false}}, Case{OCRCPUUsage::background, 8, {4, true}},
                        Case{OCRCPUUsage::background, 3, {1, true}}, Case{OCRCPUUsage::background, 1, {1, true}},
                        Case{OCRCPUUsage::normal, 1, {1, false}}, Case{OCRCPUUsage::normal, 0, {1, false}}}) {
    const OCRWorkerPolicy policy = OCRItemsManager::imageWorkerPolicy(c.usage, c.cores);
    EXPECT_EQ(policy.maximumConcurrentTasks, c.policy.maximumConcurrentTasks) << c.cores;
    EXPECT_EQ(policy.lowPriority, c.policy.lowPriority) << c.cores;
  }
}

TEST_F(OCRItemsManagerTest, IndexesImagesAndStoresThem) {
  test::writeFile(capture(QStringLiteral("a.png")), "first");
  test::writeFile(capture(QStringLiteral("b.JPG")), "second");
  // The movie is listed by the store but must not reach the index here, since the wait below
  // accepts the two image texts and nothing else.
  test::writeFile(capture(QStringLiteral("c.mov")), "movie");
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("a.png")), captureURL(QStringLiteral("b.JPG")),
                           captureURL(QStringLiteral("c.mov"))}));
  auto manager = makeManager();
  ASSERT_TRUE(waitForTexts(*manager, {QStringLiteral("text of a.png\n"), QStringLiteral("text of b.JPG\n")}));
  manager->waitForPublications();
  const auto stored = OCRStorage::decode(test::readFile(indexFile()));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, manager->cachedItems());
  // The id is an MD5 digest in hexadecimal: 16 bytes, two digits each.
  for (const OCRItem& item : *stored) EXPECT_EQ(item.id.size(), 32);
  // Every capture's text, for the user alone, in a folder only the user
  // enters.
  const auto mode = [](const QString& file) {
    struct stat info {};
    // Masking with 0777 can never give 01000, so a failed stat cannot be mistaken for one of the
    // expected modes.
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 0777 : 01000u;
  };
  EXPECT_EQ(mode(indexFile()), 0600u);
  EXPECT_EQ(mode(path(QStringLiteral("share/kelvo"))), 0700u);
}

TEST_F(OCRItemsManagerTest, StartingAfterTheStoresLastChangeIndexesEveryListedCapture) {
  // The store's latest group is a change that added b.png only; a.png was
  // listed before the index started following it.
  test::writeFile(capture(QStringLiteral("a.png")), "first");
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("a.png"))}));
  test::writeFile(capture(QStringLiteral("b.png")), "second");
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("a.png")), captureURL(QStringLiteral("b.png"))}));
  // Checks the set-up itself: without this kind of latest update, the test would pass without
  // touching the case it is about.
  ASSERT_EQ(store()->screenCaptureURLsGroup().latestUpdate.kind, ScreenCaptureUpdateType::Kind::itemsAddedRemoved);
  auto manager = makeManager();
  EXPECT_TRUE(waitForTexts(*manager, {QStringLiteral("text of a.png\n"), QStringLiteral("text of b.png\n")}))
      << texts(manager->cachedItems()).join(u'|').toStdString();
}

TEST_F(OCRItemsManagerTest, AMovieThatCantBeRecognisedIsRecordedAndNotTriedAgain) {
  settings_->setOcrRecognitionObjects(OCRRecognitionObjects::screenshotsAndMovies);
  test::writeFile(capture(QStringLiteral("broken.gif")), "not a gif");
  test::writeFile(capture(QStringLiteral("a.png")), "first");
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("a.png")), captureURL(QStringLiteral("broken.gif"))}));
  {
    auto manager = makeManager();
    // Counts items and not texts, because the broken movie is expected as an item with an empty
    // text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->cachedItems().size() == 2; }, test::kWatcherTimeout));
    manager->waitForPublications();
    // The empty text of the movie sorts first.
    EXPECT_EQ(texts(manager->cachedItems()), (QStringList{QString(), QStringLiteral("text of a.png\n")}));
  }
  const auto stored = OCRStorage::decode(test::readFile(indexFile()));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->size(), 2) << "the failure is kept in the index";

  // The next launch has nothing left to decode.
  test::LogCapture log;
  auto again = makeManager();
  again->waitForPublications();
  // Nothing signals that no work was started, so the test gives a second attempt a second in which
  // to log its error.
  QTest::qWait(1000);
  EXPECT_EQ(again->cachedItems().size(), 2);
  for (const QString& line : log.lines(LogLevel::error)) {
    EXPECT_FALSE(line.startsWith(QStringLiteral("OCR index: can't recognise"))) << line.toStdString();
  }
}

TEST_F(OCRItemsManagerTest, TextsRecognisedJustBeforeTheEndAreWritten) {
  // Many captures at once are written together a moment later; ending
  // within that moment keeps every text.
  QSet<QUrl> urls;
  QStringList expected;
  for (int index = 0; index < 20; ++index) {
    const QString name = QStringLiteral("burst%1.png").arg(index);
    // Each file holds its own name, so no two captures share a digest.
    test::writeFile(capture(name), name.toUtf8());
    urls.insert(captureURL(name));
    expected.append(QStringLiteral("text of %1\n").arg(name));
  }
  // The numbers are not in text order: burst10 sorts before burst2.
  expected.sort();
  ASSERT_TRUE(waitForURLs(urls));
  {
    // No waitForPublications here, on purpose: leaving this block ends the manager, and its end
    // has to write whatever is still pending.
    auto manager = makeManager();
    ASSERT_TRUE(waitForTexts(*manager, expected));
  }
  const auto stored = OCRStorage::decode(test::readFile(indexFile()));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(texts(*stored), expected);
}

TEST_F(OCRItemsManagerTest, CorruptIndexIsKeptAsideAndRebuilt) {
  // Written before the manager exists, so it is what the manager loads as its index.
  test::writeFile(indexFile(), "{not json");
  test::writeFile(capture(QStringLiteral("a.png")), "first");
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("a.png"))}));
  auto manager = makeManager();
  ASSERT_TRUE(waitForTexts(*manager, {QStringLiteral("text of a.png\n")}));
  manager->waitForPublications();
  const QStringList aside = QDir(path(QStringLiteral("share/kelvo")))
                                .entryList({QStringLiteral("ocr_menu_items_data.json.corrupt-*")}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(test::readFile(path(QStringLiteral("share/kelvo/")) + aside.first()), QByteArray("{not json"));
  EXPECT_TRUE(OCRStorage::decode(test::readFile(indexFile())).has_value());
}

// The good entries stay and only the capture whose entry is gone is
// recognised; the index as it was is kept before the save leaves the bad
// entry out.
TEST_F(OCRItemsManagerTest, AnIndexWithABadEntryKeepsTheOthersAndRecognisesOnlyTheMissingCapture) {
  test::writeFile(capture(QStringLiteral("a.png")), "first");
  test::writeFile(capture(QStringLiteral("b.png")), "second");
  // The id of an item is the MD5 of the file's content, so the entry for a.png has to carry the
  // real digest to be recognised as that capture's.
  const auto md5 = [](const QByteArray& content) {
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
  };
  // The first entry is complete and the second has a number for an id, which makes it no item.
  // Passing the three values in one arg call replaces them in one pass, so a percent sign inside a
  // URL is not taken for a place marker.
  const QByteArray index = QStringLiteral(R"([{"id":"%1","url":"%2","recognizedText":"kept text of a"},)"
                                          R"({"id":7,"url":"%3","recognizedText":"lost"}])")
                               .arg(md5("first"), captureURL(QStringLiteral("a.png")).toString(),
                                    captureURL(QStringLiteral("b.png")).toString())
                               .toUtf8();
  test::writeFile(indexFile(), index);
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("a.png")), captureURL(QStringLiteral("b.png"))}));
  // Starts before the manager is created, because the skipped entry is reported while the index
  // loads.
  test::LogCapture log;
  auto manager = makeManager();
  // The text for a.png differs from what the recognizer would produce, so seeing it proves that it
  // came from the stored index.
  ASSERT_TRUE(waitForTexts(*manager, {QStringLiteral("kept text of a"), QStringLiteral("text of b.png\n")}));
  manager->waitForPublications();
  EXPECT_EQ(recognizer_->recognized(), QStringList{QStringLiteral("b.png")});
  EXPECT_TRUE(log.hasError(QStringLiteral("OCRStorage: Skipped 1 unreadable entries")));

  const auto stored = OCRStorage::decode(test::readFile(indexFile()));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(texts(*stored), (QStringList{QStringLiteral("kept text of a"), QStringLiteral("text of b.png\n")}));
  const QStringList aside = QDir(path(QStringLiteral("share/kelvo")))
                                .entryList({QStringLiteral("ocr_menu_items_data.json.corrupt-*")}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(test::readFile(path(QStringLiteral("share/kelvo/")) + aside.first()), index);
}

// Hashes like the program and notes the name of each capture it reads.
struct CountingHashCache {
  CountingHashCache()
      : cache([this](const QUrl& url) {
          // Held during the hashing too, so reads happen one after another and a name is noted
          // before its file is read.
          std::lock_guard lock(mutex);
          read.append(QFileInfo(url.path()).fileName());
          return FileHashCache::defaultHasher()(url);
        }) {}
  // Sorted because the order of reading is not fixed. A capture read twice stays in the list twice
  // and so fails the comparison.
  QStringList names() {
    std::lock_guard lock(mutex);
    QStringList sorted = read;
    sorted.sort();
    return sorted;
  }
  std::mutex mutex;
  QStringList read;
  // Declared last: its hasher uses the mutex and the list through this object, so both are built
  // before the cache and destroyed after it.
  FileHashCache cache;
};

// The digests are kept beside the index: a later start reads none of the
// captures it knows. A change of permissions reads nothing, a touch reads
// the capture again but finds it known, an edit makes it a new capture.
TEST_F(OCRItemsManagerTest, ASecondStartReadsNoCaptureWhoseDigestIsKnown) {
  settings_->setOcrRecognitionObjects(OCRRecognitionObjects::screenshotsAndMovies);
  const QStringList names{QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.mp4")};
  // Access and modification time, both fixed in the past, so that the later touch is sure to
  // change the modification time.
  const timespec old[2] = {{1700000000, 0}, {1700000000, 0}};
  QSet<QUrl> urls;
  for (const QString& name : names) {
    test::writeFile(capture(name), name.toUtf8());
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(capture(name)).constData(), old, 0), 0);
    urls.insert(captureURL(name));
  }
  ASSERT_TRUE(waitForURLs(urls));
  {
    CountingHashCache first;
    auto manager = OCRItemsManager::create(container_, first.cache);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->cachedItems().size() == 3; }, test::kWatcherTimeout));
    manager->waitForPublications();
    EXPECT_EQ(first.names(), names);
    manager.reset();
  }
  // Checked after the first manager has ended, so the digests have been written by then.
  ASSERT_TRUE(QFileInfo::exists(path(QStringLiteral("share/kelvo/file_digests"))));
  // The recognizer outlives both managers and keeps its list, so this marks where the second start
  // begins.
  const QStringList recognizedBefore = recognizer_->recognized();

  // A fresh cache that knows nothing of the first, so a digest it need not compute can only come
  // from the file on disk.
  CountingHashCache second;
  auto manager = OCRItemsManager::create(container_, second.cache);
  manager->waitForPublications();
  EXPECT_EQ(second.names(), QStringList()) << "the first listing reads nothing";
  EXPECT_EQ(manager->cachedItems().size(), 3);

  // Changes the mode but leaves content and modification time as they were; c.mp4 must not be
  // among the names read at the end.
  ASSERT_EQ(::chmod(QFile::encodeName(capture(QStringLiteral("c.mp4"))).constData(), 0604), 0);
  const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  // A new modification time with the same content: the capture is read once more, gives the known
  // digest, and is not recognised again.
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(capture(QStringLiteral("a.png"))).constData(), now, 0), 0);
  test::writeFile(capture(QStringLiteral("b.png")), "edited");
  // One more recognition is expected, that of b.png, whose new content gives a new digest.
  ASSERT_TRUE(QTest::qWaitFor([&] { return recognizer_->recognized().size() == recognizedBefore.size() + 1; },
                              test::kWatcherTimeout));
  manager->waitForPublications();
  EXPECT_EQ(recognizer_->recognized().mid(recognizedBefore.size()), QStringList{QStringLiteral("b.png")});
  EXPECT_EQ(second.names(), (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));
}

TEST_F(OCRItemsManagerTest, DirectoryChangeResetsTheIndex) {
  test::writeFile(capture(QStringLiteral("old.png")), "old");
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("old.png"))}));
  auto manager = makeManager();
  ASSERT_TRUE(waitForTexts(*manager, {QStringLiteral("text of old.png\n")}));

  const QString other = path(QStringLiteral("Other"));
  test::writeFile(QDir(other).filePath(QStringLiteral("new.png")), "new");
  settings_->setKelvoUserFilesDirectory(other);
  store()->changeDirectory();
  // The exact comparison also demands that the text of old.png is gone, not merely that the new
  // one has been added.
  ASSERT_TRUE(waitForTexts(*manager, {QStringLiteral("text of new.png\n")}));
  manager->waitForPublications();
  const auto stored = OCRStorage::decode(test::readFile(indexFile()));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(texts(*stored), QStringList{QStringLiteral("text of new.png\n")});
}

TEST_F(OCRItemsManagerTest, ClearCacheForgetsFileAndMemory) {
  test::writeFile(capture(QStringLiteral("a.png")), "first");
  ASSERT_TRUE(waitForURLs({captureURL(QStringLiteral("a.png"))}));
  auto manager = makeManager();
  ASSERT_TRUE(waitForTexts(*manager, {QStringLiteral("text of a.png\n")}));
  manager->waitForPublications();
  manager->clearCache();
  // File and memory are checked directly after the call, without waiting, so clearCache has to
  // finish its work before it returns.
  EXPECT_FALSE(QFile::exists(indexFile()));
  EXPECT_TRUE(manager->cachedItems().isEmpty());

  test::writeFile(capture(QStringLiteral("b.png")), "second");
  // a.png is still in the folder, yet only b.png is expected: clearing does not make the manager
  // index the captures already listed again.
  ASSERT_TRUE(waitForTexts(*manager, {QStringLiteral("text of b.png\n")}));
  manager->waitForPublications();
  const auto stored = OCRStorage::decode(test::readFile(indexFile()));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(texts(*stored), QStringList{QStringLiteral("text of b.png\n")}) << "the cleared entry does not come back";
}

TEST_F(OCRItemsManagerTest, ScreenshotsAreRecognisedInParallelAsTheCPUSettingAllows) {
  const int cores = QThread::idealThreadCount();
  // Two more files than cores, so there is a surplus in both rounds. With 8 cores there are 10
  // files, for 4 workers in the background round and 8 in the normal one.
  const int count = cores + 2;
  auto manager = makeManager();
  // Held work must end before the manager, which waits for it.
  const auto releaseFirst = qScopeGuard([&] { recognizer_->release(); });
  OCRProcessingStatus status;
  const Cancellable following = manager->itemsProcessingStatus().sink([&](const OCRProcessingStatus& sent) { status = sent; });
  QSet<QUrl> urls;
  QStringList expected;
  struct Round {
    OCRCPUUsage usage;
    QString prefix;
    int nice;
  };
  // The setting is read again for the next screenshots. Low priority is
  // the background queues' nice value, in the ordinary scheduling class: the
  // workers are still scheduled when every core is busy.
  const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  // Each round has its own prefix, so its files are new captures. The URLs and expected texts add
  // up over the rounds because the earlier files stay listed.
  for (const Round& round : {Round{OCRCPUUsage::background, QStringLiteral("b"), 10},
                             Round{OCRCPUUsage::normal, QStringLiteral("n"), own}}) {
    SCOPED_TRACE(round.prefix.toStdString());
    settings_->setOcrCPUUsage(round.usage);
    const int workers = static_cast<int>(OCRItemsManager::imageWorkerPolicy(round.usage, cores).maximumConcurrentTasks);
    // Held before the files are written, so the first calls cannot slip through and finish before
    // they are counted.
    recognizer_->hold();
    for (int index = 0; index < count; ++index) {
      const QString name = round.prefix + QString::number(index) + QStringLiteral(".png");
      test::writeFile(capture(name), name.toUtf8());
      urls.insert(captureURL(name));
      expected.append(QStringLiteral("text of %1\n").arg(name));
    }
    ASSERT_TRUE(waitForURLs(urls));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recognizer_->running() == workers; }, test::kWatcherTimeout))
        << recognizer_->running() << " of " << workers;
    // The right number is running already; this leaves time for one worker too many to appear,
    // which the peak would then show.
    QTest::qWait(300);
    EXPECT_EQ(recognizer_->peak(), workers) << "no more at once than the setting allows";
    // One pair in the set means that every call of the round ran in the ordinary class and at the
    // same nice value.
    EXPECT_EQ(recognizer_->policies(), (QSet<std::pair<int, int>>{{SCHED_OTHER, round.nice}}));
    recognizer_->release();
    expected.sort();
    ASSERT_TRUE(waitForTexts(*manager, expected)) << texts(manager->cachedItems()).join(u'|').toStdString();
    // A file listed by two changes of the store before its text was kept is
    // queued twice; the round ends when nothing is left to run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.processingCount == 0; }, test::kWatcherTimeout));
  }
  // Every text is stored with its own file.
  manager->waitForPublications();
  // Parallel work could attach a result to the wrong capture, which the sorted texts above would
  // not reveal. Here each text is checked against its own file name.
  for (const OCRItem& item : manager->cachedItems()) {
    EXPECT_EQ(item.recognizedText, QStringLiteral("text of %1\n").arg(QFileInfo(item.url.path()).fileName()));
  }
  const auto stored = OCRStorage::decode(test::readFile(indexFile()));
  ASSERT_TRUE(stored.has_value());
  // Both rounds together: with 8 cores, 2 * 10 = 20 items.
  EXPECT_EQ(stored->size(), 2 * count);
}

}  // namespace
}  // namespace kelvo
