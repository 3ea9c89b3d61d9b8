// The end of a process under the leak checker of the sanitized build: the
// check runs while threads the process never ended still hold thread-local
// data of modules loaded at run time (Qt Multimedia's and GStreamer's
// plugins, the sound server's client), and it must neither crash on such
// data nor fail the process that ended cleanly.
#include <gtest/gtest.h>

#include <QProcess>

namespace kelvo {
namespace {

TEST(LeakCheckAtTheEnd, AThreadHoldingThreadLocalDataOfALoadedModuleAtAPageStartEndsWithStatusZero) {
#ifndef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "built without the sanitizers";
#endif
  QProcess program;
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QStringLiteral(KELVO_THREAD_LOCAL_END), {QStringLiteral(KELVO_THREAD_LOCAL_MODULE)});
  ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
  ASSERT_TRUE(program.waitForFinished(60000)) << "it did not end";
  const std::string output = program.readAll().toStdString();
  EXPECT_NE(output.find("held after"), std::string::npos) << output;
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
  EXPECT_EQ(program.exitCode(), 0) << output;
}

}  // namespace
}  // namespace kelvo
