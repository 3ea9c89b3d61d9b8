/*
 * Registers a desktop entry at a path the caller picks, then reads its keys back from disk. Each
 * test works in its own temporary directory, so the user's real entries stay untouched.
 */
#include "library/share_entry_registration.h"

#include "platform/urlscheme/desktop_entry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(ShareEntryRegistration, WritesTheSendToKelvoEntryForImagesMoviesAndFiles) {
  QTemporaryDir dir;
  const QString entry = dir.filePath(QStringLiteral("applications/kelvo-share.desktop"));
  // The path contains a space, so Exec must carry it in double quotes with %F outside them;
  // unquoted, it would split into two arguments. The applications folder doesn't exist yet either,
  // so registering has to create it.
  ShareEntryRegistration registration(entry, QStringLiteral("/opt/my apps/kelvo-share"));
  ASSERT_TRUE(registration.registerIfNeeded());
  EXPECT_EQ(desktop_entry::readValue(entry, QStringLiteral("Name")), QStringLiteral("Send to Kelvo"));
  EXPECT_EQ(desktop_entry::readValue(entry, QStringLiteral("MimeType")),
            QStringLiteral("image/*;video/*;application/octet-stream;"));
  EXPECT_EQ(desktop_entry::readValue(entry, QStringLiteral("Exec")), QStringLiteral("\"/opt/my apps/kelvo-share\" %F"));
  EXPECT_EQ(desktop_entry::readValue(entry, QStringLiteral("Type")), QStringLiteral("Application"));
  // Again: unchanged, still fine.
  EXPECT_TRUE(registration.registerIfNeeded());
}

TEST(ShareEntryRegistration, AnUnwritableEntryIsReported) {
  QTemporaryDir dir;
  ShareEntryRegistration registration(dir.path(), QStringLiteral("/usr/bin/kelvo-share"));  // a folder in the way
  EXPECT_FALSE(registration.registerIfNeeded());
}

}  // namespace
}  // namespace kelvo
