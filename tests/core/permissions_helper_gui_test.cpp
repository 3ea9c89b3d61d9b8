#include "core/permissions_helper.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>

#include <thread>

namespace kelvo {
namespace {

// The test desktop is an X11 server that lets every client read the screen.
TEST(PermissionsHelperTest, ScreenRecordingIsAllowedOnX11FromAnyThread) {
  const PermissionsHelper helper;
  EXPECT_TRUE(helper.hasScreenRecordingPermission());
  bool fromWorker = false;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    fromWorker = helper.hasScreenRecordingPermission();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_TRUE(fromWorker);
}

TEST(PermissionsHelperTest, ThereIsNoConsentToReset) {
  PermissionsHelper helper;
  EXPECT_FALSE(helper.resetPrivacyPermission(QStringLiteral("ScreenCapture")));
}

}  // namespace
}  // namespace kelvo
