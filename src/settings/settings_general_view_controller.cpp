/*
 * Implements the General settings pane: it builds the controls, fills them from the settings and
 * services, and writes each user change straight back. The controls' handlers read the check box,
 * store the value and then run any follow-up, such as telling the capture store about a new
 * folder. Services are optional and tested before use, so the pane also works in a container that
 * lacks some of them. Folder choice, notices and page opening go through replaceable functions.
 * The two secondary windows are tracked by guarded pointers and end with the pane.
 */
#include "settings/settings_general_view_controller.h"

#include "controls/miniaturizable_window_controller.h"
#include "core/alerts_presenter.h"
#include "core/auto_login_service.h"
#include "core/directories_manager.h"
#include "core/environment_helper.h"
#include "core/permissions_scene_service.h"
#include "core/screen_capture_store_service.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/tooltips_delay_helper.h"
#include "settings/setting_help.h"
#include "settings/settings_pane_helpers.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#ifndef KELVO_DEFAULT_ABOUT_URL
// Applies only when the build defines no address of its own.
#define KELVO_DEFAULT_ABOUT_URL "https://kelvo.app/"
#endif

namespace kelvo {
namespace {

// A one-line label that, when its text is too long, drops the start of it,
// so the end (a folder's own name) stays visible.
class HeadTruncatingLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  // No minimum width, because paintEvent() can shorten the text to whatever room there is.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  // text() keeps the full path; shortening happens at each paint for the current width, so a
  // resize needs no extra work.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideLeft, contentsRect().width());
    painter.drawText(contentsRect(), int(Qt::AlignLeft | Qt::AlignVCenter), shown);
  }
};

std::optional<QString> runFolderDialog(const QString& message, const QString& startFolder) {
  QFileDialog dialog(nullptr, message, startFolder);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setLabelText(QFileDialog::LookIn, message);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  // An accepted dialog without a usable path counts as a cancel.
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  return chosen.first();
}

void runInformAlert(const QString& informativeText, const QString& button) {
  QMessageBox box;
  box.setText(QString());
  box.setInformativeText(informativeText);
  box.addButton(button, QMessageBox::AcceptRole);
  // Blocks until the box is closed, so the caller goes on only afterwards.
  box.exec();
}

}  // namespace

SettingsGeneralViewController::SettingsGeneralViewController(Container& container, QWidget* parent)
    : SettingsChildViewController(container, parent),
      settings_(service_keys::settingsService, container),
      autoLogin_(service_keys::autoLoginService, container),
      directoriesService_(service_keys::directoriesService, container),
      screenCaptureStore_(service_keys::screenCaptureStoreService, container),
      tooltipsDelayService_(service_keys::tooltipsDelayService, container),
      alertsPresenterService_(service_keys::alertsPresenterService, container),
      permissionsScene_(service_keys::permissionsSceneService, container),
      chooseFolder_(runFolderDialog),
      inform_(runInformAlert),
      openURL_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {}

SettingsGeneralViewController::~SettingsGeneralViewController() {
  // An open acknowledgements window goes with the pane.
  if (acknowledgmentsWindowController_) {
    // Detached first, so that closing cannot call back into a pane being destroyed.
    acknowledgmentsWindowController_->setDelegate(nullptr);
    acknowledgmentsWindowController_->close();
  }
  // So does the permissions window: it has no parent to end it.
  delete permissionsWindowController_.data();
}

QUrl SettingsGeneralViewController::aboutPageURL() {
  // Strict parsing turns a malformed address into an invalid URL, which learnAboutKelvoPressed()
  // refuses to open.
  return QUrl(EnvironmentHelper::configuredValue("KELVO_ABOUT_URL", KELVO_DEFAULT_ABOUT_URL), QUrl::StrictMode);
}

QString SettingsGeneralViewController::experimentalFeaturesMessage(bool enabled) {
  return QStringLiteral("Please restart the app to ") + (enabled ? QStringLiteral("enable") : QStringLiteral("disable")) +
         QStringLiteral(" experimental features");
}

