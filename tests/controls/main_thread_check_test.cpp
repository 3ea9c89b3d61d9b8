/*
 * Runs the check once on the test's own thread and once on a second one, and expects the log sink
 * to catch a single fault line, the second call's.
 */
#include "controls/main_thread_check.h"

#include <gtest/gtest.h>

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <thread>

#include "platform/logging/log.h"

namespace kelvo {
namespace {

TEST(MainThreadCheckTest, ReportsOnlyCallsFromOtherThreads) {
  QMutex mutex;
  QList<QPair<LogLevel, QString>> lines;
  Log::setSink([&](LogLevel level, const QString& line) {
    QMutexLocker lock(&mutex);
    lines.append({level, line});
  });
  checkMainThread("StyledButton::setTitle");
  std::thread background([] { checkMainThread("StyledButton::setTitle"); });
  background.join();
  // The sink refers to this test's locals, so it must not outlive them.
  Log::setSink(nullptr);

  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].first, LogLevel::fault);
  EXPECT_EQ(lines[0].second, QStringLiteral("StyledButton::setTitle must run on the main thread"));
}

}  // namespace
}  // namespace kelvo
