/*
 * Checks how the log names its subsystem, masks secrets and hands lines to a sink, with the
 * process-wide organization domain and sink put back by the tests that change them.
 */
#include "platform/logging/log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace kelvo {
namespace {

TEST(LogTest, SubsystemIsTheApplicationIdOrMainApp) {
  const QString domain = QCoreApplication::organizationDomain();
  QCoreApplication::setOrganizationDomain(QString());
  EXPECT_EQ(Log::subsystem(), QStringLiteral("Main app"));
  QCoreApplication::setOrganizationDomain(QStringLiteral("com.tessmarkworks"));
  EXPECT_EQ(Log::subsystem(), QStringLiteral("com.tessmarkworks.") + QCoreApplication::applicationName());
  QCoreApplication::setOrganizationDomain(domain);
  EXPECT_EQ(Log::category(), QStringLiteral("Kelvo app"));
}

TEST(LogTest, MaskedSecretsShowLengthAndDigestPrefixOnly) {
  const QString secret = QStringLiteral("ApiKey-0123456789abcdef");
  const QString masked = Log::masked(secret);
  EXPECT_FALSE(masked.contains(QStringLiteral("0123456789")));
  // The 7 characters of "ApiKey-" and the 16 after them make 23.
  EXPECT_TRUE(masked.contains(QStringLiteral("length=23")));
  EXPECT_EQ(masked, Log::masked(secret)) << "the same secret always masks the same way";
  EXPECT_NE(masked, Log::masked(secret + QLatin1Char('x')));
}

TEST(LogTest, SinkReceivesEveryLevel) {
  QList<std::pair<LogLevel, QString>> lines;
  Log::setSink([&](LogLevel level, const QString& line) { lines.append({level, line}); });
  Log::debug(QStringLiteral("d"));
  Log::error(QStringLiteral("Can't copy screencast to store: %1").arg(errorSuffix(QStringLiteral("disk full"))));
  // Takes the sink away before lines goes out of scope, as the lambda refers to it; the info line
  // that follows must not be captured, so the count stays 2.
  Log::setSink(nullptr);
  Log::info(QStringLiteral("not captured"));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].first, LogLevel::debug);
  EXPECT_EQ(lines[1].second, QStringLiteral("Can't copy screencast to store: Error: \"disk full\""));
}

}  // namespace
}  // namespace kelvo
