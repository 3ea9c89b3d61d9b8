#pragma once

#include "core/video_editor_service.h"
#include "platform/container/container.h"

class QString;

namespace kelvo {

// The program's trimming editors.
class VideoEditorManager final : public VideoEditorService {
 public:
  explicit VideoEditorManager(Container& container = Container::shared());

  void openVideoEditor(const QUrl& videoFileURL, const VideoEditorOptions& options,
                       std::function<void(VideoEditorWindowControllerPtr)> completion) override;
  void handleResult(VideoEditorWindowController& editor, const VideoEditorResult& result) override;

 private:
  void presentError(const QString& message);

  Container* container_;
};

}  // namespace kelvo
