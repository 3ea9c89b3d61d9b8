// The four permissions of the permissions window over fake session
// backends: their states in words, colours and buttons, and their actions.
#include "onboarding/permission.h"

#include "onboarding_fakes.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

using Status = DeviceAuthorizationStatus;

// Runs the queued calls. Several passes are made so that a call queued by another one also gets
// its turn before the test checks.
void drainMainQueue() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class RecordingDelegate final : public PermissionDelegate {
 public:
  // Stores the kind of event with the title, as in "change Camera", so one list shows both what
  // happened and to which permission.
  void permissionDidChange(Permission& permission) override { events << QStringLiteral("change ") + permission.title(); }
  void permissionDidReset(Permission& permission) override { events << QStringLiteral("reset ") + permission.title(); }
  QStringList events;
};

class PermissionTest : public ::testing::Test {
 protected:
  // Hands over the same fakes that the test holds, so a field changed later is seen by permissions
  // that already exist.
  Permission::Backends backends() const { return {devices, privacy, settings}; }

  std::shared_ptr<test::FakeDeviceAuthorization> devices = std::make_shared<test::FakeDeviceAuthorization>();
  std::shared_ptr<test::FakePrivacyAccess> privacy = std::make_shared<test::FakePrivacyAccess>();
  std::shared_ptr<test::RecordingPrivacySettings> settings = std::make_shared<test::RecordingPrivacySettings>();
  RecordingDelegate delegate;
};

// The two permissions are made once and read under all four statuses, so this also shows that they
// ask the backend each time and do not keep the first result. Only a device not yet asked offers a
// request; denied and restricted lead to the settings, like granted.
TEST_F(PermissionTest, DeviceStatusesMapToTextColourAndButton) {
  struct Case {
    Status status;
    const char* text;
    QColor color;
    const char* button;
  } cases[] = {
      {Status::authorized, "Granted", Permission::greenColor(), "Open settings"},
      {Status::denied, "Denied", Permission::redColor(), "Open settings"},
      {Status::restricted, "Restricted", Permission::redColor(), "Open settings"},
      {Status::notDetermined, "Not granted", Permission::grayColor(), "Request access"},
  };
  const auto camera = std::make_shared<CameraPermission>(backends());
  const auto microphone = std::make_shared<MicrophonePermission>(backends());
  for (const Case& c : cases) {
    for (const auto& [permission, media] : {std::pair<Permission*, CaptureMediaType>{camera.get(), CaptureMediaType::video},
                                            {microphone.get(), CaptureMediaType::audio}}) {
      // Replaces the whole map, leaving the other medium without an entry. A permission that
      // looked up the wrong medium would read "Not granted" and fail in the first three cases.
      devices->statuses = {{media, c.status}};
      EXPECT_EQ(permission->statusDescription(), QString::fromUtf8(c.text)) << permission->title().toStdString();
      EXPECT_EQ(permission->statusColor(), c.color) << c.text;
      EXPECT_EQ(permission->buttonTitle(), QString::fromUtf8(c.button)) << c.text;
    }
  }
}

// A session consent is known only as yes or no, so a refusal cannot be told from never having
// asked: false gives the gray "Not granted" and keeps the request button.
TEST_F(PermissionTest, SessionConsentsMapToTextColourAndButton) {
  const auto screen = std::make_shared<ScreenRecordingPermission>(backends());
  const auto input = std::make_shared<InputMonitoringPermission>(backends());
  for (bool granted : {true, false}) {
    privacy->screenGranted = privacy->inputGranted = granted;
    for (const Permission* permission : {static_cast<Permission*>(screen.get()), static_cast<Permission*>(input.get())}) {
      EXPECT_EQ(permission->statusDescription(), granted ? QStringLiteral("Granted") : QStringLiteral("Not granted"));
      EXPECT_EQ(permission->statusColor(), granted ? Permission::greenColor() : Permission::grayColor());
      EXPECT_EQ(permission->buttonTitle(), granted ? QStringLiteral("Open settings") : QStringLiteral("Request access"));
    }
  }
}

TEST_F(PermissionTest, TitlesAndIdsAndNoResetOnLinux) {
  const std::vector<std::shared_ptr<Permission>> all = {
      std::make_shared<ScreenRecordingPermission>(backends()), std::make_shared<InputMonitoringPermission>(backends()),
      std::make_shared<CameraPermission>(backends()), std::make_shared<MicrophonePermission>(backends())};
  QStringList titles;
  QSet<QString> ids;
  for (const auto& permission : all) {
    titles << permission->title();
    ids.insert(permission->id());
    EXPECT_FALSE(permission->canReset()) << permission->title().toStdString();
    EXPECT_FALSE(QUuid::fromString(permission->id()).isNull());
  }
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Screen recording"), QStringLiteral("Input Monitoring"),
                                 QStringLiteral("Camera"), QStringLiteral("Microphone")}));
  EXPECT_EQ(ids.size(), 4);
  // The id belongs to the object and not to the kind of permission: a second camera permission
  // gets another one, so ids cannot be used to recognise a kind.
  EXPECT_NE(std::make_shared<CameraPermission>(backends())->id(), all[2]->id());
}