// layoutView() and layoutRow() place all rows at once, so a frame function runs during this method
// already. Each widget it reads must exist by then and should have been added earlier in the list.
void SettingsGeneralViewController::setupViews() {
  itemsDirectoryLabel_ = settings_pane::helpLabel("general_settings_kelvo_directory");
  itemsDirectoryLabelValue_ = new HeadTruncatingLabel;
  itemsDirectoryLabelValue_->setObjectName(QStringLiteral("itemsDirectoryLabelValue"));
  itemsDirectoryLabelValue_->setForegroundRole(QPalette::PlaceholderText);
  itemsDirectoryBrowseButton_ = new QPushButton(qtTrId("general_settings_browse"));
  itemsDirectoryBrowseButton_->setAutoDefault(false);
  connect(itemsDirectoryBrowseButton_, &QPushButton::clicked, this, [this] { browseDirectoryPressed(); });
  itemsDirectoryResetButton_ = new QPushButton(qtTrId("general_settings_reset_directory"));
  itemsDirectoryResetButton_->setAutoDefault(false);
  connect(itemsDirectoryResetButton_, &QPushButton::clicked, this, [this] { resetDirectoryPressed(); });

  layoutView(itemsDirectoryLabel_, [this] {
    return QRect(QPoint(int(defaultLeadingOffset), int(defaultTopOffset)), itemsDirectoryLabel_->sizeHint());
  });
  // Added before the path label, whose right edge is derived from this button.
  layoutView(itemsDirectoryBrowseButton_, [this] {
    const QSize size = itemsDirectoryBrowseButton_->sizeHint();
    const QRect label = itemsDirectoryLabel_->geometry();
    // Keeps 20 pixels free on the right: in a pane 600 wide, an 80-wide button starts at 500.
    return QRect(QPoint(width() - 20 - size.width(), label.center().y() - size.height() / 2), size);
  });
  layoutView(itemsDirectoryLabelValue_, [this] {
    const QRect label = itemsDirectoryLabel_->geometry();
    const int left = label.right() + 1 + 10;
    const int right = itemsDirectoryBrowseButton_->geometry().left() - 10;
    const int height = itemsDirectoryLabelValue_->sizeHint().height();
    // The path fills the gap with 10 pixels of room at each end. A label ending at 136 and a
    // button at 500 give a left of 146 and a width of 344; in a narrow pane the width stops at 0.
    return QRect(left, label.center().y() - height / 2, std::max(0, right - left), height);
  });
  layoutView(itemsDirectoryResetButton_, [this] {
    const QSize size = itemsDirectoryResetButton_->sizeHint();
    const QRect browse = itemsDirectoryBrowseButton_->geometry();
    // Lines up the right edges of both buttons: with Browse spanning 500 to 579, a 100-wide Reset
    // starts at 480.
    return QRect(QPoint(browse.right() + 1 - size.width(), itemsDirectoryLabel_->geometry().bottom() + 1 + 16), size);
  });

  hideDesktopIconsLabel_ = settings_pane::plainLabel("general_settings_hide_desktop_icons");
  disableTooltipsLabel_ = settings_pane::plainLabel("general_settings_disable_tooltips");
  animateMenuBarAppearanceLabel_ = settings_pane::plainLabel("general_settings_animate_menu_bar");
  launchAtStartupLabel_ = settings_pane::plainLabel("general_settings_launch_at_startup");
  experimentalFeaturesLabel_ = settings_pane::helpLabel("general_settings_experimental");
  hideDesktopIconsCheckbox_ = makeCheckbox([this] { hideDesktopIconsCheckboxPressed(); });
  disableTooltipsCheckbox_ = makeCheckbox([this] { disableTooltipsCheckboxPressed(); });
  animateMenuBarCheckbox_ = makeCheckbox([this] { animateMenuBarAppearancePressed(); });
  launchAtStartupCheckbox_ = makeCheckbox([this] { launchAtStartupCheckboxPressed(); });
  experimentalFeaturesCheckbox_ = makeCheckbox([this] { experimentalFeaturesCheckboxPressed(); });

  // The chain starts at the Reset button, not the folder label, so the first check box row clears
  // the button. Each later row hangs on the label above it.
  layoutRow(hideDesktopIconsLabel_, hideDesktopIconsCheckbox_, itemsDirectoryResetButton_);
  layoutRow(disableTooltipsLabel_, disableTooltipsCheckbox_, hideDesktopIconsLabel_);
  layoutRow(animateMenuBarAppearanceLabel_, animateMenuBarCheckbox_, disableTooltipsLabel_);
  layoutRow(launchAtStartupLabel_, launchAtStartupCheckbox_, animateMenuBarAppearanceLabel_);
  layoutRow(experimentalFeaturesLabel_, experimentalFeaturesCheckbox_, launchAtStartupLabel_);
  latestFormView = experimentalFeaturesLabel_;

  permissionsButton_ = makeButton(qtTrId("general_settings_kelvo_permissions"), [this] { permissionsPressed(); });
  permissionsButton_->setObjectName(QStringLiteral("permissionsButton"));
  layoutView(permissionsButton_, [this] {
    return QRect(QPoint(experimentalFeaturesLabel_->geometry().left(), experimentalFeaturesLabel_->geometry().bottom() + 1 + 12),
                 permissionsButton_->sizeHint());
  });

  separator_ = new QFrame;
  separator_->setFrameShape(QFrame::HLine);
  separator_->setFrameShadow(QFrame::Sunken);
  layoutView(separator_, [this] {
    // Inset by 20 on both sides, so a pane 600 wide gets a line of 560.
    return QRect(20, permissionsButton_->geometry().bottom() + 1 + 16, std::max(0, width() - 40), 1);
  });

  learnAboutKelvoButton_ = makeButton(qtTrId("general_settings_learn_about_Kelvo"), [this] { learnAboutKelvoPressed(); });
  kelvoVersionLabel_ = new QLabel;
  kelvoVersionLabel_->setObjectName(QStringLiteral("kelvoVersionLabel"));
  acknowledgmentsContainer_ = new QWidget;
  acknowlegmentsButton_ = makeButton(qtTrId("general_settings_acknowledgments"), [this] { acknowledgementsPressed(); });
  // The button lives inside the container and is not a row of its own; the container's frame
  // function below positions it.
  acknowlegmentsButton_->setParent(acknowledgmentsContainer_);

  layoutView(learnAboutKelvoButton_, [this] {
    // 32 below the permissions button, which leaves room for the separator at 16.
    return QRect(QPoint(hideDesktopIconsLabel_->geometry().left(), permissionsButton_->geometry().bottom() + 1 + 32),
                 learnAboutKelvoButton_->sizeHint());
  });
  layoutView(kelvoVersionLabel_, [this] {
    const QSize size = kelvoVersionLabel_->sizeHint();
    return QRect(QPoint(width() - 20 - size.width(), learnAboutKelvoButton_->geometry().center().y() - size.height() / 2),
                 size);
  });
  // Fills the space between the learn button and the version label, so both must be placed first.
  layoutView(acknowledgmentsContainer_, [this] {
    const QRect learn = learnAboutKelvoButton_->geometry();
    const int left = learn.right() + 1;
    const int right = kelvoVersionLabel_->geometry().left();
    const QRect frame(left, learn.center().y() - 35 / 2, std::max(0, right - left), 35);
    const QSize button = acknowlegmentsButton_->sizeHint();
    // The position is relative to the container: with 300 pixels between the neighbours, a
    // 100-wide button goes to x 100, wherever the container itself starts.
    acknowlegmentsButton_->setGeometry(QRect(QPoint((frame.width() - button.width()) / 2, (35 - button.height()) / 2), button));
    return frame;
  });
}

