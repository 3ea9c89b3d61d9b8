#include "library/drag_drop_service.h"

#include "core/environment_helper.h"
#include "library/library_fixture.h"

#include <QMimeData>
#include <QTest>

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

class DragDropServiceTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    dropTime = QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9));
    // The domain comes from the same list the service's environment uses, so the test does not
    // depend on a particular one.
    userStore_->email = QStringLiteral("staff@") + EnvironmentHelper::internalMailDomains().first();
    // The clock reads the member when it is called, so a test may change dropTime after the
    // service is built.
    service_ = std::make_unique<DragDropService>(container_, [this] { return dropTime; });
    // The service does not create this folder, and these tests do not build the store that would.
    ASSERT_TRUE(QDir().mkpath(captureFolder()));
  }

  // Tests pass drag(...).get() straight into the call, so the data is gone when the statement ends
  // and the service has to take the URLs before it returns.
  static std::unique_ptr<QMimeData> drag(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
  }
  QString source(const QString& name, const QByteArray& content = "dropped") {
    const QString file = path(QStringLiteral("desktop/") + name);
    writeFile(file, content);
    return file;
  }

  QDateTime dropTime;
  std::unique_ptr<DragDropService> service_;
};

TEST_F(DragDropServiceTest, DroppedFilesAreCopiedUnderDatedNamesStampedAndShared) {
  // The photos differ only in their extension, which is enough to keep their names apart within
  // one second; README has no extension to put behind the date.
  const auto data = drag({source(QStringLiteral("photo.jpg"), "jpg"), source(QStringLiteral("README"), "plain"),
                          source(QStringLiteral("photo.png"), "png")});
  EXPECT_EQ(service_->draggingEntered(data.get()), Qt::CopyAction);
  EXPECT_TRUE(service_->performDragOperation(data.get()));
  // The copies are made off the main thread: nothing is in yet when the
  // drop returns, and each copy is shared once it is.
  EXPECT_TRUE(shareService_->shared().empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return shareService_->shared().size() == 3u; }, 10000));

  // Sorting respects case, so README comes before photo.
  EXPECT_THAT(entries(captureFolder()),
              ElementsAre(QStringLiteral("README 2025-03-05 at 14.07.09"),
                          QStringLiteral("photo 2025-03-05 at 14.07.09.jpg"),
                          QStringLiteral("photo 2025-03-05 at 14.07.09.png")));
  EXPECT_EQ(readFile(capture(QStringLiteral("photo 2025-03-05 at 14.07.09.jpg"))), "jpg");
  EXPECT_EQ(QFileInfo(capture(QStringLiteral("photo 2025-03-05 at 14.07.09.jpg"))).lastModified(), dropTime);

  const auto shared = shareService_->shared();
  ASSERT_EQ(shared.size(), 3u);
  // Items are shared in the order of the drop, unlike the sorted listing above: the jpg first, the
  // png last.
  EXPECT_EQ(shared[0]->fileURL(), captureURL(QStringLiteral("photo 2025-03-05 at 14.07.09.jpg")));
  EXPECT_EQ(shared[0]->typeName(), QStringLiteral("OtherItem"));
  EXPECT_EQ(shared[2]->typeName(), QStringLiteral("Screenshot"));
}

// The service goes at the program's end: the copy under way stops at once
// and leaves nothing half-written, the dropped file is untouched, and a drop
// waiting behind it is not taken in.
TEST_F(DragDropServiceTest, ACopyUnderWayStopsWithTheServiceAndLeavesNothing) {
  const QString big = path(QStringLiteral("desktop/big.mov"));
  writeFile(big, "");
  // The LL makes the product 64 bits wide; 4294967296 would overflow an int.
  ASSERT_TRUE(QFile::resize(big, 4LL * 1024 * 1024 * 1024));  // sparse: no disk is used
  const QString small = source(QStringLiteral("small.png"));
  EXPECT_TRUE(service_->handleDrop(drag({big}).get()));
  // Taken as well, but its copy has to wait behind the large one.
  EXPECT_TRUE(service_->handleDrop(drag({small}).get()));
  const auto everything = [this] {
    // Hidden files are listed too, so a partial copy under a hidden name would be noticed.
    return QDir(captureFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  };
  // Without this wait the service could go before the copy has begun, and stopping one under way
  // would not be tested.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !everything().isEmpty(); }, 10000)) << "the copy begins";
  // Destroying the service has to stop the copy and clean up before it returns, as the folder is
  // checked right after.
  service_.reset();
  EXPECT_THAT(everything(), IsEmpty());
  EXPECT_EQ(QFileInfo(big).size(), 4LL * 1024 * 1024 * 1024);
  // Runs what was posted to the main thread, so a share still on its way would show up.
  QCoreApplication::processEvents();
  EXPECT_TRUE(shareService_->shared().empty());
}

TEST_F(DragDropServiceTest, NamesKeepTheLastExtensionAndTheDayOfTheYear) {
  // Only the last extension moves behind the date: archive.tar.gz becomes archive.tar, the date,
  // then .gz. The leading dot of .profile starts no extension. The last day of 2024 falls in the
  // first ISO week of 2025, so a week-based year would give the wrong name.
  struct Case {
    const char* name;
    QDateTime date;
    const char* expected;
  } cases[] = {
      {"photo.jpg", QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9)), "photo 2025-03-05 at 14.07.09.jpg"},
      {"archive.tar.gz", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), "archive.tar 2024-12-31 at 23.59.59.gz"},
      {"notes", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)), "notes 2024-01-02 at 03.04.05"},
      {".profile", QDateTime(QDate(2024, 1, 2), QTime(0, 0, 0)), ".profile 2024-01-02 at 00.00.00"},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(DragDropService::droppedFileName(QString::fromUtf8(testCase.name), testCase.date),
              QString::fromUtf8(testCase.expected));
  }
}

