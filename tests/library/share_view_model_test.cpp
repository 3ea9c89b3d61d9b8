/*
 * Takes attachments through the view model and checks the files that reach the shared folder,
 * using real files below a temporary directory. Loading runs on its own thread and reports through
 * the view and a completion callback, so the tests run the event loop until that callback arrives.
 * Saving then copies the loaded items and ends the request as completed or cancelled. Fakes for
 * the request and the view count these calls, and the error given on cancelling carries the text
 * that names what was not shared.
 */
#include "library/share_view_model.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace kelvo {
namespace {

// Tests call this again to get the expected bytes, so they rely on the encoder giving identical
// output for the same 16 by 12 red image.
QByteArray encoded(const char* format) {
  QImage image(16, 12, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

// A file that can't be opened reads as empty, so comparing with non-empty content also catches a
// missing file.
QByteArray read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates parent folders and truncates an existing file, so a path can be reused with fresh
// content. A failed ASSERT leaves only this helper; the calling test goes on.
void write(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// Counts how the request ended. Tests check both counters where they can, because a request must
// end exactly one way.
class FakeContext final : public ShareExtensionContext {
 public:
  QList<ShareExtensionItem> items;
  QList<ShareExtensionItem> inputItems() const override { return items; }
  void completeRequest() override { ++completed; }
  void cancelRequest(const ShareError& error) override {
    ++cancelled;
    lastError = error;
  }
  std::atomic<int> completed{0};
  std::atomic<int> cancelled{0};
  std::optional<ShareError> lastError;
};

class RecordingView final : public ShareView {
 public:
  void didLoadShareItems() override { ++told; }
  std::atomic<int> told{0};
};

// The loader returns a ready value and leaves the error pointer alone, so a rejected value comes
// without a reason of its own.
ShareAttachment dataAttachment(ShareAttachment::Kind kind, ShareAttachment::Loaded loaded) {
  return {kind, [loaded](std::optional<ShareError>*) { return loaded; }};
}

class ShareViewModelTest : public ::testing::Test {
 protected:
  QString sharedFolder() const { return home.filePath(QStringLiteral("data/7QM24KX8RD.KelvoShared/Library/Caches")); }
  QString caches() const { return home.filePath(QStringLiteral("cache/kelvo-share")); }

  // Loads `attachments` and waits for the view to be told.
  void load(const QList<ShareAttachment>& attachments) {
    context->items = {ShareExtensionItem{attachments}};
    // Atomic because the callback's thread is not assumed. qWaitFor keeps processing events while
    // it polls, so a callback queued to this thread can still arrive.
    std::atomic<bool> done{false};
    model.loadShareItems(context, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    // The count is never reset, so load() works once per test with the fixture's view.
    EXPECT_EQ(view->told, 1);
  }
  QStringList sharedEntries() const {
    // Hidden entries are listed too; otherwise a leftover temporary dot-name would go unnoticed.
    return QDir(sharedFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }

  // Declared first because the model's initialiser needs its path. Members are destroyed in
  // reverse order, so the model ends before the view, the context and the directory it uses.
  QTemporaryDir home;
  std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
  std::shared_ptr<FakeContext> context = std::make_shared<FakeContext>();
  ShareViewModel model{view, FileStorage(FileStorage::defaultSharedAppGroup, home.filePath(QStringLiteral("data"))),
                       caches()};
};

TEST_F(ShareViewModelTest, APngFileIsCopiedOnceIntoTheSharedFolderUnderAUniqueName) {
  write(home.filePath(QStringLiteral("in/shot.png")), encoded("png"));
  load({ShareViewModel::fileAttachment(home.filePath(QStringLiteral("in/shot.png")))});
  ASSERT_EQ(model.shareItemsCount(), 1);
  // Read where it is: no second copy of the user's file anywhere else.
  EXPECT_EQ(std::get<ShareItemURL>(model.shareItems()[0]).url,
            QUrl::fromLocalFile(home.filePath(QStringLiteral("in/shot.png"))));
  EXPECT_FALSE(QFileInfo::exists(caches()) && !QDir(caches()).isEmpty());
  // Loading alone must not end the request; that is left to the save.
  EXPECT_EQ(context->completed, 0);

  model.saveToSharedStorage(context.get());
  EXPECT_EQ(context->completed, 1);
  EXPECT_EQ(context->cancelled, 0);
  const QStringList files = sharedEntries();
  ASSERT_EQ(files.size(), 1);  // no dot-name left behind
  // Only the start and end are compared, since the part between the underscore and the extension
  // differs from run to run.
  EXPECT_TRUE(files[0].startsWith(QLatin1String("shot_")) && files[0].endsWith(QLatin1String(".png"))) << files[0].toStdString();
  EXPECT_EQ(read(QDir(sharedFolder()).filePath(files[0])), encoded("png"));
}

TEST_F(ShareViewModelTest, TwoAttachmentsWithTheSameNameGiveTwoFiles) {
  write(home.filePath(QStringLiteral("one/notes.bin")), "first");
  write(home.filePath(QStringLiteral("two/notes.bin")), "second");
  load({ShareViewModel::fileAttachment(home.filePath(QStringLiteral("one/notes.bin"))),
        ShareViewModel::fileAttachment(home.filePath(QStringLiteral("two/notes.bin")))});
  ASSERT_EQ(model.shareItemsCount(), 2);
  model.saveToSharedStorage(context.get());
  EXPECT_EQ(context->completed, 1);
  const QStringList files = sharedEntries();
  ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char(' ')).toStdString();
  QSet<QByteArray> contents;
  for (const QString& name : files) contents.insert(read(QDir(sharedFolder()).filePath(name)));
  // Comparing contents as a set ignores which file got which name. Had the second copy replaced
  // the first, one of the two contents would be missing.
  EXPECT_EQ(contents, (QSet<QByteArray>{"first", "second"}));
}

TEST_F(ShareViewModelTest, ImagesAreNamedByTheirRealFormat) {
  // TIFF support depends on an installed image plugin, while BMP is built into Qt and serves as
  // the fallback. Either way the bytes are not PNG.
  const bool tiff = QImageWriter::supportedImageFormats().contains("tiff");
  const char* foreign = tiff ? "tiff" : "bmp";
  // A file whose name claims PNG.
  write(home.filePath(QStringLiteral("in/fake.png")), encoded(foreign));
  load({ShareViewModel::fileAttachment(home.filePath(QStringLiteral("in/fake.png"))),
        dataAttachment(ShareAttachment::Kind::image, encoded(foreign)),
        dataAttachment(ShareAttachment::Kind::image, encoded("jpeg")),
        dataAttachment(ShareAttachment::Kind::image, QByteArray("not an image")),
        dataAttachment(ShareAttachment::Kind::image, QImage())});
  const QList<ShareItem> items = model.shareItems();
  // Five attachments give three items: the bytes that are no image and the null QImage are
  // dropped.
  ASSERT_EQ(items.size(), 3);
  // A file keeps its stem and only the extension follows the content, so fake.png becomes
  // fake.tiff or fake.bmp.
  EXPECT_EQ(std::get<ShareItemURL>(items[0]).name, QStringLiteral("fake.") + QString::fromLatin1(foreign));
  // Image data of another format becomes real PNG under a UUID name.
  const QString second = std::get<ShareItemURL>(items[1]).url.toLocalFile();
  EXPECT_EQ(QFileInfo(second).suffix(), QStringLiteral("png"));
  // A UUID without braces is 32 hex digits plus 4 hyphens, 36 characters.
  EXPECT_EQ(QFileInfo(second).completeBaseName().size(), 36);
  EXPECT_TRUE(read(second).startsWith("\x89PNG"));
  // JPEG data keeps its bytes and says so.
  const QString third = std::get<ShareItemURL>(items[2]).url.toLocalFile();
  EXPECT_EQ(QFileInfo(third).suffix(), QStringLiteral("jpeg"));
  // Encoding the JPEG again would lose quality and change the bytes, so equality shows that they
  // were passed through.
  EXPECT_EQ(read(third), encoded("jpeg"));

  // Image data waits in a private folder that goes with the hand-over.
  const QString privateFolder = QFileInfo(second).absolutePath();
  EXPECT_EQ(QFileInfo(privateFolder).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
  model.saveToSharedStorage(context.get());
  EXPECT_EQ(sharedEntries().size(), 3);
  EXPECT_FALSE(QFileInfo::exists(privateFolder));
  EXPECT_TRUE(QDir(caches()).isEmpty());
}

TEST_F(ShareViewModelTest, ChosenLinksAndFilesOfOtherUsersAreSharedWhatCantBeReadIsNamed) {
  // The user picked a link and a readable file owned by someone else.
  write(home.filePath(QStringLiteral("private/picked.bin")), "picked");
  QDir().mkpath(home.filePath(QStringLiteral("in")));
  // The first argument is the target and the second the link to create.
  ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("private/picked.bin")), home.filePath(QStringLiteral("in/link.bin"))));
  write(home.filePath(QStringLiteral("in/theirs.bin")), "theirs");
  // Giving a file away needs root. For any other user the step is skipped and theirs.bin is just
  // another readable file.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(QFile::encodeName(home.filePath(QStringLiteral("in/theirs.bin"))).constData(), 65534, 65534), 0);
  }
  const QString missing = home.filePath(QStringLiteral("in/missing.png"));
  // A directory with a file-like name: it exists and can be opened, so only a check of its type
  // can reject it.
  QDir().mkpath(home.filePath(QStringLiteral("in/folder.bin")));
  load({ShareViewModel::fileAttachment(home.filePath(QStringLiteral("in/link.bin"))),
        ShareViewModel::fileAttachment(home.filePath(QStringLiteral("in/theirs.bin"))),
        ShareViewModel::fileAttachment(missing),
        ShareViewModel::fileAttachment(home.filePath(QStringLiteral("in/folder.bin"))),
        dataAttachment(ShareAttachment::Kind::other, QByteArray("text"))});
  // Only the link and theirs.bin load. The missing file, the folder and the text data do not.
  EXPECT_EQ(model.shareItemsCount(), 2);
  model.saveToSharedStorage(context.get());

  // Both files arrived, as copies; the request still fails, naming each
  // file that did not, with its reason.
  QSet<QByteArray> contents;
  for (const QString& name : sharedEntries()) {
    // The link must be followed, so the shared folder receives the content and not a link back
    // into a private folder.
    EXPECT_FALSE(QFileInfo(QDir(sharedFolder()).filePath(name)).isSymLink());
    contents.insert(read(QDir(sharedFolder()).filePath(name)));
  }
  EXPECT_EQ(contents, (QSet<QByteArray>{"picked", "theirs"}));
  EXPECT_EQ(context->completed, 0);
  // Partial success still counts as a failure of the request, though the copies that worked stay
  // in place.
  EXPECT_EQ(context->cancelled, 1);
  ASSERT_TRUE(context->lastError);
  const QStringList lines = context->lastError->localizedDescription().split(u'\n');
  // Two lines for three failures: the text data has no file name to report and adds no line. The
  // lines follow the order of the attachments.
  ASSERT_EQ(lines.size(), 2) << context->lastError->localizedDescription().toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("\"%1\" is not shared: No such file or directory").arg(missing));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("folder.bin\" is not shared: not a regular file"))) << lines[1].toStdString();
}

