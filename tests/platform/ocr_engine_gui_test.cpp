#include "platform/ocr/ocr_engine.h"

#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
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

TEST(OcrEngineTest, IdlePriorityMovesOnlyTheCallingThread) {
  int policy = -1;
  std::thread([&] {
    setCurrentThreadIdlePriority();
    sched_param parameters{};
    pthread_getschedparam(pthread_self(), &policy, &parameters);
  }).join();
  EXPECT_EQ(policy, SCHED_IDLE);
  sched_param parameters{};
  int own = -1;
  pthread_getschedparam(pthread_self(), &own, &parameters);
  EXPECT_NE(own, SCHED_IDLE);
}

}  // namespace
}  // namespace kelvo
