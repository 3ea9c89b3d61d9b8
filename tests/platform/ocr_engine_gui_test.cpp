#include "platform/ocr/ocr_engine.h"

#include "platform/dispatch/dispatch_queue.h"

#include <QTest>

#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace kelvo {
namespace {

QImage wordsImage(const QString& text) {
  QImage image(900, 160, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);  // transparency reads as white
  QPainter painter(&image);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(44);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(30, 90, text);
  return image;
}

TEST(OcrEngineTest, OneEnginePerThreadReusedAndFallingBackToEnglish) {
  OcrEngine& first = OcrEngine::forCurrentThread();
  EXPECT_EQ(&first, &OcrEngine::forCurrentThread()) << "made once per thread";
  const OcrEngine* other = nullptr;
  std::thread([&] { other = &OcrEngine::forCurrentThread(); }).join();
  EXPECT_NE(other, &first);

  OcrEngine& fallback = OcrEngine::forCurrentThread(QStringLiteral("zzz"));
  ASSERT_TRUE(fallback.isReady()) << "an uninstalled language falls back to English";
  const OcrResult result = fallback.recognize(wordsImage(QStringLiteral("Plain words here")));
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  ASSERT_EQ(result.lines.size(), 1);
  EXPECT_EQ(result.lines[0].text, QStringLiteral("Plain words here"));
  EXPECT_EQ(result.lines[0].unitBoxes.size(), result.lines[0].text.size());
  EXPECT_TRUE(result.lines[0].unitBoxes[5].isNull()) << "the space between words has no box";
  EXPECT_FALSE(result.lines[0].unitBoxes[0].isNull());
}

// `lines` lines of four words each.
QImage pageOfWords(int lines) {
  QImage image(900, 30 + lines * 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(36);
  painter.setFont(font);
  painter.setPen(Qt::black);
  for (int line = 0; line < lines; ++line) painter.drawText(30, 60 + line * 60, QStringLiteral("Many more words %1").arg(line));
  return image;
}

TEST(OcrEngineTest, ARecognitionEndsBetweenWordsOnceItsScopeSaysCancelled) {
  const QImage page = pageOfWords(12);
  OcrEngine& engine = OcrEngine::forCurrentThread();
  int asked = 0;
  {
    const OcrCancellationScope scope([&asked] { return ++asked > 3; });
    const OcrResult cut = engine.recognize(page);
    EXPECT_FALSE(cut.ok());
    EXPECT_EQ(cut.error, QStringLiteral("The text recognition was cancelled"));
    EXPECT_TRUE(cut.lines.isEmpty());
  }
  EXPECT_LT(asked, 12) << "it stopped after a few of the page's 48 words";

  // The same engine, without a scope or with one that never cancels, reads
  // the whole page.
  EXPECT_FALSE(OcrCancellationScope::isCancelled());
  const OcrResult whole = engine.recognize(page);
  ASSERT_TRUE(whole.ok()) << whole.error.toStdString();
  EXPECT_EQ(whole.lines.size(), 12);
  asked = 0;
  const OcrCancellationScope outer([] { return true; });
  const OcrCancellationScope inner([&asked] { return ++asked < 0; });
  const OcrResult read = engine.recognize(page);
  ASSERT_TRUE(read.ok()) << "the innermost scope counts: " << read.error.toStdString();
  EXPECT_EQ(read.lines.size(), 12);
  EXPECT_GE(asked, 12) << "asked as the words were read";
}

// A thread with a load scope loads its models on the scope's queue, where a
// load asked for by a recognition cancelled meanwhile is not made; a thread
// whose recognition is cancelled loads none.
TEST(OcrEngineTest, ModelsLoadOnTheScopesQueueAndNotForACancelledRecognition) {
  DispatchQueue loads(QStringLiteral("test.engineLoads"));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> busy{false};
  loads.async([&busy, released] {
    busy = true;
    released.wait();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return busy.load(); }, 5000));

  std::atomic<bool> cancelled{false};
  std::atomic<bool> returned{false};
  std::atomic<bool> loadedAgain{false};
  std::promise<void> mayEnd;
  struct Made {
    bool ready = true;
    QString error;
    bool ready2 = false;
  } made;
  std::thread worker([&] {
    const OcrCancellationScope scope([&cancelled] { return cancelled.load(); });
    const OcrEngineLoadScope loading(loads);
    OcrEngine& engine = OcrEngine::forCurrentThread();
    made.ready = engine.isReady();
    made.error = engine.recognize(wordsImage(QStringLiteral("Plain words"))).error;
    returned = true;
    // Once the recognition is wanted again, the models load.
    cancelled = false;
    made.ready2 = OcrEngine::forCurrentThread().isReady();
    loadedAgain = true;
    mayEnd.get_future().wait();
  });
  EXPECT_FALSE(QTest::qWaitFor([&] { return returned.load(); }, 300)) << "the models loaded beside the queue";
  cancelled = true;
  release.set_value();
  ASSERT_TRUE(QTest::qWaitFor([&] { return loadedAgain.load(); }, 30000));
  EXPECT_FALSE(made.ready) << "a cancelled recognition loaded the models";
  EXPECT_EQ(made.error, QStringLiteral("The text recognition was cancelled"));
  EXPECT_TRUE(made.ready2);

  // The engine is freed on the queue as the thread ends.
  std::promise<void> releaseAgain;
  std::shared_future<void> releasedAgain = releaseAgain.get_future().share();
  busy = false;
  loads.async([&busy, releasedAgain] {
    busy = true;
    releasedAgain.wait();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return busy.load(); }, 5000));
  mayEnd.set_value();
  auto ended = std::async(std::launch::async, [&] { worker.join(); });
  EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the engine was freed beside the queue";
  releaseAgain.set_value();
  ended.wait();

