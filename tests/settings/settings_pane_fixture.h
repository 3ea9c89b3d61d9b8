/*
 * Extends the base container with the other services the panes resolve, mixing real objects with
 * mocks. The stores and the directories service are real and work inside the temporary home, so a
 * click can be checked by what lands in the defaults or on disk. The login item, tooltip delay,
 * alerts, capture store and screen helper are mocks, so a test sets their answers and expects
 * calls on them. A test sets these up first and then builds its pane over the container.
 */
#pragma once

// The settings panes over a container of the test's own: the real settings
// stores and folders over a defaults file and a home folder in a temporary
// folder, and stand-ins for the services whose effects the tests watch.
#include "core/alerts_presenter.h"
#include "core/auto_login_service.h"
#include "core/directories_manager.h"
#include "core/input_settings.h"
#include "core/screen_capture_helper.h"
#include "core/screen_capture_store_service.h"
#include "core/settings.h"
#include "core/tooltips_delay_helper.h"
#include "settings_fixture.h"

#include <QDir>

namespace kelvo::test {

// With no action set, GoogleMock answers a call with a default-constructed value and reports an
// error if the return type has none. A test that leads a pane to such a method has to give it an
// action first.
class MockScreenCaptureStore : public ScreenCaptureStoreService {
 public:
  MOCK_METHOD(StoreURLResult, userFilesDirectory, (), (const, override));
  MOCK_METHOD(void, changeDirectory, (), (override));
  MOCK_METHOD(ScreenCaptureURLsGroup, screenCaptureURLsGroup, (), (const, override));
  MOCK_METHOD(AnyPublisher<ScreenCaptureURLsGroup>, screenCaptureURLsGroupPublisher, (), (const, override));
  MOCK_METHOD(AnyPublisher<QSet<QUrl>>, urlsPublisher, (), (const, override));
  MOCK_METHOD(AnyPublisher<ItemUpdate>, itemDidUpdatedPublisher, (), (const, override));
  MOCK_METHOD(AnyPublisher<std::monostate>, directoryWillChangePublisher, (), (const, override));
  MOCK_METHOD(bool, isEmpty, (), (const, override));
  MOCK_METHOD(ScreenCapturePtr, screenCapture, (const QUrl&), (const, override));
  MOCK_METHOD(std::optional<ScreenCaptureItemModel>, itemModel, (const QUrl&), (const, override));
  MOCK_METHOD(std::optional<QString>, progressText, (const ScreenCapture&, ShareState), (const, override));
  MOCK_METHOD(void, fetchShareURL, (const ScreenCapturePtr&), (override));
  MOCK_METHOD(std::optional<QUrl>, copyScreenshot, (const QUrl&, const std::optional<QUrl>&), (override));
  MOCK_METHOD(std::optional<QUrl>, saveImage, (const QByteArray&, ImageFormat), (override));
  MOCK_METHOD(StoreURLResult, copyItemToStore, (const QUrl&), (override));
  MOCK_METHOD(StoreURLResult, moveItemToStore, (const QUrl&), (override));
  MOCK_METHOD(QUrl, uniqueURL, (const QUrl&, const QString&), (const, override));
  MOCK_METHOD(void, removeItems, (const QList<QUrl>&), (override));
  MOCK_METHOD(void, deleteUploadedItem, (const ScreenCapturePtr&), (override));
  MOCK_METHOD(void, setShareService, (std::weak_ptr<ShareService>), (override));
};

class MockScreenCaptureHelper : public ScreenCaptureHelperService {
 public:
  MOCK_METHOD(QString, fileName, (const QString&, const QString&), (const, override));
  MOCK_METHOD(FileURLResult, fileURL, (const QString&), (const, override));
  MOCK_METHOD(bool, hasRetinaScreen, (), (const, override));
  MOCK_METHOD(std::optional<Screen>, screenWithMouse, (QPointF), (const, override));
  MOCK_METHOD(std::optional<Screen>, screenForRect, (const QRectF&), (const, override));
  // Empty until a test sets an action, so a pane then finds no main screen. The Screencasts tests
  // return one with a chosen scale factor.
  MOCK_METHOD(std::optional<Screen>, mainScreen, (), (const, override));
  MOCK_METHOD(QString, itemTitle, (const ScreenCapture&), (const, override));
  MOCK_METHOD(MediaKind, mediaKind, (const QUrl&), (const, override));
  MOCK_METHOD(void, makeThumbnail, (const QUrl&, const QUrl&, ThumbnailCompletion), (const, override));
  MOCK_METHOD(std::shared_ptr<ScreenProvider>, screenProvider, (), (const, override));
};

// The two methods are not linked: isEnabled() stays false after setEnabled(true) unless a test
// sets it. A test of the real status must therefore state both the call and the answer.
class MockAutoLogin : public AutoLoginService {
 public:
  MOCK_METHOD(bool, isEnabled, (), (const, override));
  MOCK_METHOD(void, setEnabled, (bool), (override));
};

// Changes no real delay, so tests can only check whether and when the calls are made.
class MockTooltipsDelay : public TooltipsDelayService {
 public:
  MOCK_METHOD(void, setLongDelay, (), (override));
  MOCK_METHOD(void, restoreSystemDelay, (), (override));
};

// Takes the place of error dialogs, which would otherwise hold up a test waiting for a user.
class MockAlertsPresenter : public AlertsPresenterService {
 public:
  MOCK_METHOD(void, presentError, (const QString&), (override));
  MOCK_METHOD(void, present, (const LocalizedError&), (override));
};

class SettingsPaneFixture : public SettingsFixture {
 protected:
  // The base constructor has run by now, so the home folder, the defaults and the container can be
  // used.
  SettingsPaneFixture() {
    // QTemporaryDir creates only its own root; the two folders inside it have to be made before a
    // pane or a test uses them.
    QDir().mkpath(picturesFolder());
    QDir().mkpath(libraryFolder());
    // The container holds only the hot-key and analytics factories of the base class at this
    // point, so the constructor of Settings cannot count on the services registered below.
    settings = std::make_shared<Settings>(QStringLiteral("com.kelvo.test"), *defaults, container);
    inputSettings = std::make_shared<InputSettings>(*defaults);
    container.registerFactory<SettingsService>(service_keys::settingsService, [this] { return settings; });
    container.registerFactory<InputSettingsService>(service_keys::inputSettingsService, [this] { return inputSettings; });
    // Unlike the other factories, this one makes a new object each time it runs and keeps none
    // here. The two roots point it at the temporary home, so default folders resolve there and not
    // in the user's.
    container.registerFactory<DirectoriesService>(service_keys::directoriesService, [this] {
      return std::make_shared<DirectoriesManager>(container, FileLocationRoots{picturesFolder(), libraryFolder()});
    });
    container.registerFactory<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService, [this] { return captureStore; });
    container.registerFactory<ScreenCaptureHelperService>(service_keys::screenCaptureHelperService,
                                                          [this] { return screenHelper; });
    container.registerFactory<AutoLoginService>(service_keys::autoLoginService, [this] { return autoLogin; });
    container.registerFactory<TooltipsDelayService>(service_keys::tooltipsDelayService, [this] { return tooltips; });
    container.registerFactory<AlertsPresenterService>(service_keys::alertsPresenterService, [this] { return alerts; });
  }

