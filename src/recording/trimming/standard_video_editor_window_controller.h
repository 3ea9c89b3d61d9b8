#pragma once

#include "controls/miniaturizable_window_controller.h"
#include "core/video_editor_service.h"
#include "recording/trimming/video_editor_view_controller.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>

namespace kelvo {

// The trimming editor's window: titled, closable, resizable, at least
// 300 x 300. Its close button cancels (the opener closes it).
class VideoEditorWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit VideoEditorWindow(QWidget* parent = nullptr);
  std::function<bool()> windowShouldClose;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

// One trimming editor: its window, view and view model.
class StandardVideoEditorWindowController final : public VideoEditorWindowController,
                                                  public MiniaturizableWindowController {
 public:
  static constexpr QSize minimumSize{300, 300};

  StandardVideoEditorWindowController(std::unique_ptr<VideoEditorViewModel> viewModel, QSize size,
                                      std::optional<double> knownDuration = std::nullopt);
  ~StandardVideoEditorWindowController() override;

  QUrl videoFileURL() const override;
  void setResultCallback(ResultCallback callback) override;
  void present() override;
  void cancel() override;
  void close() override;
  bool isVisible() const override;
  QWidget* presentedWindow() const override { return window_; }

  // None once closed.
  VideoEditorViewController* contentViewController() const { return content_; }
  VideoEditorWindow* window() const { return window_; }

 private:
  QPointer<VideoEditorWindow> window_;
  QPointer<VideoEditorViewController> content_;
  QUrl videoFileURL_;
};

}  // namespace kelvo