// setChecked() does not emit clicked, so loading triggers none of the handlers and stores nothing.
// Without a settings service the check boxes keep their initial state.
void SettingsGeneralViewController::loadValues() {
  if (settings_) {
    // The setting behind this box has a different name; hideDesktopIconsCheckboxPressed() writes
    // the same one.
    hideDesktopIconsCheckbox_->setChecked(settings_->hideCursorButtonsBeforeCapture());
    disableTooltipsCheckbox_->setChecked(settings_->disableTooltipsBeforeCapture());
    animateMenuBarCheckbox_->setChecked(settings_->animateMenuBarAppearance());
    experimentalFeaturesCheckbox_->setChecked(settings_->experimentalFeatures());
  }
  // Asks the service for the real state instead of the stored autoLogin flag, and stays unchecked
  // without the service.
  launchAtStartupCheckbox_->setChecked(autoLogin_ && autoLogin_->isEnabled());
  kelvoVersionLabel_->setText(qtTrId("general_settings_kelvo_version") + QStringLiteral(": ") + AppVersionHelper::appVersion());
  showDirectory();
}

QString SettingsGeneralViewController::userFilesDirectory() const {
  if (settings_) {
    // A stored path is returned as it is. The default below is worked out on each call and not
    // stored; the result is empty when the pictures folder cannot be found.
    if (const std::optional<QString> stored = settings_->kelvoUserFilesDirectory()) return *stored;
  }
  if (!directoriesService_) return {};
  const DirectoryResult pictures = directoriesService_->picturesDirectory();
  if (!pictures) return {};
  // Only joins the path, for example /home/u/Pictures to /home/u/Pictures/Kelvo; it does not
  // create the folder.
  return QDir(pictures.path()).filePath(QStringLiteral("Kelvo"));
}

void SettingsGeneralViewController::showDirectory() {
  const QString path = userFilesDirectory();
  itemsDirectoryLabelValue_->setText(path);
  // The tooltip shows the whole path when the label has to cut it.
  itemsDirectoryLabelValue_->setToolTip(path);
  itemsDirectoryLabelValue_->update();
}

void SettingsGeneralViewController::changeUserFilesDirectory(const std::optional<QString>& path) {
  if (!settings_) return;
  // Compares optionals: a reset with nothing stored does nothing, while picking the default folder
  // by hand is still a change, since a path differs from none.
  if (settings_->kelvoUserFilesDirectory() == path) return;
  // Stored before the capture store is told, because changeDirectory() is not given the new path.
  settings_->setKelvoUserFilesDirectory(path);
  if (screenCaptureStore_) screenCaptureStore_->changeDirectory();
  showDirectory();
}

