// The whole program on the test desktop, signed in: the capture folder holds
// pages of words and a capture of words has just been taken, and their text
// is being recognised, when the desktop ends the program (SIGTERM). It ends
// by itself within 5 s, with status 0 and without a crash report, and the
// recognition workers it started run no more. Every
// recognition is held until it is cancelled, as on pages that take long, so
// the end always meets recognitions under way, however fast the build. The
// same holds for recognition in the background (workers of lowered
// priority) while every core is kept busy, so those workers get only what
// the scheduler leaves them.
#include "clipboard_reader.h"
#include "signed_in_kelvo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace kelvo {
namespace {

using test::xdotool;

// A page of `lines` lines of words in black on white, each word of the page
// ending in its `tag`, drawn by ImageMagick (this process has no fonts).
bool writePageOfWords(const QString& path, const QString& tag, int lines, QSize size) {
  QStringList arguments{QStringLiteral("-size"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                        QStringLiteral("xc:white"), QStringLiteral("-fill"), QStringLiteral("black"),
                        QStringLiteral("-pointsize"), QStringLiteral("30")};
  for (int line = 0; line < lines; ++line) {
    arguments << QStringLiteral("-draw")
              << QStringLiteral("text 40,%1 'Quick%2 brown%2 foxes%2 jump%2 over%2 lazy%2 dogs%2 line%3'")
                     .arg(60 + line * 48)
                     .arg(tag)
                     .arg(line);
  }
  arguments << path;
  return QProcess::execute(QStringLiteral("convert"), arguments) == 0;
}

// Whether the window over the selection, X11 (300, 200, 400 x 300), has the
// keyboard focus: the session's shortcuts reach it from then on.
bool selectionHasTheKeyboard() {
  const std::optional<xcb_window_t> overlay = test::shownWindow(QRect(300, 200, 400, 300));
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!overlay || !x11 || !x11->isConnected()) return false;
  xcb_connection_t* connection = x11->connection();
  const auto focus = xcbReply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  return focus && focus->focus == *overlay;
}

// Keeps every core busy at this process's priority while it lives.
class BusyCores {
 public:
  BusyCores() {
    for (int core = 0; core < std::max(1, QThread::idealThreadCount()); ++core) {
      threads_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
    }
  }
  ~BusyCores() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The text recognition workers the program's log says it started.
QList<qint64> workersStarted(const QString& log) {
  static const QRegularExpression started(QStringLiteral("Text recognition worker (\\d+) started"));
  QList<qint64> pids;
  for (auto match = started.globalMatch(log); match.hasNext();) pids.append(match.next().captured(1).toLongLong());
  return pids;
}

// Whether the process is gone or dead (a zombie that whoever adopted it did
// not reap yet runs no more), or its id is another program's by now.
bool ended(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  const qsizetype open = line.indexOf('(');
  const qsizetype close = line.lastIndexOf(')');
  if (open < 0 || close < open) return true;
  if (line.mid(open + 1, close - open - 1) != "kelvo-text-reco") return true;
  const char state = close + 2 < line.size() ? line[close + 2] : '?';
  return state == 'Z' || state == 'X';
}

// The workers started, each gone within moments of the program's end: they
// were killed, not left to run on.
::testing::AssertionResult workersEnded(const QString& log) {
  const QList<qint64> pids = workersStarted(log);
  if (pids.isEmpty()) return ::testing::AssertionFailure() << "no text recognition worker was started";
  for (const qint64 pid : pids) {
    if (!QTest::qWaitFor([pid] { return ended(pid); }, 5000)) {
      return ::testing::AssertionFailure() << "the text recognition worker " << pid << " runs on";
    }
  }
  return ::testing::AssertionSuccess();
}

QStringList screenShots(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("Screen Shot *")}, QDir::Files);
}

class QuitWhileRecognisingE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "display", "convert"}) {
      if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) GTEST_SKIP() << tool << " is missing";
    }
    ASSERT_TRUE(scratch.isValid());
    // Under the selection the hot key drags, X11 (300, 200)-(700, 500).
    const QString shown = scratch.filePath(QStringLiteral("words.png"));
    ASSERT_TRUE(writePageOfWords(shown, QStringLiteral("Shown"), 8, {600, 500}));
    viewer.start(QStringLiteral("display"), {QStringLiteral("-geometry"), QStringLiteral("+200+100"),
                                             QStringLiteral("-borderwidth"), QStringLiteral("0"), shown});
    ASSERT_TRUE(viewer.waitForStarted(10000));
  }

  void TearDown() override { test::stopProgram(viewer); }

  QTemporaryDir scratch;
  QProcess viewer;
  test::SignedInKelvo kelvo;
};