TEST_F(PermissionTest, ADeviceNotAskedYetIsAskedAndTheRowRefreshedWhateverTheAnswer) {
  const auto camera = std::make_shared<CameraPermission>(backends());
  camera->setDelegate(&delegate);
  // A refusal, because the row has to be refreshed for that answer too and not just for a grant.
  devices->answers[CaptureMediaType::video] = false;
  camera->handleAction();
  // The fake has answered by now, inside handleAction. The list is still empty because the
  // permission passes the news on through the event queue, so a delegate is not called from within
  // its own handleAction call.
  EXPECT_TRUE(delegate.events.isEmpty()) << "the row is refreshed on the main queue";
  drainMainQueue();
  EXPECT_EQ(devices->requests, std::vector{CaptureMediaType::video});
  EXPECT_EQ(delegate.events, QStringList{QStringLiteral("change Camera")});
  // The fake turned the status into its answer, and the permission reads it from there.
  EXPECT_EQ(camera->statusDescription(), QStringLiteral("Denied"));
  EXPECT_TRUE(settings->shown.isEmpty());

  // Asked before: where access comes from.
  camera->handleAction();
  drainMainQueue();
  // The status is now denied instead of not determined, so the second action makes no new request
  // and opens the settings at "Camera".
  EXPECT_EQ(devices->requests.size(), 1u);
  EXPECT_EQ(settings->shown, QStringList{QStringLiteral("settings Camera")});
}

// Covers the three ways through the action: already granted opens the settings without asking,
// refused opens them and queues an alert, and granted at the prompt shows nothing.
TEST_F(PermissionTest, SessionConsentGrantedExplainsRefusedExplainsThenAlerts) {
  const auto screen = std::make_shared<ScreenRecordingPermission>(backends());
  screen->handleAction();
  drainMainQueue();
  EXPECT_EQ(settings->shown, QStringList{QStringLiteral("settings ScreenRecording")});
  EXPECT_TRUE(privacy->requests.isEmpty());

  settings->shown.clear();
  privacy->inputGranted = false;
  const auto input = std::make_shared<InputMonitoringPermission>(backends());
  input->handleAction();
  // The refusal comes back from the request at once, so the settings are open before the queue
  // runs; the alert is still waiting in it.
  EXPECT_EQ(settings->shown, QStringList{QStringLiteral("settings InputMonitoring")}) << "the alert comes after";
  drainMainQueue();
  EXPECT_EQ(privacy->requests, QStringList{QStringLiteral("input")});
  // Stops the test before the second entry is read if the alert did not come.
  ASSERT_EQ(settings->shown.size(), 2);
  EXPECT_EQ(settings->shown[1],
            QStringLiteral("alert The access might have been already requested but not granted | You will be redirected to "
                           "Security & Privacy window. Please choose \"Input Monitoring\" and enable checkbox for Kelvo app"));

  // Granted at the prompt: nothing more.
  settings->shown.clear();
  // Only the answer changes; inputGranted stays false, so the action asks again instead of going
  // straight to the settings.
  privacy->inputAnswer = true;
  input->handleAction();
  drainMainQueue();
  EXPECT_TRUE(settings->shown.isEmpty());
}

// Both permissions leave work in the queue, the microphone a refresh and the screen an alert, and
// lose their last owner before it runs. Queued work must therefore neither keep the permission
// alive to report nor touch it once it is gone.
TEST_F(PermissionTest, APermissionGoneBeforeItsAnswerArrivesTellsNobody) {
  auto microphone = std::make_shared<MicrophonePermission>(backends());
  microphone->setDelegate(&delegate);
  microphone->handleAction();
  microphone.reset();
  privacy->screenGranted = false;
  auto screen = std::make_shared<ScreenRecordingPermission>(backends());
  screen->handleAction();
  // Removes the settings entry made during handleAction itself, so that what is left to find can
  // come only from the queue.
  settings->shown.clear();
  screen.reset();
  drainMainQueue();
  EXPECT_TRUE(delegate.events.isEmpty());
  EXPECT_TRUE(settings->shown.isEmpty());
}

TEST(PrivacyExplanationTest, NamesTheDeviceNodesTheirGroupAndWhetherTheyMayBeOpened) {
  QTemporaryDir devices;
  ASSERT_TRUE(devices.isValid());
  // The folder is still empty, so the text has to say that there is no camera instead of listing
  // nodes.
  EXPECT_TRUE(privacyExplanation(QStringLiteral("Camera"), devices.path()).contains(QStringLiteral("no camera")));
  // An ordinary file is enough to be listed as a node, and the test may open it because it has
  // just created it.
  QFile node(devices.filePath(QStringLiteral("video0")));
  ASSERT_TRUE(node.open(QIODevice::WriteOnly));
  node.close();
  // The link's target does not exist, so it cannot be opened whatever rights the test runs with;
  // taking away the file's permissions would not stop a superuser.
  ASSERT_TRUE(QFile::link(devices.filePath(QStringLiteral("gone")), devices.filePath(QStringLiteral("video1"))));
  const QString text = privacyExplanation(QStringLiteral("Camera"), devices.path());
  EXPECT_TRUE(text.contains(devices.filePath(QStringLiteral("video0")) + QStringLiteral("  group \""))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("(you may open it)")));
  EXPECT_TRUE(text.contains(QStringLiteral("(you may not open it)")));
  // The microphone takes two folders. Both point at the one that holds just video entries, which
  // must not be counted as sound devices.
  EXPECT_TRUE(privacyExplanation(QStringLiteral("Microphone"), devices.path(), devices.path())
                  .contains(QStringLiteral("None was found")));
  EXPECT_TRUE(privacyExplanation(QStringLiteral("ScreenRecording")).contains(QStringLiteral("X11")));
}

}  // namespace
}  // namespace kelvo
