#include "recording/trimming/standard_video_editor_window_controller.h"

#include "recording/trimming/video_editor_view_controller.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace kelvo {

VideoEditorWindow::VideoEditorWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint) {
  setObjectName(QStringLiteral("videoEditorWindow"));
}

void VideoEditorWindow::closeEvent(QCloseEvent* event) {
  if (windowShouldClose && !windowShouldClose()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

StandardVideoEditorWindowController::StandardVideoEditorWindowController(
    std::unique_ptr<VideoEditorViewModel> viewModel, QSize size, std::optional<double> knownDuration)
    : videoFileURL_(viewModel->videoFileURL()) {
  window_ = new VideoEditorWindow;
  window_->setWindowTitle(qtTrId("video_editor_wc_windowTitle"));
  window_->setMinimumSize(minimumSize);
  content_ = new VideoEditorViewController(std::move(viewModel), size, knownDuration, window_);
  auto* layout = new QVBoxLayout(window_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content_);
  window_->resize(size.expandedTo(minimumSize));
  // The close button is the user's Cancel; the window stays until its
  // opener has the outcome and closes it.
  window_->windowShouldClose = [content = content_] {
    if (!content) return true;
    content->viewModel().cancel();
    return false;
  };
}

StandardVideoEditorWindowController::~StandardVideoEditorWindowController() { close(); }

QUrl StandardVideoEditorWindowController::videoFileURL() const { return videoFileURL_; }

void StandardVideoEditorWindowController::setResultCallback(ResultCallback callback) {
  if (content_) content_->viewModel().resultCallback = std::move(callback);
}

void StandardVideoEditorWindowController::present() {
  if (window_) MiniaturizableWindowController::present();
}

void StandardVideoEditorWindowController::cancel() {
  if (content_) content_->viewModel().cancel();
}

void StandardVideoEditorWindowController::close() {
  if (!window_) return;
  VideoEditorWindow* window = window_;
  window_ = nullptr;
  content_ = nullptr;
  window->windowShouldClose = nullptr;
  window->hide();
  // Later: the outcome that made the opener close is still being handed
  // out. An export still running ends with the view model, and its partial
  // file with it.
  window->deleteLater();
}

bool StandardVideoEditorWindowController::isVisible() const { return window_ && window_->isVisible(); }

}  // namespace kelvo
