/*
 * Maps each after-recording action to the service or desktop call that performs it. run() picks
 * the branch; the two actions that open the movie elsewhere go through the functions of
 * Environment, so that they can be replaced, and the others use injected services. The standard
 * Environment also owns the trimming editors it opens, in a list shared by its callbacks: an
 * editor enters the list when it opens and leaves it after its result has been handled.
 */
#include "recording/actions/screencast_actions_executor.h"

#include "core/pasteboard_helper.h"
#include "core/screen_capture.h"
#include "core/screen_captures_service.h"
#include "core/service_keys.h"
#include "core/share_service.h"
#include "platform/desktop/desktop_actions.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

#include <algorithm>
#include <vector>

namespace kelvo {

// The returned functions keep a reference to `container`, not a copy, so it must outlive the
// environment and its copies.
ScreencastActionsExecutor::Environment ScreencastActionsExecutor::Environment::standard(Container& container) {
  Environment environment;
  // The editors opened here, each until its outcome has been filed.
  auto editors = std::make_shared<std::vector<VideoEditorWindowControllerPtr>>();
  environment.openTrimmingEditor = [&container, editors](const QUrl& movieURL) {
    // Asked before resolving, so that a container without the service ends in a log line.
    if (!container.hasFactory(service_keys::videoEditorService)) {
      Log::notice(QStringLiteral("This build has no trimming editor to open %1 in").arg(movieURL.toLocalFile()));
      return;
    }
    const auto service = container.resolve<VideoEditorService>(service_keys::videoEditorService);
    const std::weak_ptr<VideoEditorService> weakService = service;
    // The list owns the editors and the editors get callbacks, so a strong pointer to the list in
    // a callback could close a cycle and keep both alive.
    const std::weak_ptr<std::vector<VideoEditorWindowControllerPtr>> weakEditors = editors;
    service->openVideoEditor(
        movieURL, afterRecordingEditorOptions(), [weakService, weakEditors](VideoEditorWindowControllerPtr editor) {
          const auto held = weakEditors.lock();
          // Nothing is presented if the editor could not be opened or the environment has gone in
          // the meantime.
          if (!editor || !held) return;
          // This is the strong reference that holds the editor while the user works; the callbacks
          // below have only weak ones.
          held->push_back(editor);
          const std::weak_ptr<VideoEditorWindowController> weakEditor = editor;
          editor->setResultCallback([weakService, weakEditors, weakEditor](const VideoEditorResult& result) {
            const auto open = weakEditor.lock();
            if (!open || weakEditors.expired()) return;
            if (const auto files = weakService.lock()) files->handleResult(*open, result);
            // Let go of it once this call has returned.
            MainQueue::async([weakEditors, weakEditor] {
              const auto list = weakEditors.lock();
              const auto done = weakEditor.lock();
              if (list && done) list->erase(std::remove(list->begin(), list->end(), done), list->end());
            });
          });
          editor->present();
        });
  };
  environment.openWithDefaultApplication = [](const QUrl& movieURL) {
    if (DesktopActions().open(movieURL.toLocalFile()) == DesktopActions::OpenOutcome::failed) {
      Log::error(QStringLiteral("Can't open %1 with its default application").arg(movieURL.toLocalFile()));
    }
  };
  return environment;
}

ScreencastActionsExecutor::ScreencastActionsExecutor(Container& container)
    : ScreencastActionsExecutor(container, Environment::standard(container)) {}

ScreencastActionsExecutor::ScreencastActionsExecutor(Container& container, Environment environment)
    : environment_(std::move(environment)),
      pasteboardHelperService_(service_keys::pasteboardHelperService, container),
      shareURLHelperService_(service_keys::shareURLHelperService, container),
      screenCapturesManager_(service_keys::screenCapturesService, container,
                             {service_keys::screenCaptureStoreService, service_keys::userAccountStoreService}) {}

void ScreencastActionsExecutor::run(ScreencastAction action, const QUrl& movieURL) {
  switch (action) {
    case ScreencastAction::copyVideoToClipboard:
      pasteboardHelperService_->copyFile(movieURL);
      return;
    case ScreencastAction::uploadToCloud:
      // Signed out, nothing is uploaded; that is not reported here.
      if (screenCapturesManager_) screenCapturesManager_->shareScreencast(movieURL);
      return;
    // Neither starts nor checks an upload: the link is copied whether or not uploadToCloud is
    // switched on. If no link can be made, the clipboard is left as it was.
    case ScreencastAction::copyCloudLinkToClipboard: {
      // The link is known before the upload ends: it is made from the file.
      if (!shareURLHelperService_) return;
      const std::optional<QUrl> link = shareURLHelperService_->shareURL(Screencast(movieURL));
      if (link) pasteboardHelperService_->copyURLs({*link});
      return;
    }
    case ScreencastAction::openKelvoEditor:
      // An Environment may leave either function empty; the action then does nothing instead of
      // throwing.
      if (environment_.openTrimmingEditor) environment_.openTrimmingEditor(movieURL);
      return;
    case ScreencastAction::openExternalEditor:
      if (environment_.openWithDefaultApplication) environment_.openWithDefaultApplication(movieURL);
      return;
  }
}

}  // namespace kelvo
