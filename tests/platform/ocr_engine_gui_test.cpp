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