TEST_F(ShareViewModelTest, OnlyFailuresCancelWithTheirNamesAndNothingToSendSaysSo) {
  const QString missing = home.filePath(QStringLiteral("gone.mov"));
  load({ShareViewModel::fileAttachment(missing)});
  model.saveToSharedStorage(context.get());
  ASSERT_TRUE(context->lastError);
  EXPECT_EQ(context->lastError->localizedDescription(),
            QStringLiteral("\"%1\" is not shared: No such file or directory").arg(missing));

  // Nothing was ever loaded into this model, so there is no failure to name and the general text
  // is used instead.
  ShareViewModel empty{view, FileStorage(FileStorage::defaultSharedAppGroup, home.filePath(QStringLiteral("data")))};
  FakeContext other;
  empty.saveToSharedStorage(&other);
  ASSERT_TRUE(other.lastError);
  EXPECT_EQ(other.lastError->localizedDescription(), QStringLiteral("Item's URL is absent"));
}

TEST_F(ShareViewModelTest, ALongestLegalNameIsShortenedToFitItsTimeStampAndDotName) {
  // 254 bytes with the extension, two-byte characters in the stem.
  QString stem;
  while (stem.toUtf8().size() < 246) stem += QChar(0xe9);  // é
  // The loop ends at 123 characters, which are 246 bytes, and the extension makes it 250. That is
  // legal on disk but leaves only 5 bytes below the limit of 255, too few for what saving adds.
  const QString name = stem + QStringLiteral(".txt");
  ASSERT_LE(name.toUtf8().size(), 255);
  ASSERT_GE(name.toUtf8().size(), 250);
  write(home.filePath(QStringLiteral("in/") + name), "long");
  load({ShareViewModel::fileAttachment(home.filePath(QStringLiteral("in/") + name))});
  model.saveToSharedStorage(context.get());
  EXPECT_EQ(context->completed, 1) << (context->lastError ? context->lastError->localizedDescription().toStdString() : "");
  const QStringList files = sharedEntries();
  ASSERT_EQ(files.size(), 1);
  // 100 of these characters are 200 bytes, so the cut may take only the tail of the stem.
  EXPECT_TRUE(files[0].startsWith(stem.left(100))) << files[0].toStdString();
  EXPECT_TRUE(files[0].endsWith(QStringLiteral(".txt")));
  // The limit counts UTF-8 bytes, not characters. The final name may take 249 at most, so that six
  // more would still fit.
  EXPECT_LE(files[0].toUtf8().size() + 6, 255);
  EXPECT_EQ(read(QDir(sharedFolder()).filePath(files[0])), "long");

  struct Case {
    QString name;
    qsizetype maxBytes;
    QString expected;
  };
  // The extension is kept and the stem gives way. With 8 bytes, .png takes 4 and leaves abcd. With
  // 7 bytes, 3 are left for two-byte characters: one fits, and the second is dropped whole instead
  // of being split, giving 6 bytes. A name without an extension is simply cut.
  const std::vector<Case> cases = {
      {QStringLiteral("short.png"), 20, QStringLiteral("short.png")},
      {QStringLiteral("abcdef.png"), 8, QStringLiteral("abcd.png")},
      {QString(3, QChar(0xe9)) + QStringLiteral(".png"), 7, QString(1, QChar(0xe9)) + QStringLiteral(".png")},
      {QStringLiteral("noextension"), 4, QStringLiteral("noex")},
  };
  for (const Case& c : cases) EXPECT_EQ(ShareViewModel::fittedName(c.name, c.maxBytes), c.expected) << c.name.toStdString();
}

