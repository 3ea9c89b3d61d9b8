// The permissions window on the test desktop: its rows, its size and how it
// follows the permissions.
#include "onboarding/permissions_scene_assembler.h"
#include "onboarding/permissions_view_controller.h"

#include "onboarding/privacy_settings_presenter.h"
#include "onboarding_fakes.h"
#include "platform/logging/log.h"
#include "support/english_texts.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

// The window is built over the same shared fakes that the test holds. A test can therefore change
// a status or read a recorded call afterwards, and the window and the test see the same state.
class PermissionsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the window is built, because RowsShowTheStateAndOfferNoReset reads the labels
    // without showing or activating it. The two statuses differ so that both button texts occur:
    // "Open settings" for denied and "Request access" for not determined.
    devices->statuses = {{CaptureMediaType::video, DeviceAuthorizationStatus::denied},
                         {CaptureMediaType::audio, DeviceAuthorizationStatus::notDetermined}};
    window = new PermissionsWindowController({devices, privacy, settings});
  }
  // The QPointer turns null if the window has already been destroyed, and deleting null does
  // nothing, so there is no double delete. It does not own the window, so without this line the
  // window would leak.
  void TearDown() override { delete window.data(); }

  // Finds a row by its visible title, so it depends on the English texts. It returns null when no
  // title matches, and the tests assert on the result before using it.
  PermissionItemView* row(const QString& title) const {
    for (PermissionItemView* item : window->viewController()->rows()) {
      if (item->titleLabel()->text() == title) return item;
    }
    return nullptr;
  }

  test::EnglishTexts texts;
  std::shared_ptr<test::FakeDeviceAuthorization> devices = std::make_shared<test::FakeDeviceAuthorization>();
  std::shared_ptr<test::FakePrivacyAccess> privacy = std::make_shared<test::FakePrivacyAccess>();
  std::shared_ptr<test::RecordingPrivacySettings> settings = std::make_shared<test::RecordingPrivacySettings>();
  QPointer<PermissionsWindowController> window;
};

TEST_F(PermissionsWindowTest, FourRowsInOrderGrowTheWindowBy120OnTheFirstShowOnly) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Permissions"));
  EXPECT_EQ(window->size(), QSize(600, 35));
  EXPECT_EQ(window->viewController()->introLabel()->text(),
            QStringLiteral("System permissions that are required for correct Kelvo work"));
  QStringList titles;
  for (PermissionItemView* item : window->viewController()->rows()) titles << item->titleLabel()->text();
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Screen recording"), QStringLiteral("Input Monitoring"),
                                 QStringLiteral("Camera"), QStringLiteral("Microphone")}));
  // The growth is bounded: 4 rows give 120, which is 30 a row, but 40 rows give 700 and not the
  // 1200 that the same rate would make.
  EXPECT_EQ(PermissionsViewController::windowGrowth(4), 120);
  EXPECT_EQ(PermissionsViewController::windowGrowth(40), 700);

  // The title bar's height depends on the style in use, so it is asked for and not written as a
  // number. With a 24 pixel bar the expected height would be 35 + 24 + 120 = 179.
  const int titleBar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(window->width(), 600);
  const int grown = window->height();
  EXPECT_EQ(grown, 35 + titleBar + 120);
  EXPECT_FALSE(window->viewController()->needUpdateWindowSize());
  // Every row fits, 10 apart, as wide as the window.
  const QList<PermissionItemView*> rows = window->viewController()->rows();
  for (int i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->width(), 600);
    EXPECT_LE(rows[i]->geometry().bottom(), window->height());
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the extra -1. A row at
    // y 45 and 20 high has its bottom at 64, and the next one at y 75 gives 75 - 64 - 1 = 10.
    if (i > 0) EXPECT_EQ(rows[i]->y() - rows[i - 1]->geometry().bottom() - 1, 10);
  }
  EXPECT_EQ(rows[0]->y() - window->viewController()->introLabel()->geometry().bottom() - 1, 10);

  // A second show must not add the growth again, or the window would get taller each time it is
  // reopened.
  window->hide();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(window->height(), grown);
}

