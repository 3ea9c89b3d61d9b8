#pragma once

#include "platform/updates/update_checker.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>



namespace kelvo {

// The software-update controller of the gear menu: a manual check against
// the update feed with a standard user interface. It tells the user the
// outcome in a message box and, for a newer release, offers to open its
// download page in the browser; it never downloads or installs anything
// itself, and checks only when asked.
class SoftwareUpdateController : public QObject {
  Q_OBJECT

 public:
  // How the outcome reaches the user; the standard one shows message boxes.
  using Presenter = std::function<void(const UpdateChecker::Result& result)>;

  // `feedUrl` empty: updates are left to the system's package manager.
  SoftwareUpdateController(QUrl feedUrl, QString currentVersion, QObject* parent = nullptr);
  ~SoftwareUpdateController() override;

  void setPresenter(Presenter presenter) { presenter_ = std::move(presenter); }
  // Opens addresses in the browser; QDesktopServices by default.
  void setUrlOpener(std::function<bool(const QUrl&)> opener) { openUrl_ = std::move(opener); }

  // Makes the controller ready for checks. Nothing is scheduled.
  void start();
  bool isStarted() const { return started_; }

  // The manual check ("Check for Updates…").
  void checkForUpdates();

  UpdateChecker& checker() { return checker_; }

  // The standard presentation (also for tests that look at the box).
  void present(const UpdateChecker::Result& result);
  QMessageBox* messageBox() const { return box_; }

 private:
  UpdateChecker checker_;
  Presenter presenter_;
  std::function<bool(const QUrl&)> openUrl_;
  QPointer<QMessageBox> box_;
  bool started_ = false;
};

}  // namespace kelvo
