#pragma once

#include "core/optional_injected.h"
#include "settings/acknowledgments_window_controller.h"
#include "settings/settings_child_view_controller.h"

#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace kelvo {

class AlertsPresenterService;
class AutoLoginService;
class PermissionsSceneService;
class DirectoriesService;
class ScreenCaptureStoreService;
class SettingsService;
class TooltipsDelayService;

// The General tab: the capture folder (browse, reset), hiding desktop icons
// and tooltips during a capture, the tray icon's animation, launch at login
// and the experimental features; below them the page about the program,
// the acknowledgements and the version. Every change is stored at once.
class SettingsGeneralViewController final : public SettingsChildViewController,
                                            public AcknowledgmentsWindowControllerDelegate {
  Q_OBJECT

 public:
  // Asks for a folder (a modal folder dialog by default): the message and
  // the folder to start in; none when the user cancels.
  using ChooseFolder = std::function<std::optional<QString>(const QString& message, const QString& startFolder)>;
  // Tells the user something and waits for "Got it" (a modal message box
  // by default).
  using Inform = std::function<void(const QString& informativeText, const QString& button)>;
  using OpenURL = std::function<void(const QUrl& url)>;

  explicit SettingsGeneralViewController(Container& container = Container::shared(), QWidget* parent = nullptr);
  ~SettingsGeneralViewController() override;

  void setChooseFolder(ChooseFolder choose) { chooseFolder_ = std::move(choose); }
  void setInform(Inform inform) { inform_ = std::move(inform); }
  void setOpenURL(OpenURL open) { openURL_ = std::move(open); }

  // The page about the program: KELVO_ABOUT_URL, else the build's address.
  static QUrl aboutPageURL();
  // What the user is told after switching the experimental features.
  static QString experimentalFeaturesMessage(bool enabled);

  // Stores `path` as the capture folder (none: back to the default one) and
  // tells the capture library, unless it is the folder already stored.
  void changeUserFilesDirectory(const std::optional<QString>& path);
  // The folder in use: the stored one, else Pictures + "Kelvo".
  QString userFilesDirectory() const;

  void browseDirectoryPressed();
  void resetDirectoryPressed();
  void acknowledgementsPressed();

  QLabel* itemsDirectoryLabelValue() const { return itemsDirectoryLabelValue_; }
  QPushButton* itemsDirectoryBrowseButton() const { return itemsDirectoryBrowseButton_; }
  QPushButton* itemsDirectoryResetButton() const { return itemsDirectoryResetButton_; }
  QCheckBox* hideDesktopIconsCheckbox() const { return hideDesktopIconsCheckbox_; }
  QCheckBox* disableTooltipsCheckbox() const { return disableTooltipsCheckbox_; }
  QCheckBox* animateMenuBarCheckbox() const { return animateMenuBarCheckbox_; }
  QCheckBox* launchAtStartupCheckbox() const { return launchAtStartupCheckbox_; }
  QCheckBox* experimentalFeaturesCheckbox() const { return experimentalFeaturesCheckbox_; }
  QPushButton* learnAboutKelvoButton() const { return learnAboutKelvoButton_; }
  QPushButton* acknowlegmentsButton() const { return acknowlegmentsButton_; }
  QLabel* kelvoVersionLabel() const { return kelvoVersionLabel_; }
  AcknowledgmentsWindowController* acknowledgmentsWindowController() const { return acknowledgmentsWindowController_; }

  void acknowledgmentsWindowWillClose() override;

  // The permissions window: built on the first press, shown and centred.
  void permissionsPressed();
  QPushButton* permissionsButton() const { return permissionsButton_; }
  QWidget* permissionsWindowController() const { return permissionsWindowController_; }

 protected:
  void setupViews() override;
  void loadValues() override;

 private:
  void showDirectory();
  void hideDesktopIconsCheckboxPressed();
  void disableTooltipsCheckboxPressed();
  void animateMenuBarAppearancePressed();
  void launchAtStartupCheckboxPressed();
  void experimentalFeaturesCheckboxPressed();
  void learnAboutKelvoPressed();

  OptionalInjected<SettingsService> settings_;
  OptionalInjected<AutoLoginService> autoLogin_;
  OptionalInjected<DirectoriesService> directoriesService_;
  OptionalInjected<ScreenCaptureStoreService> screenCaptureStore_;
  OptionalInjected<TooltipsDelayService> tooltipsDelayService_;
  OptionalInjected<AlertsPresenterService> alertsPresenterService_;
  OptionalInjected<PermissionsSceneService> permissionsScene_;

  QWidget* itemsDirectoryLabel_ = nullptr;
  QLabel* itemsDirectoryLabelValue_ = nullptr;
  QPushButton* itemsDirectoryBrowseButton_ = nullptr;
  QPushButton* itemsDirectoryResetButton_ = nullptr;
  QLabel* hideDesktopIconsLabel_ = nullptr;
  QLabel* disableTooltipsLabel_ = nullptr;
  QLabel* animateMenuBarAppearanceLabel_ = nullptr;
  QLabel* launchAtStartupLabel_ = nullptr;
  QWidget* experimentalFeaturesLabel_ = nullptr;
  QCheckBox* hideDesktopIconsCheckbox_ = nullptr;
  QCheckBox* disableTooltipsCheckbox_ = nullptr;
  QCheckBox* animateMenuBarCheckbox_ = nullptr;
  QCheckBox* launchAtStartupCheckbox_ = nullptr;
  QCheckBox* experimentalFeaturesCheckbox_ = nullptr;
  QFrame* separator_ = nullptr;
  QPushButton* learnAboutKelvoButton_ = nullptr;
  QWidget* acknowledgmentsContainer_ = nullptr;
  QPushButton* acknowlegmentsButton_ = nullptr;
  QLabel* kelvoVersionLabel_ = nullptr;
  QPointer<AcknowledgmentsWindowController> acknowledgmentsWindowController_;
  QPushButton* permissionsButton_ = nullptr;
  QPointer<QWidget> permissionsWindowController_;

  ChooseFolder chooseFolder_;
  Inform inform_;
  OpenURL openURL_;
};

}  // namespace kelvo
