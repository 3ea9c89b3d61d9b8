#include "core/terminal_executor.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(TerminalExecutorTest, ArgumentsReachTheProgramUnchanged) {
  const QStringList arguments = {
      QStringLiteral("two words"), QStringLiteral("\"double\" and 'single' quotes"), QStringLiteral("$HOME;|&*"),
      QString(), QStringLiteral("ünïcødé ⌘")};
  const std::optional<QString> output =
      TerminalExecutor().execute(QStringLiteral("/usr/bin/printf"), QStringList{QStringLiteral("[%s]\\n")} + arguments);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(*output, QStringLiteral("[two words]\n[\"double\" and 'single' quotes]\n[$HOME;|&*]\n[]\n[ünïcødé ⌘]\n"));
}

TEST(TerminalExecutorTest, CommandLineIsSplitAtEveryBlank) {
  struct Case {
    const char* line;
    const char* output;
  } cases[] = {
      {"/usr/bin/printf [%s]\\n a b", "[a]\n[b]\n"},
      // Two blanks in a row give an empty argument; quotes are plain text.
      {"/usr/bin/printf [%s]\\n a  \"b", "[a]\n[]\n[\"b]\n"},
      {"/bin/echo 500", "500\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalExecutor().execute(QString::fromUtf8(c.line)), QString::fromUtf8(c.output)) << c.line;
  }
}

TEST(TerminalExecutorTest, ReadsLargeOutputWhileTheProgramRuns) {
  // Far more than a pipe holds: the program would block if nobody read.
  const std::optional<QString> output = TerminalExecutor().execute(
      QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("head -c 1048576 /dev/zero | tr '\\0' x; echo end")});
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->size(), 1048576 + 4);
  EXPECT_TRUE(output->endsWith(QStringLiteral("xxend\n")));
}

TEST(TerminalExecutorTest, FailuresAndOddOutput) {
  const TerminalExecutor executor;
  EXPECT_EQ(executor.execute(QStringLiteral("/nonexistent/program"), {}), std::nullopt);
  EXPECT_EQ(executor.execute(QStringLiteral("/nonexistent/program --flag")), std::nullopt);
  // Standard error is not part of the result; the exit status does not matter.
  EXPECT_EQ(executor.execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3")}),
            QStringLiteral("out\n"));
  EXPECT_EQ(executor.execute(QStringLiteral("/bin/true")), QString());
  // Not UTF-8: the empty text.
  EXPECT_EQ(executor.execute(QStringLiteral("/usr/bin/printf"), {QStringLiteral("abc\\377\\376")}), QString());
}

}  // namespace
}  // namespace kelvo
