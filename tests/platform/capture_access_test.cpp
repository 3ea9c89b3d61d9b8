/*
 * Checks that microphone and camera access is judged from the device nodes in a directory, by
 * their names and by whether this user may open them. A temporary directory with ordinary files
 * takes the place of the system's device directory, so the results do not depend on the machine's
 * hardware.
 */
#include "platform/permissions/capture_access.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kelvo {
namespace {

// The permissions are set after closing, because the file has to be writable while it is created.
// A failed ASSERT leaves only this helper, not the calling test.
void touch(const QString& path, QFileDevice::Permissions permissions) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  ASSERT_TRUE(file.setPermissions(permissions));
}

constexpr QFileDevice::Permissions readWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

TEST(CaptureAccessTest, DevicesArePresentAndOpenable) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_FALSE(CaptureAccess::microphoneAllowed(dir.path()));
  EXPECT_FALSE(CaptureAccess::cameraAllowed(dir.path()));

  // Playback nodes, controls and other names are no microphone or camera.
  touch(dir.filePath(QStringLiteral("pcmC0D0p")), readWrite);
  touch(dir.filePath(QStringLiteral("controlC0")), readWrite);
  touch(dir.filePath(QStringLiteral("video")), readWrite);
  touch(dir.filePath(QStringLiteral("videoX1")), readWrite);
  EXPECT_FALSE(CaptureAccess::microphoneAllowed(dir.path()));
  EXPECT_FALSE(CaptureAccess::cameraAllowed(dir.path()));

  // The trailing c, where the playback node above has p, makes this a capture device. Camera
  // numbers may have more than one digit.
  touch(dir.filePath(QStringLiteral("pcmC1D0c")), readWrite);
  touch(dir.filePath(QStringLiteral("video12")), readWrite);
  EXPECT_TRUE(CaptureAccess::microphoneAllowed(dir.path()));
  EXPECT_TRUE(CaptureAccess::cameraAllowed(dir.path()));
}

TEST(CaptureAccessTest, NodesThisUserMayNotOpenDoNotCount) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may open every node";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Being able to read is not enough for the microphone: the node has to be open to writing as
  // well.
  touch(dir.filePath(QStringLiteral("pcmC0D0c")), QFileDevice::ReadOwner);
  touch(dir.filePath(QStringLiteral("video0")), QFileDevice::Permissions());
  EXPECT_FALSE(CaptureAccess::microphoneAllowed(dir.path()));
  EXPECT_FALSE(CaptureAccess::cameraAllowed(dir.path()));
}

TEST(CaptureAccessTest, NoScreenWithoutAGuiApplication) {
  EXPECT_FALSE(CaptureAccess::screenRecordingAllowed());
}

}  // namespace
}  // namespace kelvo
