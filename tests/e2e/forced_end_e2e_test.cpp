// An end the watchdog has to cut is no clean end: the process says on
// standard error which wait was cut, ends with a status that is not 0, and
// the harness that stops the program after every end-to-end test fails on
// it. The watchdog counts from the termination signal itself, also when the
// main thread never comes back to the event loop.
#include "signed_in_kelvo.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace kelvo {
namespace {

struct ForcedEnd {
  const char* mode;
  const char* cutWait;
};

class ForcedEndE2ETest : public ::testing::TestWithParam<ForcedEnd> {};

TEST_P(ForcedEndE2ETest, TheWatchdogEndsTheProgramWithAStatusTheHarnessRefuses) {
  QTemporaryDir internalFolder;
  ASSERT_TRUE(internalFolder.isValid());
  QProcess program;
  test::endWithThisProcess(program);
  program.start(QStringLiteral(KELVO_BINARY_DIR "/tests/kelvo_hanging_end"), {QString::fromLatin1(GetParam().mode)});
  ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.readAllStandardOutput().contains("ready") ||
                                           program.state() == QProcess::NotRunning; },
                              30000));
  ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();

  // Well past the deadline, so the process ends by itself.
  const ::testing::AssertionResult ended = test::terminateCleanly(program, internalFolder.path(), 30000);
  EXPECT_FALSE(ended);
  EXPECT_NE(std::string(ended.message()).find("ended with status 70"), std::string::npos) << ended.message();
  const QString standardError = QString::fromUtf8(program.readAllStandardError());
  EXPECT_TRUE(standardError.contains(QStringLiteral("took too long")) &&
              standardError.contains(QString::fromLatin1(GetParam().cutWait)))
      << standardError.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ForcedEndE2ETest,
    ::testing::Values(ForcedEnd{"busy", "the event loop, which did not come round to end"},
                      ForcedEnd{"end", "a step that never ends"}),
    [](const ::testing::TestParamInfo<ForcedEnd>& info) {
      return std::string(info.param.mode) == "busy" ? std::string("WithTheMainThreadBusy")
                                                    : std::string("InAStepOfItsEnd");
    });

}  // namespace
}  // namespace kelvo