TEST_F(PermissionsWindowTest, RowsShowTheStateAndOfferNoReset) {
  PermissionItemView* camera = row(QStringLiteral("Camera"));
  PermissionItemView* microphone = row(QStringLiteral("Microphone"));
  ASSERT_TRUE(camera && microphone);
  EXPECT_EQ(camera->statusLabel()->text(), QStringLiteral("Denied"));
  EXPECT_EQ(camera->circleView()->color(), Permission::redColor());
  EXPECT_EQ(camera->permissionsButton()->text(), QStringLiteral("Open settings"));
  EXPECT_EQ(microphone->permissionsButton()->text(), QStringLiteral("Request access"));
  for (PermissionItemView* item : window->viewController()->rows()) EXPECT_TRUE(item->resetButton()->isHidden());

  // Asking refreshes that row alone.
  QTest::mouseClick(microphone->permissionsButton(), Qt::LeftButton);
  // The answer may arrive through the event loop, so the label is polled while events are
  // processed. No answer was set on the fake, and the request then ends as granted.
  EXPECT_TRUE(QTest::qWaitFor([&] { return microphone->statusLabel()->text() == QStringLiteral("Granted"); }));
  EXPECT_EQ(microphone->circleView()->color(), Permission::greenColor());
  EXPECT_EQ(microphone->permissionsButton()->text(), QStringLiteral("Open settings"));

  // A denied device is not asked for again: the button goes to the settings presenter, which
  // records the call in place of opening anything.
  QTest::mouseClick(camera->permissionsButton(), Qt::LeftButton);
  EXPECT_EQ(settings->shown, QStringList{QStringLiteral("settings Camera")});
}

TEST_F(PermissionsWindowTest, ActivationReadsThePermissionsAgain) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  PermissionItemView* camera = row(QStringLiteral("Camera"));
  ASSERT_NE(camera, nullptr);
  // Changed only after the window is exposed, so an activation caused by show() can't have read it
  // already. No events are processed up to sendEvent, and the old text checked next shows that
  // rows keep their state until they are refreshed.
  devices->statuses[CaptureMediaType::video] = DeviceAuthorizationStatus::authorized;
  EXPECT_EQ(camera->statusLabel()->text(), QStringLiteral("Denied"));
  // Sent by hand so that the test doesn't depend on the desktop really activating the window.
  // sendEvent delivers at once and doesn't take ownership, so an event on the stack will do.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(window, &activate);
  EXPECT_EQ(camera->statusLabel()->text(), QStringLiteral("Granted"));
}

TEST_F(PermissionsWindowTest, AnUnknownIdIsLoggedAndChangesNothing) {
  QStringList errors;
  // The sink refers to the local list, so it has to be removed before the test returns, or a later
  // log call would write to a list that is gone.
  Log::setSink([&](LogLevel level, const QString& message) {
    if (level == LogLevel::error) errors << message;
  });
  PermissionsViewModel& model = *window->viewController()->viewModel();
  model.handlePermissionAction(QStringLiteral("nope"));
  model.handlePermissionReset(QStringLiteral("nope"));
  Log::setSink(nullptr);
  EXPECT_EQ(errors, (QStringList{QStringLiteral("Can't handle permission action for nope. Not found"),
                                 QStringLiteral("Can't handle permission reset action for nope. Not found")}));
  EXPECT_TRUE(settings->shown.isEmpty());
  EXPECT_TRUE(devices->requests.empty());
}

TEST_F(PermissionsWindowTest, ClosingTheWindowDeletesIt) {
  PermissionsSceneAssembler assembler({devices, privacy, settings});
  QPointer<QWidget> built = assembler.assemble();
  ASSERT_NE(built, nullptr);
  built->show();
  built->close();
  // Closing may leave the deletion to the event loop, so the pointer is polled until it turns
  // null.
  EXPECT_TRUE(QTest::qWaitFor([&] { return built.isNull(); }));
}

// The desktop's presenter shows its explanations in message boxes without a
// parent, not waited for: those still there when the presenter goes (with
// its owner, at the program's end), open or closed with their deletion not
// yet run, go with it.
TEST(PrivacySettingsPresenterTest, BoxesStillThereGoWithThePresenter) {
  std::shared_ptr<PrivacySettingsPresenter> presenter = PrivacySettingsPresenter::system();
  presenter->openPrivacySettings(QStringLiteral("Camera"));
  presenter->showAlert(QStringLiteral("Camera"), QStringLiteral("Kelvo can't use the camera"), QStringLiteral("OK"));
  // The boxes have no parent to be found through, so they are picked out of the top-level widgets
  // by object name. That list promises no order, so boxes[0] may be either message; the test only
  // needs one closed and one open.
  QList<QPointer<QWidget>> boxes;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QStringLiteral("privacySettingsMessage")) boxes.append(widget);
  }
  ASSERT_EQ(boxes.size(), 2);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(boxes[1]));
  ASSERT_TRUE(boxes[0]->close());
  ASSERT_TRUE(boxes[0]) << "a closed box is deleted on the event loop's next turn";
  EXPECT_NE(PrivacySettingsPresenter::system(), presenter) << "each owner has a presenter of its own";

  // Drops the only reference the test holds. No event loop turn follows, so the pointers can only
  // be null because the presenter deleted the boxes itself, including the closed one still waiting
  // for its deletion.
  presenter.reset();
  for (const QPointer<QWidget>& box : boxes) EXPECT_TRUE(box.isNull());
}

}  // namespace
}  // namespace kelvo
