/*
 * Ties the decorator's widgets to an ImageSocialEditorViewModel. A slider move or typed number
 * goes to one of the model's setters, and the setting the model sends back repositions the slider
 * and rewrites the field, so the model holds the value that counts. Pictures from the open panel
 * or the canvas go through the model too, and are drawn when currentImageDataSubject delivers
 * them.
 */
#include "editor/picture_decorator_view_controller.h"

#include "core/alerts_presenter.h"
#include "editor/picture_decorator_controls_view.h"
#include "editor/quick_image_preview.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kelvo {

namespace {

constexpr QSize kRootSize(700, 800);
constexpr QSize kCanvasSize(500, 500);

std::optional<QUrl> runOpenPanel(QWidget* parent) {
  QFileDialog panel(parent);
  panel.setFileMode(QFileDialog::ExistingFile);
  panel.setMimeTypeFilters({QStringLiteral("image/png"), QStringLiteral("image/jpeg")});
  panel.setWindowModality(Qt::WindowModal);
  if (panel.exec() != QDialog::Accepted) return std::nullopt;
  const QList<QUrl> urls = panel.selectedUrls();
  if (urls.isEmpty()) return std::nullopt;
  return urls.first();
}

}  // namespace

// The views are created without a parent and get this widget as their parent when layoutViews puts
// them into its layout, so Qt deletes them with it.
ImageSocialEditorViewController::ImageSocialEditorViewController(
    std::shared_ptr<ImageSocialEditorViewModel> viewModel, std::shared_ptr<AlertsPresenterService> alertsPresenter,
    QWidget* parent)
    : QWidget(parent),
      viewModel_(std::move(viewModel)),
      alertsPresenter_(std::move(alertsPresenter)),
      controlsView_(new ImageSocialControlsView),
      imageSizeLabel_(new QLabel(qtTrId("filter_vc_image_size") + QLatin1Char(':'))),
      openImageButton_(new QPushButton(qtTrId("filter_vc_open_image") + QLatin1Char(':'))),
      saveUpdatedImageButton_(new QPushButton(qtTrId("filter_vc_save_image") + QLatin1Char(':'))),
      canvasView_(new ImageSocialEditorCanvasView),
      openPanel_(&runOpenPanel) {
  resize(kRootSize);
  connect(openImageButton_, &QPushButton::clicked, this, [this] { openImagePressed(); });
  connect(saveUpdatedImageButton_, &QPushButton::clicked, this, [this] { saveImagePressed(); });
  layoutViews();
  bindViewModel();
  canvasView_->setDelegate(this);
}

ImageSocialEditorViewController::~ImageSocialEditorViewController() {
  // No binding may reach the views while they go.
  cancellables_.clear();
  // The canvas outlives this body, because the QWidget destructor deletes it as a child, so it
  // must not keep this object as its delegate.
  canvasView_->setDelegate(nullptr);
}

void ImageSocialEditorViewController::layoutViews() {
  canvasView_->setFixedSize(kCanvasSize);
  controlsView_->setFixedHeight(100);
  imageSizeLabel_->setAlignment(Qt::AlignCenter);

  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(15);
  buttons->addWidget(openImageButton_, 0, Qt::AlignHCenter);
  buttons->addWidget(saveUpdatedImageButton_, 0, Qt::AlignHCenter);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 10);
  root->setSpacing(0);
  root->addWidget(controlsView_);
  root->addStretch(1);
  root->addWidget(imageSizeLabel_, 0, Qt::AlignHCenter);
  root->addSpacing(10);
  root->addWidget(canvasView_, 0, Qt::AlignCenter);
  root->addStretch(1);
  root->addLayout(buttons);
}

void ImageSocialEditorViewController::bindViewModel() {
  ImageSocialEditorViewModel& model = *viewModel_;
  // 1. Errors in the window's alert, after the call that raised them.
  cancellables_.push_back(model.errorSubject.eraseToAnyPublisher().receiveOnMain().sink([this](const ErrorRef& error) {
    if (error && alertsPresenter_) alertsPresenter_->presentError(error->localizedDescription());
  }));
  // 2, 3. The picture on the canvas once the view is on screen; saving
  // needs one.
  cancellables_.push_back(model.currentImageDataSubject.sink([this](const std::optional<QImage>& image) {
    if (image && isReadyForLayout_) showPicture(*image);
    updateSaveButton();
  }));
  cancellables_.push_back(viewIsReadyForLayout_.sink([this](bool) {
    // showEvent sends on every show, but only the first one counts. It draws a picture that came
    // too early for the binding above; later pictures are drawn by that binding.
    if (isReadyForLayout_) return;
    isReadyForLayout_ = true;
    if (auto image = viewModel_->currentImageDataSubject.value()) showPicture(*image);
  }));
  cancellables_.push_back(model.isSavingSubject.sink([this](bool) { updateSaveButton(); }));
  // 4, 5. The size line.
  cancellables_.push_back(model.imageSizeStringSubject.sink([this](const std::optional<QString>& text) {
    imageSizeLabel_->setHidden(!text.has_value());
    imageSizeLabel_->setText(text.value_or(QString()));
  }));
  // 6 to 11, and the shadow alike: each slider shows its setting and sets it.
  bindSlider(controlsView_->cornerRadiusSliderView(), model.cornerRadiusSubject,
             &ImageSocialEditorViewModel::setCornerRadius, true);
  bindSlider(controlsView_->paddingSliderView(), model.paddingSubject, &ImageSocialEditorViewModel::setPadding, false);
  bindSlider(controlsView_->shadowSliderView(), model.shadowSubject, &ImageSocialEditorViewModel::setShadow, false);
  // 12. Every saved picture in the preview.
  cancellables_.push_back(model.renderedImageUpdated.sink(
      [this](const ImageSocialEditorViewModel::SavedImage& saved) { showRenderedImage(saved.image); }));
}

