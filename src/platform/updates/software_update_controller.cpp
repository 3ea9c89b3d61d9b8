/*
 * Runs a manual update check and shows its outcome in a message box, or hands it to a presenter if
 * one is set. The answer arrives later through a completion, and the box does not block either, so
 * the code guards against the controller or the box being gone by then. box_ tracks the current
 * box and becomes null by itself when that box is deleted.
 */
#include "platform/updates/software_update_controller.h"

#include "platform/logging/log.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace kelvo {

SoftwareUpdateController::SoftwareUpdateController(QUrl feedUrl, QString currentVersion, QObject* parent)
    : QObject(parent),
      checker_(std::move(feedUrl), std::move(currentVersion)),
      openUrl_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

SoftwareUpdateController::~SoftwareUpdateController() {
  // The box has no parent widget, so it would otherwise stay open after the controller has ended.
  if (box_) box_->deleteLater();
}

void SoftwareUpdateController::start() {
  started_ = true;
  if (checker_.feedUrl().isEmpty()) {
    Log::debug(QStringLiteral("No update feed is configured; updates come from the package manager"));
  }
}

void SoftwareUpdateController::checkForUpdates() {
  if (!started_) start();
  // Several completions can be answered in one go, and an earlier one may delete this controller;
  // the guarded pointer turns the later ones into no-ops.
  QPointer<SoftwareUpdateController> self(this);
  checker_.check([self](const UpdateChecker::Result& result) {
    if (!self) return;
    // Looked up when the answer arrives, so a presenter set during a running check still gets the
    // result.
    if (self->presenter_) {
      self->presenter_(result);
    } else {
      self->present(result);
    }
  });
}

void SoftwareUpdateController::present(const UpdateChecker::Result& result) {
  // A new result replaces a box that is still open, so boxes do not pile up.
  if (box_) box_->deleteLater();
  auto* box = new QMessageBox;
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(qtTrId("updates_window_title"));
  QPushButton* openPage = nullptr;
  using Outcome = UpdateChecker::Result::Outcome;
  switch (result.outcome) {
    case Outcome::notConfigured:
      box->setIcon(QMessageBox::Information);
      box->setText(qtTrId("updates_package_manager_title"));
      box->setInformativeText(qtTrId("updates_package_manager_message"));
      box->setStandardButtons(QMessageBox::Ok);
      break;
    case Outcome::upToDate:
      box->setIcon(QMessageBox::Information);
      box->setText(qtTrId("updates_up_to_date_title"));
      box->setInformativeText(qtTrId("updates_up_to_date_message").arg(checker_.currentVersion()));
      box->setStandardButtons(QMessageBox::Ok);
      break;
    case Outcome::updateAvailable: {
      // The item must be set for this outcome; it is read without a check.
      const AppcastItem& item = *result.item;
      box->setIcon(QMessageBox::Information);
      box->setText(qtTrId("updates_available_title"));
      box->setInformativeText(qtTrId("updates_available_message").arg(item.version, checker_.currentVersion()));
      if (item.downloadPage) {
        openPage = box->addButton(qtTrId("updates_open_download_page"), QMessageBox::AcceptRole);
        box->addButton(qtTrId("updates_later"), QMessageBox::RejectRole);
        box->setDefaultButton(openPage);
      } else {
        box->setStandardButtons(QMessageBox::Ok);
      }
      break;
    }
    case Outcome::failed:
      box->setIcon(QMessageBox::Warning);
      box->setText(qtTrId("updates_failed_title"));
      box->setInformativeText(result.error);
      box->setStandardButtons(QMessageBox::Ok);
      break;
  }
  if (openPage && result.item && result.item->downloadPage) {
    // Copied because the click comes after present() has returned, when the result may no longer
    // exist.
    const QUrl page = *result.item->downloadPage;
    connect(box, &QMessageBox::buttonClicked, this, [this, openPage, page](QAbstractButton* clicked) {
      if (clicked == openPage && !openUrl_(page)) {
        Log::error(QStringLiteral("Can't open the download page %1").arg(page.toString()));
      }
    });
  }
  box_ = box;
  box->show();
  box->raise();
  box->activateWindow();
}

}  // namespace kelvo