TEST_F(ShareViewModelTest, AFileThatChangesWhileItIsCopiedIsNotTaken) {
  const qint64 block = ShareViewModel::copyBlockBytes;
  const QString path = home.filePath(QStringLiteral("in/v.zip"));
  struct Case {
    const char* what;
    // Done to the file once its first block has been copied.
    std::function<void()> change;
  };
  // Each case defeats a simpler check. Truncating makes the source end early, growing adds data
  // past the size seen at the start, and the rewrite keeps the size, so only the modification time
  // gives it away.
  const Case cases[] = {
      {"truncated", [&] { ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), block + 17), 0); }},
      {"grown", [&] {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::Append));
         file.write("more");
       }},
      {"rewritten in place, same size", [&] {
         QFile file(path);
         // ReadWrite doesn't truncate, so 11 bytes at the start are replaced and the size stays.
         // They lie in the first block, which has already been copied, so reading on would not
         // meet them.
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         file.write("other bytes");
         file.close();
         // A later modification time than any clock tick could give the
         // write itself.
         const QDateTime later = QFileInfo(path).lastModified().addSecs(10);
         // The time is set after the write has been closed, so flushing those bytes can't
         // overwrite it. setFileTime needs an open file, hence the second open.
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         ASSERT_TRUE(file.setFileTime(later, QFileDevice::FileModificationTime));
       }},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    // Restores the file that the previous case altered. Three blocks leave two still to copy when
    // the change happens.
    write(path, QByteArray(3 * block, 'v'));
    // Each case has its own view, model and request, so counts and errors don't carry over and the
    // fixture's view is still at zero for the load() below.
    auto itsView = std::make_shared<RecordingView>();
    ShareViewModel copying{itsView, FileStorage(FileStorage::defaultSharedAppGroup, home.filePath(QStringLiteral("data"))),
                           caches()};
    std::shared_ptr<FakeContext> request = std::make_shared<FakeContext>();
    request->items = {ShareExtensionItem{{ShareViewModel::fileAttachment(path)}}};
    std::atomic<bool> loaded{false};
    copying.loadShareItems(request, [&] { loaded = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.load(); }, 10000));
    int blocks = 0;
    copying.setBlockCopiedHandler([&](const QString& source, qint64 copied) {
      EXPECT_EQ(source, path);
      // Only the first call makes the change; later blocks must not repeat it.
      if (++blocks == 1) {
        EXPECT_EQ(copied, block);
        item.change();
      }
    });
    copying.saveToSharedStorage(request.get());
    // Proves that the handler ran and the change was made. How many blocks follow before the
    // change is noticed is left open.
    EXPECT_GE(blocks, 1);
    EXPECT_EQ(request->completed, 0);
    EXPECT_EQ(request->cancelled, 1);
    ASSERT_TRUE(request->lastError);
    // The error gives the bare file name here, unlike a file that could not be loaded, which is
    // named with its full path.
    EXPECT_EQ(request->lastError->localizedDescription(),
              QStringLiteral("\"v.zip\" is not shared: it changed while it was being copied"));
    EXPECT_EQ(sharedEntries(), QStringList()) << "nothing is left in the shared folder";
  }

  // Left alone, the same file is copied whole.
  write(path, QByteArray(3 * block, 'v'));
  load({ShareViewModel::fileAttachment(path)});
  int blocks = 0;
  model.setBlockCopiedHandler([&](const QString&, qint64) { ++blocks; });
  model.saveToSharedStorage(context.get());
  // Three full blocks mean three calls, with no extra one for the end of the file.
  EXPECT_EQ(blocks, 3);
  EXPECT_EQ(context->completed, 1);
  ASSERT_EQ(sharedEntries().size(), 1);
  EXPECT_EQ(read(QDir(sharedFolder()).filePath(sharedEntries().first())), QByteArray(3 * block, 'v'));
}