TEST_F(DragDropServiceTest, AFolderInTheDropIsSkippedAndTheOtherFilesAreTaken) {
  ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("desktop/folder"))));
  const auto data = drag({path(QStringLiteral("desktop/folder")), source(QStringLiteral("after.txt")),
                          path(QStringLiteral("desktop/missing.txt"))});
  // One file that can be taken is enough for true; the folder and the missing file do not stop it.
  EXPECT_TRUE(service_->handleDrop(data.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shareService_->shared().size() == 1u; }, 10000));
  EXPECT_THAT(entries(captureFolder()), ElementsAre(QStringLiteral("after 2025-03-05 at 14.07.09.txt")));

  const auto onlyFolder = drag({path(QStringLiteral("desktop/folder"))});
  // With nothing left to take, the drop is refused.
  EXPECT_FALSE(service_->handleDrop(onlyFolder.get()));
  EXPECT_EQ(shareService_->shared().size(), 1u);
}

TEST_F(DragDropServiceTest, SameNameInOneSecondFailsTheSecondCopyVisibly) {
  const QString file = source(QStringLiteral("twice.png"), "first");
  EXPECT_TRUE(service_->handleDrop(drag({file}).get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shareService_->shared().size() == 1u; }, 10000));
  // The clock stands still, so the second drop aims at the same dated name as the first.
  writeFile(file, "second");
  LogCapture log;
  // Taken, then the copy fails on its thread: logged, the first stays.
  EXPECT_TRUE(service_->handleDrop(drag({file}).get()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return log.hasError(QStringLiteral("Drag and drop error: \"")); }, 10000));
  // Leaves time for a wrongly shared second item to arrive before the count is checked.
  QTest::qWait(100);
  EXPECT_EQ(readFile(capture(QStringLiteral("twice 2025-03-05 at 14.07.09.png"))), "first");
  EXPECT_EQ(shareService_->shared().size(), 1u);
}

TEST_F(DragDropServiceTest, OnlyInternalAccountsMayDrop) {
  const QString domain = EnvironmentHelper::internalMailDomains().first();
  // No user, another domain, a subdomain of the internal one, and the internal domain in front of
  // the @ instead of behind it.
  const std::vector<std::optional<QString>> outsiders = {
      std::nullopt,
      QStringLiteral("a@example.com"),
      QStringLiteral("a@sub.") + domain,
      domain + QStringLiteral("@other.org"),
  };
  for (const auto& email : outsiders) {
    userStore_->email = email;
    EXPECT_FALSE(service_->handleDrop(drag({source(QStringLiteral("x.png"))}).get()))
        << email.value_or(QStringLiteral("none")).toStdString();
  }
  // The same test as analytics: the domain without regard to case.
  const std::vector<std::pair<QString, QString>> insiders = {
      {QStringLiteral("a@b@") + domain, QStringLiteral("x.png")},
      {QStringLiteral("A@") + domain.toUpper(), QStringLiteral("y.png")},
  };
  for (const auto& [email, file] : insiders) {
    userStore_->email = email;
    EXPECT_TRUE(service_->handleDrop(drag({source(file)}).get())) << email.toStdString();
  }
  // An internal user is still signed in here, so the refusal comes from the missing URLs.
  EXPECT_FALSE(service_->handleDrop(std::make_unique<QMimeData>().get()));
}

TEST_F(DragDropServiceTest, UsesTheStoredCaptureFolderWithoutCreatingIt) {
  const QString other = path(QStringLiteral("Chosen"));
  // Changed after the service was built, so the folder has to be looked up at the drop.
  settings_->setKelvoUserFilesDirectory(other);
  LogCapture log;
  // A missing folder is found before anything is queued: the answer is false and the error is
  // already logged.
  EXPECT_FALSE(service_->handleDrop(drag({source(QStringLiteral("x.png"))}).get()));
  EXPECT_FALSE(QFile::exists(other));
  EXPECT_TRUE(log.hasError(QStringLiteral("Drag and drop error: \"")));

  ASSERT_TRUE(QDir().mkpath(other));
  // The same service takes the next drop as soon as the folder exists; the earlier refusal leaves
  // nothing behind.
  EXPECT_TRUE(service_->handleDrop(drag({source(QStringLiteral("x.png"))}).get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shareService_->shared().size() == 1u; }, 10000));
  EXPECT_THAT(entries(other), ElementsAre(QStringLiteral("x 2025-03-05 at 14.07.09.png")));
}

}  // namespace
}  // namespace kelvo
