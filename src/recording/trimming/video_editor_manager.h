#pragma once

#include "core/video_editor_service.h"
#include "platform/container/container.h"

#include <memory>

class QString;

namespace kelvo {

class DispatchQueue;
class FFmpegSessions;

// The program's trimming editors.
class VideoEditorManager final : public VideoEditorService {
 public:
  explicit VideoEditorManager(Container& container = Container::shared());
  // Waits for the reading of a movie being opened; its editor is not made.
  // The editors' exports still running are killed and waited for (their
  // copies go; the movies stay as they were).
  ~VideoEditorManager() override;

  void openVideoEditor(const QUrl& videoFileURL, const VideoEditorOptions& options,
                       std::function<void(VideoEditorWindowControllerPtr)> completion) override;
  void handleResult(VideoEditorWindowController& editor, const VideoEditorResult& result) override;

 private:
  void presentError(const QString& message);

  Container* container_;
  // Where the movies being opened are read, off the main thread.
  std::unique_ptr<DispatchQueue> movieReads_;
  // The ffmpeg runs of the editors' exports. Editors hold it weakly: one
  // closed at the program's end may outlive this manager.
  std::shared_ptr<FFmpegSessions> exports_;
};

}  // namespace kelvo