// A model that goes while it loads (the share executable ends) waits for
// the attachment under way, and tells neither the view nor the caller.
TEST_F(ShareViewModelTest, ItsEndEndsTheLoadingThreadAndTellsNoOne) {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool go = false;
  auto token = std::make_shared<int>(0);
  // Watches the loader's lifetime: the lambda holds a copy of the token, so this expires only when
  // the last copy of the lambda is gone.
  const std::weak_ptr<int> held = token;
  context->items = {ShareExtensionItem{
      {ShareAttachment{ShareAttachment::Kind::image,
                       [&, token](std::optional<ShareError>*) -> ShareAttachment::Loaded {
                         // Holds the loading thread inside the first attachment until the test
                         // sets go. Run on the calling thread, it would block loadShareItems for
                         // good.
                         std::unique_lock lock(mutex);
                         started = true;
                         changed.notify_all();
                         changed.wait(lock, [&] { return go; });
                         return encoded("png");
                       }},
       dataAttachment(ShareAttachment::Kind::image, encoded("png"))}}};
  // Drops the test's own reference, which would otherwise keep held from expiring.
  token.reset();
  auto ending = std::make_unique<ShareViewModel>(
      view, FileStorage(FileStorage::defaultSharedAppGroup, home.filePath(QStringLiteral("data"))), caches());
  std::atomic<bool> completed{false};
  ending->loadShareItems(context, [&] { completed = true; });
  // The context's list holds a copy of the loader, and with it the token, so it must go as well.
  context->items.clear();
  {
    std::unique_lock lock(mutex);
    // Makes sure the loader has been entered; ending the model before that would not test waiting
    // for an attachment under way.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return started; }));
    // Set before the model goes, since its destructor waits for the loader. The block then ends
    // and frees the mutex, which the loader needs to return from its wait; holding it during the
    // reset would deadlock.
    go = true;
    changed.notify_all();
  }
  ending.reset();

  EXPECT_TRUE(held.expired()) << "the loading thread is over once the model is gone";
  // Delivers anything the loading thread queued for this thread before it ended, so a late notice
  // would show in the checks below.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(view->told, 0);
  EXPECT_FALSE(completed.load());
}

