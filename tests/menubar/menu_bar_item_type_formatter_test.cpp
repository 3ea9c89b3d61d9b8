#include "menubar/menu_bar_item_type_formatter.h"

#include "library/library_fixture.h"

#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kelvo::test {
namespace {

QUrl file(const char* name) { return QUrl::fromLocalFile(QStringLiteral("/captures/") + QString::fromLatin1(name)); }

TEST(MenuBarItemTypeFormatter, GIFAtOnceAndNothingForStillsOrOtherFiles) {
  int reads = 0;
  MenuBarItemTypeFormatter formatter([&reads](const QByteArray&, QString*) -> std::optional<double> {
    ++reads;
    return 1.0;
  });
  int updates = 0;
  const auto count = [&updates](const QString&) { ++updates; };
  EXPECT_EQ(formatter.itemDescription(file("a.gif"), count), QStringLiteral("GIF"));
  EXPECT_EQ(formatter.itemDescription(file("a.GIF"), count), QStringLiteral("GIF"));
  EXPECT_EQ(formatter.itemDescription(file("a.png"), count), std::nullopt);
  EXPECT_EQ(formatter.itemDescription(file("a.jpeg"), count), std::nullopt);
  EXPECT_EQ(formatter.itemDescription(file("a.txt"), count), std::nullopt);
  // Turns the event loop for 100 ms, so that a callback queued by mistake would be counted before
  // the zeros are checked.
  QTest::qWait(100);
  EXPECT_EQ(updates, 0);
  EXPECT_EQ(reads, 0);
}

TEST(MenuBarItemTypeFormatter, ScreencastDurationArrivesLaterOnTheMainThreadInMinutesAndSeconds) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Minutes are not split into hours: 3725 s is 62 * 60 + 5, hence "62:05". 0.4 s drops to
  // "00:00".
  for (const Case& item : {Case{3725, "62:05"}, Case{65, "01:05"}, Case{0.4, "00:00"}}) {
    MenuBarItemTypeFormatter formatter([&item](const QByteArray& path, QString*) -> std::optional<double> {
      EXPECT_EQ(path, "/captures/cast.mp4");
      return item.seconds;
    });
    std::optional<QString> text;
    bool onMain = false;
    EXPECT_EQ(formatter.itemDescription(file("cast.mp4"), [&](const QString& value) {
      text = value;
      onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    }),
              std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(text.has_value(), 5000);
    EXPECT_EQ(*text, QString::fromLatin1(item.text));
    EXPECT_TRUE(onMain);
  }
}

// The list that asked for the durations is gone with the formatter: the
// reads not yet begun are dropped, the one under way is waited for.
TEST(MenuBarItemTypeFormatter, ItsEndDropsTheDurationsNotBegun) {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool released = false;
  QList<QByteArray> reads;
  auto formatter = std::make_unique<MenuBarItemTypeFormatter>([&](const QByteArray& path, QString*) {
    std::unique_lock lock(mutex);
    reads.append(path);
    started = true;
    changed.notify_all();
    // Held until a read still queued is dropped.
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
    return std::optional<double>(1.0);
  });
  // Shared and atomic, because a callback may touch it from another thread and the lambdas keep it
  // alive by themselves.
  auto updates = std::make_shared<std::atomic<int>>(0);
  const auto count = [updates](const QString&) { ++*updates; };
  formatter->itemDescription(file("a.mp4"), count);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return started; }));
  }
  // What the queued read holds goes when it is dropped, and lets the first
  // read end.
  std::shared_ptr<int> releaser(new int(0), [&](int* value) {
    delete value;
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  });
  // Once releaser is reset below, this callback holds the last reference. Destroying the formatter
  // drops the queued b.mp4 read, the deleter sets released, and a.mp4's read wakes before its five
  // seconds are over.
  formatter->itemDescription(file("b.mp4"), [count, releaser](const QString& text) { count(text); });
  formatter->itemDescription(file("c.mp4"), count);
  releaser.reset();
  formatter.reset();

  std::lock_guard lock(mutex);
  EXPECT_TRUE(released);
  // The reader is called for a.mp4 alone; b.mp4 and c.mp4 were still queued when the formatter
  // went.
  EXPECT_EQ(reads, QList<QByteArray>{"/captures/a.mp4"});
}

TEST(MenuBarItemTypeFormatter, AFileThatIsNoMovieGivesAnEmptyTextAndOneErrorLine) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("broken.mp4"));
  writeFile(path, "this is not a movie");
  LogCapture log;
  MenuBarItemTypeFormatter formatter;
  std::optional<QString> text;
  formatter.itemDescription(QUrl::fromLocalFile(path), [&text](const QString& value) { text = value; });
  QTRY_VERIFY_WITH_TIMEOUT(text.has_value(), 10000);
  EXPECT_EQ(*text, QString());
  int lines = 0;
  // startsWith gives a bool, so each matching line adds 1.
  for (const QString& line : log.lines(LogLevel::error)) lines += line.startsWith(QStringLiteral("Can't get asset duration = "));
  EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace kelvo::test
