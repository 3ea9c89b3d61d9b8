/*
 * Turns requests from the capture list into windows by resolving the matching service from the
 * container at call time; when no factory is registered for it, the request ends as a log line.
 * Two pieces of state outlast a call: the trimming editor, which arrives through a callback and is
 * therefore guarded by a request counter, and the delete confirmation, tracked by a flag and a
 * QPointer. The callbacks around the trimming editor check the weak alive_ token before acting,
 * because they can come after the router is gone.
 */
#include "menubar/menu_bar_view_router.h"

#include "core/alerts_presenter.h"
#include "core/gif_converter_flow_service.h"
#include "core/image_editor_service.h"
#include "core/service_keys.h"
#include "core/video_editor_service.h"
#include "platform/logging/log.h"

#include <QImageReader>
#include <QMessageBox>
#include <QPushButton>

namespace kelvo {

StandardMenuBarViewRouter::StandardMenuBarViewRouter(Container& container) : container_(&container) {}

void StandardMenuBarViewRouter::presentError(const QString& message) {
  if (!container_->hasFactory(service_keys::alertsPresenterService)) {
    Log::error(message);
    return;
  }
  container_->resolve<AlertsPresenterService>(service_keys::alertsPresenterService)->presentError(message);
}

void StandardMenuBarViewRouter::openImageEditor(const QUrl& fileURL, const std::optional<Screen>& screen) {
  // canRead() makes a quick test of the file's format without decoding the picture, so a missing
  // file or an unsupported format ends in an alert before the editor service is looked up.
  if (!QImageReader(fileURL.toLocalFile()).canRead()) {
    presentError(QStringLiteral("%1 %2").arg(qtTrId("menubar_vc_error_cantCopyTextFromFile"), fileURL.toLocalFile()));
    return;
  }
  if (!container_->hasFactory(service_keys::imageEditorService)) {
    Log::error(QStringLiteral("Can't open %1 in the image editor").arg(fileURL.toLocalFile()));
    return;
  }
  // The stored file is the editor's source: its edited copy replaces it.
  container_->resolve<ImageEditorService>(service_keys::imageEditorService)->openEditor(fileURL, screen);
}

void StandardMenuBarViewRouter::openVideoEditor(const QUrl& movieURL) {
  // This runs before the factory check, so the previous editor is closed even when no new one can
  // be opened.
  if (videoEditorWindowController_) {
    // The previous editor ends without an outcome.
    videoEditorWindowController_->setResultCallback(nullptr);
    videoEditorWindowController_->close();
    videoEditorWindowController_.reset();
  }
  if (!container_->hasFactory(service_keys::videoEditorService)) {
    Log::error(QStringLiteral("This build has no trimming editor for %1").arg(movieURL.toLocalFile()));
    return;
  }
  const auto service = container_->resolve<VideoEditorService>(service_keys::videoEditorService);
  // Two openings in quick succession get, say, 1 and 2. When the editor for 1 arrives, the counter
  // already stands at 2, so that editor is closed and only the one for 2 is presented.
  const int request = ++videoEditorRequest_;
  const std::weak_ptr<bool> alive = alive_;
  // The copy is filed under a new name; the movie stays where it is.
  const VideoEditorOptions options{.deleteInitialFileAfterTrimming = false,
                                   .renameTrimmedFileToInitialFileName = false};
  service->openVideoEditor(movieURL, options, [this, alive, request, service](VideoEditorWindowControllerPtr editor) {
    if (!editor) return;
    // The token has to be tested first: videoEditorRequest_ is read through `this`, which is valid
    // only while the router lives.
    if (!alive.lock() || request != videoEditorRequest_) {
      // The router went, or another movie was opened meanwhile.
      editor->close();
      return;
    }
    // openVideoEditor() has already emptied this pointer, so it is set here only if the service
    // delivers a second editor for the same request.
    if (videoEditorWindowController_) {
      videoEditorWindowController_->setResultCallback(nullptr);
      videoEditorWindowController_->close();
    }
    videoEditorWindowController_ = editor;
    // Weak, because a strong reference captured in the editor's own result callback would let the
    // editor keep itself alive.
    const std::weak_ptr<VideoEditorWindowController> weakEditor = editor;
    const std::weak_ptr<VideoEditorService> weakService = service;
    editor->setResultCallback([alive, weakEditor, weakService](const VideoEditorResult& result) {
      const auto editor = weakEditor.lock();
      const auto service = weakService.lock();
      if (!alive.lock() || !editor || !service) return;
      service->handleResult(*editor, result);
    });
    editor->present();
  });
}

void StandardMenuBarViewRouter::showGIFConversion(const QUrl& fileURL) {
  if (!container_->hasFactory(service_keys::gifConversionSettingsService)) {
    Log::error(QStringLiteral("Can't convert %1 to a GIF").arg(fileURL.toLocalFile()));
    return;
  }
  container_->resolve<GIFConversionSettingsService>(service_keys::gifConversionSettingsService)
      ->showGIFConversionSettings(fileURL);
}

// Returns once the box is open; the answer comes later through the finished handler.
void StandardMenuBarViewRouter::confirmDelete(int count, bool trash, QWidget* window,
                                              std::function<void(bool)> completion) {
  modalWindowPresented_ = true;
  auto* alert = new QMessageBox(window);
  alert->setObjectName(QStringLiteral("deleteConfirmation"));
  alert->setIcon(QMessageBox::Warning);
  alert->setText(qtTrId("menubar_r_delete_selected"));
  alert->setInformativeText(
      qtTrId(trash ? "menubar_r_move_to_trash_selected_confirmation" : "menubar_r_delete_selected_confirmation")
          .arg(count));
  QPushButton* cancel = alert->addButton(qtTrId("menubar_r_cancel_btn"), QMessageBox::RejectRole);
  QPushButton* confirm = alert->addButton(qtTrId("menubar_r_confirm_btn"), QMessageBox::DestructiveRole);
  // Return and Escape both cancel. Deleting takes a click on its own button
  // (or its mnemonic): focus moved onto it does not make it the default.
  alert->setDefaultButton(cancel);
  alert->setEscapeButton(cancel);
  confirm->setAutoDefault(false);
  confirm->setDefault(false);
  // Window modality blocks the parent window, so without a parent the box blocks the whole
  // application instead.
  alert->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
  // The box deletes itself after closing, and the QPointer in confirmation_ then becomes null,
  // which the checks in raiseModalWindow() and cancelModalWindow() rely on.
  alert->setAttribute(Qt::WA_DeleteOnClose);
  confirmation_ = alert;
  QObject::connect(alert, &QMessageBox::finished, alert, [this, alert, confirm, completion] {
    // Cleared before the completion runs: if the completion opens another confirmation, clearing
    // afterwards would wipe the flag that one has just set.
    modalWindowPresented_ = false;
    if (completion) completion(alert->clickedButton() == confirm);
  });
  alert->open();
  cancel->setFocus();
}

void StandardMenuBarViewRouter::raiseModalWindow() {
  if (!confirmation_ || !confirmation_->isVisible()) return;
  confirmation_->raise();
  confirmation_->activateWindow();
}

void StandardMenuBarViewRouter::cancelModalWindow() {
  // No button was clicked: the completion is told false.
  if (confirmation_) confirmation_->reject();
}

}  // namespace kelvo
