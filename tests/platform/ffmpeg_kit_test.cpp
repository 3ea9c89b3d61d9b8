/*
 * Starts ffmpeg sessions through an owner object and checks what they report: log lines, return
 * codes, the trace of a failed run, and how a run ends when it is cancelled or its owner is
 * destroyed. Shell scripts written to a temporary directory play the program, except for one run
 * of the real ffmpeg. Callbacks arrive on session threads and fill a record under its mutex, while
 * the test thread waits on a condition variable. The program path and the grace period are static
 * settings, so they are set before a run starts and put back after each test.
 */
#include "platform/ffmpeg/ffmpeg_kit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <future>
#include <vector>
#include <mutex>

namespace kelvo {
namespace {

// One run's log lines and its end, collected from the session's thread.
struct FFmpegRun {
  // Guards lines and finished while the run is going. The tests read both without it after
  // waitForEnd has returned true, so they rely on completion being the last callback.
  std::mutex mutex;
  std::condition_variable changed;
  QStringList lines;
  FFmpegSessionPtr finished;

  // Both callbacks keep a pointer to this run, so it must outlive every session it starts.
  FFmpegSessionPtr start(const QStringList& arguments) {
    return sessions.executeWithArgumentsAsync(
        arguments,
        [this](const FFmpegSessionPtr& session) {
          std::lock_guard lock(mutex);
          finished = session;
          changed.notify_all();
        },
        [this](const FFmpegLog& log) {
          std::lock_guard lock(mutex);
          lines.push_back(log.message);
          changed.notify_all();
        });
  }
  // The predicate is checked before the first wait, so an end that came earlier still counts. A
  // timeout gives false instead of blocking the test.
  bool waitForEnd(int ms = 20000) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return finished != nullptr; });
  }
  bool waitForLine(int ms = 20000) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !lines.isEmpty(); });
  }
  // Last: its end joins the threads that call the members above.
  FFmpegSessions sessions;
};

class FFmpegKitTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The cancel test starts its first run without setting a program, so a script path left by an
    // earlier test would be used there instead of ffmpeg.
    FFmpegKit::setExecutable({});
    FFmpegKit::setCancelGracePeriod(std::chrono::milliseconds(2000));
  }
  // A stand-in program: a shell script.
  QString script(const QString& name, const QByteArray& body) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    // Closing flushes the text to disk. Linux also refuses to execute a file that is still open
    // for writing.
    file.close();
    // The shell has to read the script as well as start it, so both owner bits are needed.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(FFmpegKitTest, LogIsSplitAtReturnsAndNewlinesAndArgumentsArriveWhole) {
  // "last" has no newline, so it joins the first echo and is expected as "lastarg:-i". The empty
  // line between the two newlines is expected to be dropped. The read must fail at once, or its
  // message would appear as an extra line.
  FFmpegKit::setExecutable(script(QStringLiteral("ffmpeg"),
                                  "printf 'frame=1 time=00:00:01.00\\rframe=2 time=00:00:02.00\\n\\nlast' >&2\n"
                                  "for a in \"$@\"; do echo \"arg:$a\" >&2; done\n"
                                  "read line && echo 'stdin had data' >&2\n"
                                  "exit 0\n"));
  FFmpegRun run;
  const auto session = run.start({QStringLiteral("-i"), QStringLiteral("/a b/it's; $(x).mp4")});
  ASSERT_TRUE(run.waitForEnd());
  EXPECT_EQ(run.finished, session);
  EXPECT_TRUE(ReturnCode::isSuccess(session->returnCode()));
  EXPECT_EQ(run.lines, (QStringList{QStringLiteral("frame=1 time=00:00:01.00"), QStringLiteral("frame=2 time=00:00:02.00"),
                                    QStringLiteral("lastarg:-i"), QStringLiteral("arg:/a b/it's; $(x).mp4")}));
  EXPECT_EQ(session->failStackTrace(), std::nullopt);
}

