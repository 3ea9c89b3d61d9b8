#pragma once

#include "core/localized_error.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>
#include <variant>

namespace kelvo {

// What the trimming editor does with the files once the user has confirmed a
// range and the trimmed copy is written.
struct VideoEditorOptions {
  // Remove the initial movie.
  bool deleteInitialFileAfterTrimming = false;
  // The trimmed copy takes the initial movie's file name, in the trimmed
  // copy's own folder, and the initial movie is gone. Wins over
  // `deleteInitialFileAfterTrimming`.
  bool renameTrimmedFileToInitialFileName = false;
};

enum class VideoEditorResultType { savedWithoutTrimming, trimmed, cancelled };

// How an editor ended, and the movie that ending refers to: the trimmed copy
// (`trimmed`) or the initial movie (`savedWithoutTrimming`, `cancelled`).
struct VideoEditorOutput {
  VideoEditorResultType type = VideoEditorResultType::cancelled;
  QUrl videoFileURL;
};

// Why trimming failed.
class VideoEditorError final : public LocalizedError {
 public:
  enum class Kind {
    // Removing the initial movie or moving the trimmed copy to its name
    // failed; `systemError` says why.
    errorRenamingTrimmedItem,
    // The movie could not be opened for export.
    cantInstantiateExportSession,
    // The export ended without success and without a reason of its own.
    exportStatusUnknownError,
    // The exporter failed; `systemError` carries its reason.
    exportFailed,
  };

  explicit VideoEditorError(Kind kind, QString systemError = {}) : kind_(kind), systemError_(std::move(systemError)) {}

  Kind kind() const { return kind_; }
  const QString& systemError() const { return systemError_; }
  QString localizedDescription() const override;

 private:
  Kind kind_;
  QString systemError_;
};

// One editor's outcome: an output, or the error (a VideoEditorError, or a
// file or folder error of the platform) that ended it.
class VideoEditorResult {
 public:
  VideoEditorResult(VideoEditorOutput output) : value_(std::move(output)) {}  // NOLINT: implicit on purpose
  VideoEditorResult(ErrorRef error) : value_(std::move(error)) {}             // NOLINT

  bool ok() const { return value_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const VideoEditorOutput& output() const { return std::get<0>(value_); }
  const ErrorRef& error() const { return std::get<1>(value_); }

 private:
  std::variant<VideoEditorOutput, ErrorRef> value_;
};

// One open trimming editor, as its opener holds it. The editor reports
// exactly one outcome through the result callback; it stays on screen after
// that until its opener closes it. Main thread.
class VideoEditorWindowController {
 public:
  using ResultCallback = std::function<void(const VideoEditorResult& result)>;

  virtual ~VideoEditorWindowController() = default;

  // The movie the editor was opened with.
  virtual QUrl videoFileURL() const = 0;
  // Where the outcome goes; set before presenting. The callback must not
  // keep the controller alive (hold it weakly).
  virtual void setResultCallback(ResultCallback callback) = 0;
  // Shows the window, centred, as an ordinary window in front.
  virtual void present() = 0;
  // Ends the editor as the user's Cancel would: a running export stops and
  // its partial file is removed, and `cancelled` with the initial movie is
  // reported (once; nothing when an outcome was reported already). The
  // window stays.
  virtual void cancel() = 0;
  // Closes the window. Closing reports nothing; an export still running is
  // stopped and its partial file removed.
  virtual void close() = 0;
  // Whether the window is on screen.
  virtual bool isVisible() const = 0;
};

using VideoEditorWindowControllerPtr = std::shared_ptr<VideoEditorWindowController>;

// Opens trimming editors and files their outcomes into the capture library.
// Container key `videoEditorService`. Main thread.
class VideoEditorService {
 public:
  virtual ~VideoEditorService() = default;

  // Makes an editor for the movie, sized from the movie and the screen under
  // the mouse pointer, and hands it to `completion` on the main thread
  // (never fails; the window is not shown yet). The opener sets the result
  // callback and presents it.
  virtual void openVideoEditor(const QUrl& videoFileURL, const VideoEditorOptions& options,
                               std::function<void(VideoEditorWindowControllerPtr)> completion) = 0;

  // Turns an editor's outcome into the library: closes the editor; a failure
  // is shown as an error alert; `cancelled` leaves the movie as it is; a kept
  // movie is renamed to a fresh "Screen Cast" name in its folder and brought
  // into the capture library.
  virtual void handleResult(VideoEditorWindowController& editor, const VideoEditorResult& result) = 0;
};

}  // namespace kelvo
