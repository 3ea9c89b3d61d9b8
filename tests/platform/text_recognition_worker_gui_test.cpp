#include "platform/ocr/text_recognition_worker.h"

#include "platform/logging/log.h"
#include "platform/ocr/ocr_engine.h"

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace kelvo {
namespace {

// Lines of words in black; on transparency (read as white) when `clear`.
QImage pageOfWords(const QStringList& lines, QSize size, bool clear = false) {
  QImage image(size, clear ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  image.fill(clear ? Qt::transparent : Qt::white);
  QPainter painter(&image);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(34);
  painter.setFont(font);
  painter.setPen(Qt::black);
  for (qsizetype line = 0; line < lines.size(); ++line) painter.drawText(30, 60 + int(line) * 56, lines[line]);
  return image;
}

// Whether the process is gone or dead (a zombie nobody reaped yet counts:
// it runs no more).
bool ended(pid_t pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  const char state = close >= 0 && close + 2 < line.size() ? line[close + 2] : '?';
  return state == 'Z' || state == 'X';
}

// The ids of the workers started, from the log.
class StartedWorkers {
 public:
  StartedWorkers() {
    Log::setSink([this](LogLevel, const QString& message) {
      static const QRegularExpression started(QStringLiteral("^Text recognition worker (\\d+) started"));
      const QRegularExpressionMatch match = started.match(message);
      std::lock_guard lock(mutex_);
      if (match.hasMatch()) pids_.append(match.captured(1).toInt());
      messages_.append(message);
    });
  }
  ~StartedWorkers() { Log::setSink(nullptr); }
  QList<pid_t> pids() const {
    std::lock_guard lock(mutex_);
    return pids_;
  }
  QStringList messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  mutable std::mutex mutex_;
  QList<pid_t> pids_;
  QStringList messages_;
};

void expectSameResult(const OcrResult& worker, const OcrResult& here, const char* page) {
  SCOPED_TRACE(page);
  ASSERT_TRUE(worker.ok()) << worker.error.toStdString();
  ASSERT_TRUE(here.ok()) << here.error.toStdString();
  ASSERT_EQ(worker.lines.size(), here.lines.size());
  for (qsizetype line = 0; line < here.lines.size(); ++line) {
    EXPECT_EQ(worker.lines[line].text, here.lines[line].text);
    EXPECT_EQ(worker.lines[line].unitBoxes, here.lines[line].unitBoxes) << "line " << line;
  }
}

// The worker's results are those of the engine in this process, boxes and
// all, image after image in one process, for a language it falls back from
// as well.
TEST(TextRecognitionWorkerTest, RecognisesAsTheEngineOfThisProcess) {
  const StartedWorkers started;
  const QImage words = pageOfWords({QStringLiteral("Plain words here"), QStringLiteral("mail me: a.b@c.example")},
                                   {900, 160}, true);
  QStringList many;
  for (int line = 0; line < 10; ++line) many << QStringLiteral("Many more words %1 çà ü").arg(line);
  const QImage page = pageOfWords(many, {1100, 620});
  QImage blank(400, 300, QImage::Format_RGB32);
  blank.fill(Qt::white);

  OcrEngine here(QStringLiteral("eng"));
  ASSERT_TRUE(here.isReady()) << here.initError().toStdString();
  TextRecognitionWorker worker(KELVO_TEXT_RECOGNITION_WORKER, QStringLiteral("eng"));
  expectSameResult(worker.recognize(words), here.recognize(words), "words on transparency");
  const pid_t first = worker.processId();
  EXPECT_GT(first, 0);
  expectSameResult(worker.recognize(page), here.recognize(page), "a page of lines");
  const OcrResult none = worker.recognize(blank);
  EXPECT_TRUE(none.ok()) << none.error.toStdString();
  EXPECT_TRUE(none.lines.isEmpty());
  EXPECT_EQ(worker.processId(), first) << "one process serves every image";
  EXPECT_EQ(started.pids().size(), 1);

  TextRecognitionWorker fallback(KELVO_TEXT_RECOGNITION_WORKER, QStringLiteral("zzz"));
  expectSameResult(fallback.recognize(words), here.recognize(words), "an uninstalled language");
}

struct Failure {
  const char* behaviour;
  // What the recognition's error says.
  const char* says;
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.behaviour; }

class FailingWorkerTest : public ::testing::TestWithParam<Failure> {};

// A worker that dies or answers what is no result fails that recognition
// alone, with an error that says so (logged); the next recognition starts a
// fresh worker, and the failed one does not run on.
TEST_P(FailingWorkerTest, FailsThatRecognitionAndTheNextStartsAFreshWorker) {
  const StartedWorkers started;
  // Larger than what the socket holds: the worker has to read it.
  const QImage page = pageOfWords({QStringLiteral("Some words")}, {1400, 900});
  qputenv("KELVO_FAKE_TEXT_RECOGNITION", GetParam().behaviour);
  TextRecognitionWorker worker(KELVO_TEXT_RECOGNITION_FAKE, QStringLiteral("eng"));
  const OcrResult failed = worker.recognize(page);
  EXPECT_FALSE(failed.ok());
  EXPECT_TRUE(failed.lines.isEmpty());
  EXPECT_TRUE(failed.error.contains(QString::fromUtf8(GetParam().says))) << failed.error.toStdString();
  EXPECT_TRUE(started.messages().contains(failed.error)) << "logged";
  EXPECT_EQ(worker.processId(), 0);
  ASSERT_EQ(started.pids().size(), 1);
  const pid_t bad = started.pids().first();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ended(bad); }, 10000)) << "the failed worker runs on";

  qputenv("KELVO_FAKE_TEXT_RECOGNITION", "answer");
  const OcrResult next = worker.recognize(page);
  ASSERT_TRUE(next.ok()) << next.error.toStdString();
  ASSERT_EQ(next.lines.size(), 1);
  EXPECT_EQ(next.lines[0].text, QStringLiteral("Hi"));
  EXPECT_EQ(next.lines[0].unitBoxes, (QList<QRect>{QRect(10, 10, 8, 12), QRect(20, 10, 4, 12)}));
  ASSERT_EQ(started.pids().size(), 2);
  EXPECT_NE(started.pids()[1], bad);
  EXPECT_EQ(worker.processId(), started.pids()[1]);
}

