#include "platform/loginitem/login_item.h"
#include "platform/urlscheme/desktop_entry.h"
#include "platform/urlscheme/single_instance.h"
#include "platform/urlscheme/url_scheme_registration.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace kelvo {
namespace {

TEST(DesktopEntryTest, ExecLinesQuoteWhatTheShellWouldSplit) {
  struct Case {
    QString program;
    QStringList arguments;
    QString expected;
  } cases[] = {
      {"/usr/bin/kelvo", {"--login-item"}, "/usr/bin/kelvo --login-item"},
      {"/opt/My Apps/kelvo", {"%u"}, "\"/opt/My Apps/kelvo\" %u"},
      // Inside quotes '"', '`', '$' and '\' are escaped, and the backslashes
      // are escaped once more as the file's string values require.
      {"/tmp/a\"b$c`d\\e/kelvo", {}, "\"/tmp/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e/kelvo\""},
      {"/usr/bin/kelvo", {"100%"}, "/usr/bin/kelvo 100%%"},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(desktop_entry::execLine(testCase.program, testCase.arguments), testCase.expected)
        << testCase.program.toStdString();
  }
}

TEST(DesktopEntryTest, WriteIfChangedOnlyWritesNewContents) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("sub/dir/entry.desktop"));
  bool changed = false;
  QString error;
  ASSERT_TRUE(desktop_entry::writeIfChanged(path, "[Desktop Entry]\nName=A\n", &error, &changed));
  EXPECT_TRUE(changed);
  ASSERT_TRUE(desktop_entry::writeIfChanged(path, "[Desktop Entry]\nName=A\n", &error, &changed));
  EXPECT_FALSE(changed);
  EXPECT_EQ(desktop_entry::readValue(path, QStringLiteral("Name")), QStringLiteral("A"));
  EXPECT_FALSE(desktop_entry::readValue(path, QStringLiteral("Exec")).has_value());
}

TEST(LoginItemTest, EnabledMeansTheEntryExistsAndIsNotHidden) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("autostart/kelvo.desktop"));
  LoginItem item(path, QStringLiteral("/opt/Kelvo Build/kelvo"));
  EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

  QString error;
  ASSERT_TRUE(item.registerItem(&error)) << error.toStdString();
  EXPECT_EQ(item.status(), LoginItem::Status::enabled);
  EXPECT_EQ(desktop_entry::readValue(path, QStringLiteral("Exec")),
            QStringLiteral("\"/opt/Kelvo Build/kelvo\" --login-item"));

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("Hidden=true\n");
  file.close();
  EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

  ASSERT_TRUE(item.unregisterItem(&error));
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(item.unregisterItem(&error)) << "unregistering twice is not an error";
}

TEST(UrlSchemeRegistrationTest, EntryNamesTheSchemeAndTheProgram) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("applications/kelvo.desktop"));
  UrlSchemeRegistration registration(path, QStringLiteral("/usr/bin/kelvo"));
  ASSERT_TRUE(registration.registerIfNeeded());
  EXPECT_EQ(desktop_entry::readValue(path, QStringLiteral("MimeType")), QStringLiteral("x-scheme-handler/kelvo;"));
  EXPECT_EQ(desktop_entry::readValue(path, QStringLiteral("Exec")), QStringLiteral("/usr/bin/kelvo %u"));
}

TEST(SingleInstanceTest, SecondProcessHandsItsLinksToTheFirst) {
  QTemporaryDir folder;
  const QString socket = folder.filePath(QStringLiteral("kelvo.socket"));
  SingleInstance primary(socket);
  QString error;
  ASSERT_EQ(primary.claim({}, &error), SingleInstance::Outcome::becamePrimary) << error.toStdString();
  ASSERT_TRUE(primary.listen(&error)) << error.toStdString();
  QSignalSpy received(&primary, &SingleInstance::messagesReceived);

  // The second instance blocks while it waits for the answer, so it runs on
  // a thread of its own while this one serves.
  SingleInstance::Outcome outcome = SingleInstance::Outcome::failed;
  std::thread second([&] {
    SingleInstance other(socket);
    QString otherError;
    outcome = other.claim({QStringLiteral("kelvo://setup?key=abc"), QStringLiteral("kelvo://x")}, &otherError);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 5000));
  second.join();

  EXPECT_EQ(outcome, SingleInstance::Outcome::handedOver);
  EXPECT_EQ(received.front().front().toStringList(),
            (QStringList{QStringLiteral("kelvo://setup?key=abc"), QStringLiteral("kelvo://x")}));
}

TEST(SingleInstanceTest, StaleSocketOfADeadProcessIsTakenOver) {
  QTemporaryDir folder;
  const QString socket = folder.filePath(QStringLiteral("kelvo.socket"));
  QFile stale(socket);
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  EXPECT_FALSE(SingleInstance::send(socket, {QStringLiteral("x")}, 200));

  SingleInstance instance(socket);
  QString error;
  ASSERT_EQ(instance.claim({}, &error), SingleInstance::Outcome::becamePrimary);
  EXPECT_TRUE(instance.listen(&error)) << error.toStdString();
}

}  // namespace
}  // namespace kelvo
