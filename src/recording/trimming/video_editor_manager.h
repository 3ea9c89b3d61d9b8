#pragma once

#include "core/video_editor_service.h"
#include "platform/container/container.h"

#include <memory>

class QString;

namespace kelvo {

class DispatchQueue;

// The program's trimming editors.
class VideoEditorManager final : public VideoEditorService {
 public:
  explicit VideoEditorManager(Container& container = Container::shared());
  // Waits for the reading of a movie being opened; its editor is not made.
  ~VideoEditorManager() override;

  void openVideoEditor(const QUrl& videoFileURL, const VideoEditorOptions& options,
                       std::function<void(VideoEditorWindowControllerPtr)> completion) override;
  void handleResult(VideoEditorWindowController& editor, const VideoEditorResult& result) override;

 private:
  void presentError(const QString& message);

  Container* container_;
  // Where the movies being opened are read, off the main thread.
  std::unique_ptr<DispatchQueue> movieReads_;
};

}  // namespace kelvo