  // Only builds the path. The constructor above creates the folder.
  QString picturesFolder() const { return home.filePath(QStringLiteral("Pictures")); }
  QString libraryFolder() const { return home.filePath(QStringLiteral("Library")); }

  std::shared_ptr<Settings> settings;
  std::shared_ptr<InputSettings> inputSettings;
  // The mocks are made by member initialisers, which run before the constructor body, so they
  // exist before the first factory is registered. NiceMock keeps calls that a test did not mention
  // from printing warnings.
  std::shared_ptr<::testing::NiceMock<MockScreenCaptureStore>> captureStore =
      std::make_shared<::testing::NiceMock<MockScreenCaptureStore>>();
  std::shared_ptr<::testing::NiceMock<MockScreenCaptureHelper>> screenHelper =
      std::make_shared<::testing::NiceMock<MockScreenCaptureHelper>>();
  std::shared_ptr<::testing::NiceMock<MockAutoLogin>> autoLogin = std::make_shared<::testing::NiceMock<MockAutoLogin>>();
  std::shared_ptr<::testing::NiceMock<MockTooltipsDelay>> tooltips =
      std::make_shared<::testing::NiceMock<MockTooltipsDelay>>();
  std::shared_ptr<::testing::NiceMock<MockAlertsPresenter>> alerts =
      std::make_shared<::testing::NiceMock<MockAlertsPresenter>>();
};

}  // namespace kelvo::test