  std::thread([&] {
    const OcrCancellationScope scope([] { return true; });
    EXPECT_FALSE(OcrEngine::forCurrentThread().isReady()) << "cancelled before the load";
  }).join();
}

// With a load scope, the steps of a recognition that see no cancellation
// (the copy of the pixels, the page's layout) are made on the scope's
// queue: while the queue is busy the recognition neither returns nor reads
// a word (no word asks whether to stop), and one cancelled by the time the
// queue comes to it recognises nothing.
TEST(OcrEngineTest, TheStepsBeforeTheWordsAreMadeOnTheScopesQueue) {
  DispatchQueue loads(QStringLiteral("test.engineLayouts"));
  const QImage page = pageOfWords(30);
  std::atomic<bool> counting{false};
  std::atomic<int> asked{0};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> returned{false};
  std::promise<void> loaded;
  std::promise<void> first;
  std::promise<void> second;
  OcrResult whole;
  OcrResult cut;
  std::thread worker([&] {
    const OcrCancellationScope scope([&] {
      if (counting) ++asked;
      return cancelled.load();
    });
    const OcrEngineLoadScope loading(loads);
    OcrEngine& engine = OcrEngine::forCurrentThread();
    loaded.set_value();
    first.get_future().wait();
    whole = engine.recognize(page);
    returned = true;
    second.get_future().wait();
    cut = engine.recognize(page);
  });
  loaded.get_future().wait();
  // Busy until let go.
  const auto holdQueue = [&loads](std::shared_future<void> released) {
    std::atomic<bool> busy{false};
    loads.async([&busy, released] {
      busy = true;
      released.wait();
    });
    return QTest::qWaitFor([&] { return busy.load(); }, 5000);
  };

  std::promise<void> release;
  ASSERT_TRUE(holdQueue(release.get_future().share()));
  counting = true;
  first.set_value();
  EXPECT_FALSE(QTest::qWaitFor([&] { return asked > 0 || returned; }, 3000))
      << "the recognition went on beside the busy queue: " << asked << " words read";
  release.set_value();
  ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 60000));
  ASSERT_TRUE(whole.ok()) << whole.error.toStdString();
  EXPECT_EQ(whole.lines.size(), 30);

  std::promise<void> releaseAgain;
  ASSERT_TRUE(holdQueue(releaseAgain.get_future().share()));
  second.set_value();
  cancelled = true;
  releaseAgain.set_value();
  worker.join();
  EXPECT_EQ(cut.error, QStringLiteral("The text recognition was cancelled"));
  EXPECT_TRUE(cut.lines.isEmpty());
}

}  // namespace
}  // namespace kelvo