void SettingsGeneralViewController::browseDirectoryPressed() {
  if (!chooseFolder_) return;
  const QString message = qtTrId("general_settings_directory_panel_dialog_message") + QLatin1Char(':');
  const std::optional<QString> chosen = chooseFolder_(message, userFilesDirectory());
  if (!chosen || chosen->isEmpty()) return;
  // Normalised so that different spellings of a folder compare equal in
  // changeUserFilesDirectory(): /a/b/../c/ becomes /a/c.
  changeUserFilesDirectory(QDir::cleanPath(QDir(*chosen).absolutePath()));
}

void SettingsGeneralViewController::resetDirectoryPressed() { changeUserFilesDirectory(std::nullopt); }

void SettingsGeneralViewController::hideDesktopIconsCheckboxPressed() {
  if (settings_) settings_->setHideCursorButtonsBeforeCapture(hideDesktopIconsCheckbox_->isChecked());
}

void SettingsGeneralViewController::disableTooltipsCheckboxPressed() {
  if (!settings_) return;
  settings_->setDisableTooltipsBeforeCapture(disableTooltipsCheckbox_->isChecked());
  // Switching the option off gives back the system's tooltip delay at once; switching it on leaves
  // the delay alone here.
  if (!settings_->disableTooltipsBeforeCapture() && tooltipsDelayService_) tooltipsDelayService_->restoreSystemDelay();
}

void SettingsGeneralViewController::animateMenuBarAppearancePressed() {
  if (settings_) settings_->setAnimateMenuBarAppearance(animateMenuBarCheckbox_->isChecked());
}

void SettingsGeneralViewController::launchAtStartupCheckboxPressed() {
  if (!autoLogin_) {
    // Nothing can carry out the request, so the user's tick is taken back.
    launchAtStartupCheckbox_->setChecked(false);
    return;
  }
  const bool enabled = launchAtStartupCheckbox_->isChecked();
  try {
    // May throw AutoLoginError; the flag on the next line is then left unwritten and keeps its
    // earlier value.
    autoLogin_->setEnabled(enabled);
    if (settings_) settings_->userDefaults().setBool(QStringLiteral("autoLogin"), enabled);
  } catch (const AutoLoginError& error) {
    // Shows what the service reports after the failure, not what was asked for. This does not run
    // the handler again.
    launchAtStartupCheckbox_->setChecked(autoLogin_->isEnabled());
    if (alertsPresenterService_) alertsPresenterService_->presentError(QString::fromUtf8(error.what()));
  }
}

void SettingsGeneralViewController::experimentalFeaturesCheckboxPressed() {
  if (!settings_) return;
  settings_->setExperimentalFeatures(experimentalFeaturesCheckbox_->isChecked());
  // Comes after storing, so the choice is already kept while the message is on screen, and the
  // wording follows the stored value.
  if (inform_) inform_(experimentalFeaturesMessage(settings_->experimentalFeatures()), QStringLiteral("Got it"));
}

void SettingsGeneralViewController::learnAboutKelvoPressed() {
  const QUrl url = aboutPageURL();
  // An address without a scheme, such as example.org/about, parses as a valid relative URL, so the
  // scheme is checked separately.
  if (!url.isValid() || url.scheme().isEmpty() || !openURL_) return;
  openURL_(url);
}

void SettingsGeneralViewController::acknowledgementsPressed() {
  // Hands over the pane's own pointer to the window, which acknowledgmentsWindowWillClose()
  // resets.
  AcknowledgmentsWindowController::open(acknowledgmentsWindowController_, this);
}

// Forgetting the window here keeps the destructor from closing it a second time.
void SettingsGeneralViewController::acknowledgmentsWindowWillClose() { acknowledgmentsWindowController_ = nullptr; }

void SettingsGeneralViewController::permissionsPressed() {
  // One window while it is open; it lets go of itself when closed.
  if (!permissionsWindowController_) {
    if (!permissionsScene_) return;
    permissionsWindowController_ = permissionsScene_->assemble();
    // The pointer stays null when no window could be built, so the next press tries again.
    if (!permissionsWindowController_) return;
  }
  QWidget* shown = permissionsWindowController_;
  // Uses the screen the settings window is on. This runs on every press, so a window that is
  // already open is centred again.
  if (const QScreen* screen = window() ? window()->screen() : QGuiApplication::primaryScreen()) {
    placeCentred(*shown, screen->availableGeometry().center());
  }
  shown->show();
  // show() alone would leave an already visible window behind others.
  shown->raise();
  shown->activateWindow();
}

}  // namespace kelvo