TEST_F(FFmpegKitTest, ErrorsCarryTheLastLinesAndAMissingProgramSaysItCouldNotStart) {
  // Writes 25 lines: two of banner, line0 to line19, then three more. A trace that begins at line9
  // has dropped the first eleven, the two banner lines and line0 to line8.
  FFmpegKit::setExecutable(script(QStringLiteral("ffmpeg"), "echo 'ffmpeg version 5' >&2; echo '  built with gcc' >&2\n"
                                  "i=0; while [ $i -lt 20 ]; do echo line$i >&2; i=$((i+1)); done\n"
                                  "echo 'ffmpeg version 5' >&2; echo '  configuration: x' >&2; echo 'bad input' >&2\nexit 3\n"));
  FFmpegRun failing;
  const auto session = failing.start({});
  ASSERT_TRUE(failing.waitForEnd());
  ASSERT_TRUE(session->returnCode());
  EXPECT_EQ(session->returnCode()->kind(), ReturnCode::Kind::error);
  EXPECT_EQ(session->returnCode()->value(), 3);
  EXPECT_FALSE(ReturnCode::isCancel(session->returnCode()));
  const QStringList trace = session->failStackTrace().value_or(QString()).split(u'\n');
  EXPECT_EQ(trace.size(), FFmpegKit::traceLineCount);
  EXPECT_EQ(trace.back(), QStringLiteral("bad input"));
  EXPECT_EQ(trace.front(), QStringLiteral("line9"));

  // Nothing exists at this path. Even then the session has to complete through the callback, with
  // an error code and a trace, or waitForEnd would time out.
  FFmpegKit::setExecutable(dir_.filePath(QStringLiteral("no-such-ffmpeg")));
  FFmpegRun missing;
  const auto absent = missing.start({});
  ASSERT_TRUE(missing.waitForEnd());
  EXPECT_EQ(absent->returnCode()->kind(), ReturnCode::Kind::error);
  EXPECT_TRUE(absent->failStackTrace().value_or(QString()).startsWith(QStringLiteral("ffmpeg could not start")));
  EXPECT_NE(absent->sessionId(), session->sessionId());
}

TEST_F(FFmpegKitTest, CancelStopsARealRunAndKillsAProgramThatIgnoresTerm) {
  // The test source has no end and -re plays it at its own rate, so this run stops only when it is
  // cancelled.
  FFmpegRun real;
  const auto session = real.start({QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("testsrc=size=64x64:rate=10"), QStringLiteral("-f"), QStringLiteral("null"),
                                   QStringLiteral("-")});
  ASSERT_TRUE(real.waitForLine());
  FFmpegKit::cancel(session->sessionId());
  ASSERT_TRUE(real.waitForEnd());
  EXPECT_TRUE(ReturnCode::isCancel(session->returnCode()));

  FFmpegKit::setCancelGracePeriod(std::chrono::milliseconds(200));
  // The trap is set before "started" is printed. Once that line has arrived, the script is known
  // to ignore TERM, so only the kill after the 200 ms grace period can end it.
  FFmpegKit::setExecutable(script(QStringLiteral("stubborn"), "trap '' TERM\necho started >&2\nwhile true; do sleep 0.1; done\n"));
  FFmpegRun stubborn;
  const auto held = stubborn.start({});
  ASSERT_TRUE(stubborn.waitForLine());
  FFmpegKit::cancel(held->sessionId());
  ASSERT_TRUE(stubborn.waitForEnd(5000));
  EXPECT_TRUE(ReturnCode::isCancel(held->returnCode()));
  // A finished or unknown session is left alone.
  FFmpegKit::cancel(held->sessionId());
  FFmpegKit::cancel(-1);
}

// The owner's end kills what still runs, without the grace period a cancel
// gives, and returns once every session has completed and its thread ended.
TEST_F(FFmpegKitTest, TheEndOfTheSessionsKillsTheirRunsAndJoinsTheirThreads) {
  // Far longer than the 20 seconds allowed for the end below, so an owner that waited out the
  // grace period would fail the test.
  FFmpegKit::setCancelGracePeriod(std::chrono::minutes(10));
  FFmpegKit::setExecutable(script(QStringLiteral("stubborn"), "trap '' TERM\necho started >&2\nwhile true; do sleep 0.1; done\n"));
  struct ThreadEnd {
    std::atomic<int>* ended = nullptr;
    ~ThreadEnd() {
      if (ended) ++*ended;
    }
  };
  // The counters are declared before the owner because the callbacks refer to them, and so they
  // outlive it.
  std::atomic<int> threadsEnded{0};
  std::atomic<int> completed{0};
  std::atomic<int> started{0};
  std::vector<FFmpegSessionPtr> held;
  auto sessions = std::make_unique<FFmpegSessions>();
  constexpr int count = 2;
  for (int i = 0; i < count; ++i) {
    held.push_back(sessions->executeWithArgumentsAsync(
        {},
        [&](const FFmpegSessionPtr&) {
          // Built once on each thread that runs this callback and destroyed when that thread
          // exits. The count reaches two only if two separate threads have ended.
          thread_local ThreadEnd end;
          end.ended = &threadsEnded;
          ++completed;
        },
        [&](const FFmpegLog&) { ++started; }));
  }
  // Each script prints a single line, so two lines mean that both ignore TERM by now.
  ASSERT_TRUE(QTest::qWaitFor([&] { return started.load() >= count; }, 20000));
  EXPECT_EQ(sessions->runningCount(), count);

  // Runs on another thread so that the wait for it can have a limit.
  auto ending = std::async(std::launch::async, [&] { sessions.reset(); });
  ASSERT_EQ(ending.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the end waited for the grace period";
  EXPECT_EQ(completed.load(), count);
  EXPECT_EQ(threadsEnded.load(), count) << "a session's thread is left";
  for (const auto& session : held) EXPECT_TRUE(ReturnCode::isCancel(session->returnCode()));
}

}  // namespace
}  // namespace kelvo
