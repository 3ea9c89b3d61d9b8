#pragma once

#include "editor/picture_decorator_canvas_view.h"
#include "editor/picture_decorator_view_model.h"
#include "platform/reactive/cancellable.h"
#include "platform/reactive/passthrough_subject.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace kelvo {

class AlertsPresenterService;
class CustomSliderView;
class ImageSocialControlsView;
class QuickImagePreviewWindowController;

// The decorator window's content: the sliders at the top, the size line
// above the canvas, the canvas in the middle and the open and save buttons
// at the bottom. Shows every saved picture in one preview window, and
// shows it again when the user has closed it.
class ImageSocialEditorViewController final : public QWidget, public ImageSocialEditorCanvasViewDelegate {
  Q_OBJECT

 public:
  // Chooses the picture file to open; none when the user cancelled.
  using OpenPanel = std::function<std::optional<QUrl>(QWidget* parent)>;

  ImageSocialEditorViewController(std::shared_ptr<ImageSocialEditorViewModel> viewModel,
                                  std::shared_ptr<AlertsPresenterService> alertsPresenter,
                                  QWidget* parent = nullptr);
  ~ImageSocialEditorViewController() override;

  const std::shared_ptr<ImageSocialEditorViewModel>& viewModel() const { return viewModel_; }
  ImageSocialControlsView* controlsView() const { return controlsView_; }
  QLabel* imageSizeLabel() const { return imageSizeLabel_; }
  QPushButton* openImageButton() const { return openImageButton_; }
  QPushButton* saveUpdatedImageButton() const { return saveUpdatedImageButton_; }
  ImageSocialEditorCanvasView* canvasView() const { return canvasView_; }
  QuickImagePreviewWindowController* renderedImageWindowController() const { return renderedImageWindowController_.get(); }

  // The standard one is a file dialog for PNG and JPEG pictures.
  void setOpenPanel(OpenPanel panel) { openPanel_ = std::move(panel); }

  void openImagePressed();
  void saveImagePressed();
  bool canvasViewDidReceiveFile(const QUrl& fileURL) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void layoutViews();
  void bindViewModel();
  void bindSlider(CustomSliderView* view, CurrentValueSubject<std::optional<SliderSetting>>& subject,
                  void (ImageSocialEditorViewModel::*set)(int), bool previewsRadius);
  void showPicture(const QImage& image);
  void showRenderedImage(const QImage& image);
  void updateSaveButton();

  std::shared_ptr<ImageSocialEditorViewModel> viewModel_;
  std::shared_ptr<AlertsPresenterService> alertsPresenter_;
  std::vector<Cancellable> cancellables_;
  PassthroughSubject<bool> viewIsReadyForLayout_;
  bool isReadyForLayout_ = false;
  ImageSocialControlsView* controlsView_;
  QLabel* imageSizeLabel_;
  QPushButton* openImageButton_;
  QPushButton* saveUpdatedImageButton_;
  ImageSocialEditorCanvasView* canvasView_;
  std::unique_ptr<QuickImagePreviewWindowController> renderedImageWindowController_;
  OpenPanel openPanel_;
};

}  // namespace kelvo