// Links one slider with one setting in both directions. This makes no loop, because
// CustomSliderView::setValue blocks the slider's signal and setting the field's text does not
// count as Return. The lambdas hold a plain model pointer and a reference to its subject, which
// stay valid because viewModel_ keeps the model alive while the subscriptions exist.
void ImageSocialEditorViewController::bindSlider(CustomSliderView* view,
                                                 CurrentValueSubject<std::optional<SliderSetting>>& subject,
                                                 void (ImageSocialEditorViewModel::*set)(int), bool previewsRadius) {
  cancellables_.push_back(subject.sink([this, view, previewsRadius](const std::optional<SliderSetting>& setting) {
    view->setHidden(!setting.has_value());
    if (!setting) return;
    // An empty range (a picture under 2 points) leaves the slider at 0.
    view->setValue(setting->fraction());
    view->setValueRange(setting->minValue, setting->maxValue);
    view->setValueText(QString::number(setting->currentValue));
    if (previewsRadius) canvasView_->setImageCornerRadius(canvasView_->layoutCoeff() * setting->currentValue);
  }));
  auto* model = viewModel_.get();
  cancellables_.push_back(view->sliderValueChangedPublisher.sink([model, &subject, set](double value) {
    // The fraction is mapped onto the range and rounded down. With a range of 0 to 250, a slider
    // at 0.3333 gives floor(83.325) = 83, and the setting sent back moves the slider to 83 / 250 =
    // 0.332. The maximum is reached only at the very end: 0.9999 still gives 249.
    const std::optional<SliderSetting> setting = subject.value();
    if (!setting) return;
    (model->*set)(setting->minValue + int(std::floor(value * (setting->maxValue - setting->minValue))));
  }));
  cancellables_.push_back(view->valueEnteredPublisher.sink([model, set](int value) { (model->*set)(value); }));
}

// Both this method and the radius binding set the preview radius, since a new setting can arrive
// while the canvas still has the previous picture's scale.
void ImageSocialEditorViewController::showPicture(const QImage& image) {
  canvasView_->setImage(image);
  // The shown picture's scale is known now: the radius preview follows it.
  if (auto setting = viewModel_->cornerRadiusSubject.value()) {
    canvasView_->setImageCornerRadius(canvasView_->layoutCoeff() * setting->currentValue);
  }
}

// Called from the bindings of both values it reads, so the button is off from the start of a save
// until its result is back.
void ImageSocialEditorViewController::updateSaveButton() {
  saveUpdatedImageButton_->setEnabled(viewModel_->currentImageDataSubject.value().has_value() &&
                                      !viewModel_->isSavingSubject.value());
}

void ImageSocialEditorViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  viewIsReadyForLayout_.send(true);
}

// openImage only returns its error, so it is passed to errorSubject here, whose binding shows the
// alert. A cancelled panel or an empty openPanel_ changes nothing.
void ImageSocialEditorViewController::openImagePressed() {
  const std::optional<QUrl> url = openPanel_ ? openPanel_(this) : std::nullopt;
  if (!url) return;
  if (ErrorRef error = viewModel_->openImage(*url)) viewModel_->errorSubject.send(error);
}

void ImageSocialEditorViewController::saveImagePressed() { viewModel_->saveImage(); }

// Tells the canvas whether the file became the current picture. Unlike openImagePressed, this
// drops the error, so a rejected file raises no alert from here.
bool ImageSocialEditorViewController::canvasViewDidReceiveFile(const QUrl& fileURL) {
  return viewModel_->openImage(fileURL) == nullptr;
}

// One preview window serves all saves: the first call creates it and later calls replace its
// picture. A preview that is visible and not minimized gets the new picture without another
// present().
void ImageSocialEditorViewController::showRenderedImage(const QImage& image) {
  if (renderedImageWindowController_) {
    renderedImageWindowController_->contentViewController()->imageToDisplay = image;
    renderedImageWindowController_->contentViewController()->canvasView()->setImage(image);
    // A preview the user closed comes back with the new picture.
    if (!renderedImageWindowController_->isVisible() || renderedImageWindowController_->isMinimized()) {
      renderedImageWindowController_->present();
    }
    return;
  }
  renderedImageWindowController_ = QuickImagePreviewAssembler().assemble(image);
  renderedImageWindowController_->present();
}

}  // namespace kelvo