TEST_F(QuitWhileRecognisingE2ETest, SigtermRightAfterACaptureOfWordsEndsCleanlyWithinFiveSeconds) {
  const QString captureFolder = kelvo.path(QStringLiteral("Pictures/Kelvo"));
  ASSERT_TRUE(QDir().mkpath(captureFolder));
  const QStringList tags{QStringLiteral("Aa"), QStringLiteral("Bb"), QStringLiteral("Cc"), QStringLiteral("Dd"),
                         QStringLiteral("Ee"), QStringLiteral("Ff")};
  for (const QString& tag : tags) {
    ASSERT_TRUE(writePageOfWords(QDir(captureFolder).filePath(QStringLiteral("Page %1.png").arg(tag)), tag, 30,
                                 {2400, 1500}));
  }
  kelvo.extraEnvironment.append({QStringLiteral("KELVO_TEST_HOLD_TEXT_RECOGNITION"), QStringLiteral("1")});
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eQuitOcrKey42"), [](UserDefaults& defaults) {
    // Recognition at normal priority (the background setting has a test of
    // its own below). The first start's own settings otherwise.
    defaults.setBool(QStringLiteral("settings_migration_v1_keys"), true);
    defaults.setBool(QStringLiteral("enableOCRFeature"), true);
    defaults.setInteger(QStringLiteral("ocrRecognitionObjectsValue"), 0);
    defaults.setInteger(QStringLiteral("ocrCPUUsageType"), 1);
  }));
  ASSERT_TRUE(kelvo.waitForLog("Text recognition held until cancelled")) << kelvo.log().toStdString();
  ASSERT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
  ASSERT_TRUE(QTest::qWaitFor(selectionHasTheKeyboard, 10000)) << kelvo.log().toStdString();
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screenShots(captureFolder).isEmpty(); }, 15000))
      << kelvo.log().toStdString();

  ASSERT_TRUE(kelvo.stop(5000));
  EXPECT_TRUE(workersEnded(kelvo.log()));

  // A recognition cut short is no result: no page is in the index, not even
  // with an empty text, so each is recognised at the next start.
  QFile index(kelvo.path(QStringLiteral("data/kelvo/ocr_menu_items_data.json")));
  const QByteArray indexed = index.open(QIODevice::ReadOnly) ? index.readAll() : QByteArray();
  EXPECT_FALSE(indexed.contains("Page%20")) << indexed.toStdString();
}

TEST_F(QuitWhileRecognisingE2ETest, SigtermWhileEveryCoreIsBusyEndsBackgroundRecognitionCleanly) {
  const QString captureFolder = kelvo.path(QStringLiteral("Pictures/Kelvo"));
  ASSERT_TRUE(QDir().mkpath(captureFolder));
  for (const QString& tag : {QStringLiteral("Aa"), QStringLiteral("Bb"), QStringLiteral("Cc")}) {
    ASSERT_TRUE(writePageOfWords(QDir(captureFolder).filePath(QStringLiteral("Page %1.png").arg(tag)), tag, 10,
                                 {1200, 600}));
  }
  // Held as a recognition that works: it sees the cancellation only once it
  // had the processor for a while.
  kelvo.extraEnvironment.append({QStringLiteral("KELVO_TEST_HOLD_TEXT_RECOGNITION"), QStringLiteral("working")});
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eQuitStarvedOcrKey43"), [](UserDefaults& defaults) {
    defaults.setBool(QStringLiteral("settings_migration_v1_keys"), true);
    defaults.setBool(QStringLiteral("enableOCRFeature"), true);
    defaults.setInteger(QStringLiteral("ocrRecognitionObjectsValue"), 0);
    // In the background: recognition yields to the user's work.
    defaults.setInteger(QStringLiteral("ocrCPUUsageType"), 0);
  }));
  ASSERT_TRUE(kelvo.waitForLog("Text recognition held until cancelled")) << kelvo.log().toStdString();

  {
    // From here on the recognitions under way get no idle core.
    const BusyCores busy;
    ASSERT_TRUE(kelvo.stop(5000));
  }
  EXPECT_TRUE(workersEnded(kelvo.log()));

  QFile index(kelvo.path(QStringLiteral("data/kelvo/ocr_menu_items_data.json")));
  const QByteArray indexed = index.open(QIODevice::ReadOnly) ? index.readAll() : QByteArray();
  EXPECT_FALSE(indexed.contains("Page%20")) << indexed.toStdString();
}

}  // namespace
}  // namespace kelvo