INSTANTIATE_TEST_SUITE_P(TextRecognitionWorkerTest, FailingWorkerTest,
                         ::testing::Values(Failure{"crash", "before it answered"},
                                           Failure{"exit", "before it answered"},
                                           Failure{"garbage", "answered something else than a result"},
                                           Failure{"miscounted", "answered something else than a result"},
                                           Failure{"endless", "answered something else than a result"},
                                           Failure{"twice", "answered something else than a result"},
                                           Failure{"early", "answered before it had the image"}),
                         [](const auto& info) { return std::string(info.param.behaviour); });

// A worker killed from outside while it recognises fails that recognition,
// and the next one gets a fresh worker.
TEST(TextRecognitionWorkerTest, AWorkerKilledWhileItRecognisesFailsThatRecognition) {
  const StartedWorkers started;
  const QImage page = pageOfWords({QStringLiteral("Some words")}, {600, 200});
  qputenv("KELVO_FAKE_TEXT_RECOGNITION", "hold");
  TextRecognitionWorker worker(KELVO_TEXT_RECOGNITION_FAKE, QStringLiteral("eng"));
  std::atomic<bool> returned{false};
  OcrResult failed;
  std::thread recognising([&] {
    failed = worker.recognize(page);
    returned = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !started.pids().isEmpty(); }, 10000));
  const pid_t held = started.pids().first();
  ASSERT_EQ(::kill(held, SIGKILL), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 10000));
  recognising.join();
  // Killed as it took the image or held it.
  EXPECT_TRUE(failed.error.contains(QRegularExpression(QStringLiteral("^The text recognition worker %1 .*before it (answered|had the image)$").arg(held))))
      << failed.error.toStdString();

  qputenv("KELVO_FAKE_TEXT_RECOGNITION", "answer");
  const OcrResult next = worker.recognize(page);
  EXPECT_TRUE(next.ok()) << next.error.toStdString();
  ASSERT_EQ(started.pids().size(), 2);
  EXPECT_NE(started.pids()[1], held);
}

// A recognition whose scope says cancelled ends within moments, the worker
// killed, also one loading its models or laying out a page (held here), and
// without waiting for the worker to be gone: while the image is sent (to a
// worker that takes none of it) and while the answer is awaited (the image,
// small, went at once).
TEST(TextRecognitionWorkerTest, ACancelledRecognitionEndsAtOnceAndKillsItsWorker) {
  struct Case {
    const char* behaviour;
    QSize size;
  };
  for (const Case& held : {Case{"deaf", {1400, 900}}, Case{"hold", {60, 40}}}) {
    SCOPED_TRACE(held.behaviour);
    const StartedWorkers started;
    const QImage page = pageOfWords({QStringLiteral("Some words")}, held.size);
    qputenv("KELVO_FAKE_TEXT_RECOGNITION", held.behaviour);
    std::atomic<bool> cancelled{false};
    std::atomic<bool> returned{false};
    OcrResult cut;
    pid_t during = 0;
    std::thread recognising([&] {
      TextRecognitionWorker worker(KELVO_TEXT_RECOGNITION_FAKE, QStringLiteral("eng"));
      const OcrCancellationScope scope([&] { return cancelled.load(); });
      cut = worker.recognize(page);
      during = worker.processId();
      returned = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.pids().isEmpty(); }, 10000));
    const pid_t worker = started.pids().first();
    EXPECT_FALSE(returned.load());
    cancelled = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 10000));
    recognising.join();
    EXPECT_EQ(cut.error, QStringLiteral("The text recognition was cancelled"));
    EXPECT_EQ(during, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended(worker); }, 10000)) << "the worker runs on";
  }

  // Cancelled before it starts, none is started.
  const StartedWorkers started;
  std::thread([] {
    const QImage page = pageOfWords({QStringLiteral("Some words")}, {60, 40});
    TextRecognitionWorker worker(KELVO_TEXT_RECOGNITION_FAKE, QStringLiteral("eng"));
    const OcrCancellationScope scope([] { return true; });
    EXPECT_EQ(worker.recognize(page).error, QStringLiteral("The text recognition was cancelled"));
  }).join();
  EXPECT_TRUE(started.pids().isEmpty());
}

}  // namespace
}  // namespace kelvo