TEST_F(ShareViewModelTest, NoInputItemsCompletesAtOnceWithoutTheCompletion) {
  bool called = false;
  model.loadShareItems(context, [&] { called = true; });
  EXPECT_EQ(context->completed, 1);
  // An item without attachments is treated like no items at all: the request completes inside the
  // call, before anything has been loaded.
  context->items = {ShareExtensionItem{}};
  model.loadShareItems(context, [&] { called = true; });
  EXPECT_EQ(context->completed, 2);
  // Runs the event loop briefly, so a callback that was wrongly queued would have time to arrive.
  QTest::qWait(50);
  EXPECT_FALSE(called);
  EXPECT_EQ(view->told, 0);
}

// Pins the exact wording, which reaches the user through the cancelled request; the first text is
// the one an empty model reports when saving.
TEST(ShareExtensionErrors, Texts) {
  const std::pair<ShareExtensionError, const char*> cases[] = {
      {ShareExtensionError::urlToShareIsAbsent, "Item's URL is absent"},
      {ShareExtensionError::cantGetSharedStorage, "Can't get shared storage URL"},
      {ShareExtensionError::cantGetLocalCachesDirectoryURLs, "Can't get local storage URL"},
      {ShareExtensionError::cantGetImageData, "Can't get image data"},
      {ShareExtensionError::cantCastItemToData, "Can't cast item to Data"},
      {ShareExtensionError::cantCastDataToURL, "Can't cast item's data to URL"},
      {ShareExtensionError::unsupportedItemType, "Unsupported attachment item type"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(localizedDescription(error), QString::fromUtf8(text));
}

}  // namespace
}  // namespace kelvo
