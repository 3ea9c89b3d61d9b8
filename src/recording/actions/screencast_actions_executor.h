#pragma once

#include "core/optional_injected.h"
#include "core/video_editor_service.h"
#include "platform/container/container.h"
#include "recording/actions/screencast_actions_manager.h"

#include <QUrl>

#include <functional>

namespace kelvo {

class PasteboardHelperService;
class ScreenCapturesService;
class ShareURLHelperService;

// The trimming editor's options after a recording: the trimmed copy takes
// the movie's name; the movie itself is kept until then.
inline VideoEditorOptions afterRecordingEditorOptions() { return {false, true}; }

// Carries out one after-recording action on a movie of the capture library.
// Keeps nothing between runs. Main thread.
class ScreencastActionsExecutor {
 public:
  // What the executor starts outside itself; the running program's by
  // default, stand-ins in tests.
  struct Environment {
    // Opens the movie in the trimming editor, whose outcome is filed into
    // the capture library; returns at once. The standard one holds each
    // editor until its outcome is filed.
    std::function<void(const QUrl& movieURL)> openTrimmingEditor;
    // Opens the movie with the desktop's default application for it.
    std::function<void(const QUrl& movieURL)> openWithDefaultApplication;

    static Environment standard(Container& container);
  };

  explicit ScreencastActionsExecutor(Container& container = Container::shared());
  ScreencastActionsExecutor(Container& container, Environment environment);

  // Work that takes time (the upload, the editor) is started and goes on
  // after the call returns.
  void run(ScreencastAction action, const QUrl& movieURL);

 private:
  Environment environment_;
  LazyInjected<PasteboardHelperService> pasteboardHelperService_;
  OptionalInjected<ShareURLHelperService> shareURLHelperService_;
  OptionalInjected<ScreenCapturesService> screenCapturesManager_;
};

}  // namespace kelvo
