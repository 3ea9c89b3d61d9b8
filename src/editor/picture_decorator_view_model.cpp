/*
 * Loads a picture, derives the size line and three slider settings from it, and renders and stores
 * the decorated result on a background queue. currentImageDataSubject drives the rest: the
 * subscription made in setUp passes each picture to pictureChanged, which sends new settings.
 * Settings are in points while the renderer works in pixels, so decoration() converts them with
 * the picture's device pixel ratio when a save starts.
 */
#include "editor/picture_decorator_view_model.h"

#include "core/screen_capture_helper.h"
#include "core/screen_capture_store_service.h"
#include "core/service_keys.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace kelvo {

namespace {

const QString kScreenShotPrefix = QStringLiteral("Screen Shot");
const QString kPngExtension = QStringLiteral("png");
constexpr int kPaddingMaximum = 500;

// The picture's size in points: its pixels over its device pixel ratio.
QSizeF pointSize(const QImage& image) {
  const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
  return QSizeF(image.width() / ratio, image.height() / ratio);
}

double pixelRatio(const QImage& image) { return image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0; }

// Rounds to the nearest whole number, halves away from zero, so a round trip can shift a value: at
// ratio 2, 25 pixels become 13 points, and toPixels turns those into 26.
int toPoints(int pixels, double ratio) { return int(std::lround(pixels / ratio)); }
int toPixels(int points, double ratio) { return int(std::lround(points * ratio)); }

SliderSetting clampedSetting(int minValue, int maxValue, int value) {
  return {minValue, maxValue, std::clamp(value, minValue, std::max(minValue, maxValue))};
}

struct FileReadError final : LocalizedError {
  explicit FileReadError(QString text) : message(std::move(text)) {}
  QString localizedDescription() const override { return message; }
  QString message;
};

}  // namespace

double SliderSetting::fraction() const {
  const int range = maxValue - minValue;
  if (range <= 0) return 0.0;
  return std::clamp(double(currentValue - minValue) / range, 0.0, 1.0);
}

QString ImageSocialEditorError::localizedDescription() const {
  switch (kind) {
    case Kind::cantWriteCGImageToDisk:
      return qtTrId("filter_social_editor_error_cantSaveImage").arg(url.isLocalFile() ? url.toLocalFile() : url.toString());
    case Kind::urlIsIncorrectData:
      return qtTrId("filter_social_editor_error_cantOpenImage");
    case Kind::noImageToSave:
      return qtTrId("filter_social_editor_error_noImageToSave");
  }
  return {};
}

// Margin and blur round up while the radius rounds down: a shorter side of 333 pixels gives 34, 34
// and, from 16.65, a radius of 16. An invalid size, which Qt stores as -1 x -1, counts as 0.
PictureDecoration PictureDecoration::standard(QSize pixelSize) {
  const int shorter = std::max(0, std::min(pixelSize.width(), pixelSize.height()));
  PictureDecoration decoration;
  decoration.padding = int(std::ceil(shorter * 0.1));
  decoration.cornerRadius = int(std::floor(shorter / 2.0 * 0.1));
  decoration.shadowBlur = int(std::ceil(shorter * 0.1));
  return decoration;
}

FiltersRendererInput PictureDecoration::rendererInput() const {
  FiltersRendererInput input;
  input.imageCornerRadius = FiltersRendererInput::CornerRadius::pixels(cornerRadius);
  input.paddings = {FiltersRendererInput::Padding::singleAllSides(padding)};
  input.shadows = {FiltersRendererInput::Shadow::pixels(0, 0, shadowBlur)};
  return input;
}

// Construction takes two steps because setUp calls weak_from_this(), which gives an empty pointer
// until a shared_ptr owns the object. The private constructor rules out std::make_shared.
std::shared_ptr<ImageSocialEditorViewModel> ImageSocialEditorViewModel::create(const ImageSocialEditorInputParts& parts,
                                                                               Container& container) {
  std::shared_ptr<ImageSocialEditorViewModel> viewModel(new ImageSocialEditorViewModel(container));
  viewModel->setUp(parts);
  return viewModel;
}

ImageSocialEditorViewModel::ImageSocialEditorViewModel(Container& container)
    : screenCaptureHelperService_(service_keys::screenCaptureHelperService, container),
      screenCaptureStoreService_(service_keys::screenCaptureStoreService, container),
      saveQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.kelvo.pictureDecoratorQueue"),
                                                 QoS::userInitiated)) {}

ImageSocialEditorViewModel::~ImageSocialEditorViewModel() = default;

void ImageSocialEditorViewModel::setUp(const ImageSocialEditorInputParts& parts) {
  std::weak_ptr<ImageSocialEditorViewModel> weak = weak_from_this();
  // Subscribed before the input picture is sent, so that one gets its settings too. The model owns
  // this subscription, and a strong pointer in the lambda would keep the model alive through
  // itself.
  cancellables_.push_back(currentImageDataSubject.sink([weak](const std::optional<QImage>& image) {
    if (auto self = weak.lock()) self->pictureChanged(image);
  }));
  if (!parts.inputImageSource) return;
  if (const auto* image = std::get_if<QImage>(&*parts.inputImageSource)) {
    if (!image->isNull()) currentImageDataSubject.send(*image);
    return;
  }
  // Nothing listens yet: an error here leaves an empty decorator.
  if (ErrorRef error = openImage(std::get<QUrl>(*parts.inputImageSource))) errorSubject.send(error);
}

void ImageSocialEditorViewModel::pictureChanged(const std::optional<QImage>& image) {
  if (!image) {
    imageSizeStringSubject.send(std::nullopt);
    return;
  }
  imageSizeStringSubject.send(image->isNull()
                                  ? QStringLiteral("Error")
                                  : QStringLiteral("Image size: %1 x %2").arg(image->width()).arg(image->height()));
  // Every new picture starts at the standard decoration.
  const QSizeF points = pointSize(*image);
  const double ratio = pixelRatio(*image);
  const int shorter = int(std::min(points.width(), points.height()));
  const int halfShorter = shorter / 2;
  // For 1000 x 500 pixels at ratio 2 the shorter side is 250 points, so radius and shadow run from
  // 0 to 125. The standard padding, radius and blur of 50, 25 and 50 pixels become 25, 13 and 25
  // points.
  const PictureDecoration standard = PictureDecoration::standard(image->size());
  cornerRadiusSubject.send(clampedSetting(0, halfShorter, toPoints(standard.cornerRadius, ratio)));
  // The fixed maximum can cut the standard margin: a shorter side of 6000 points asks for 600 and
  // gets 500.
  paddingSubject.send(clampedSetting(0, kPaddingMaximum, toPoints(standard.padding, ratio)));
  shadowSubject.send(clampedSetting(0, halfShorter, toPoints(standard.shadowBlur, ratio)));
}

ErrorRef ImageSocialEditorViewModel::openImage(const QUrl& fileURL) {
  QFile file(fileURL.toLocalFile());
  if (!fileURL.isLocalFile() || !file.open(QIODevice::ReadOnly)) {
    const QString reason = fileURL.isLocalFile() ? file.errorString() : QStringLiteral("not a local file");
    return makeError<FileReadError>(
        QStringLiteral("The file \"%1\" couldn't be opened: %2").arg(fileURL.toDisplayString(), reason));
  }
  // Reading the whole file first keeps a disk error apart from a decoding error. readAll() can
  // return partial data after a failure, so error() has to be checked.
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    return makeError<FileReadError>(
        QStringLiteral("The file \"%1\" couldn't be read: %2").arg(fileURL.toDisplayString(), file.errorString()));
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Applies the orientation stored in the file, so the size line and the slider ranges follow the
  // upright picture. It has to be set before read().
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return makeError<ImageSocialEditorError>(ImageSocialEditorError::Kind::urlIsIncorrectData);
  currentImageDataSubject.send(image);
  return nullptr;
}

// The setting is sent without a comparison with the old value: a slider left between two whole
// values needs it again to be put back in place.
void ImageSocialEditorViewModel::setValue(CurrentValueSubject<std::optional<SliderSetting>>& subject, int value) {
  std::optional<SliderSetting> setting = subject.value();
  if (!setting) return;
  setting->currentValue = std::clamp(value, setting->minValue, std::max(setting->minValue, setting->maxValue));
  subject.send(setting);
}

void ImageSocialEditorViewModel::setCornerRadius(int value) { setValue(cornerRadiusSubject, value); }
void ImageSocialEditorViewModel::setPadding(int value) { setValue(paddingSubject, value); }
void ImageSocialEditorViewModel::setShadow(int value) { setValue(shadowSubject, value); }

std::optional<PictureDecoration> ImageSocialEditorViewModel::decoration() const {
  const std::optional<QImage> image = currentImageDataSubject.value();
  if (!image) return std::nullopt;
  const double ratio = pixelRatio(*image);
  const auto value = [&](const std::optional<SliderSetting>& setting) {
    return setting ? toPixels(setting->currentValue, ratio) : 0;
  };
  PictureDecoration decoration;
  decoration.padding = value(paddingSubject.value());
  decoration.cornerRadius = value(cornerRadiusSubject.value());
  decoration.shadowBlur = value(shadowSubject.value());
  return decoration;
}

void ImageSocialEditorViewModel::saveImage() {
  const QString fileName = screenCaptureHelperService_->fileName(kScreenShotPrefix, kPngExtension);
  const std::optional<QImage> image = currentImageDataSubject.value();
  if (!image || image->isNull()) {
    errorSubject.send(makeError<ImageSocialEditorError>(ImageSocialEditorError::Kind::noImageToSave));
    return;
  }
  const FileURLResult destination = screenCaptureHelperService_->fileURL(fileName);
  if (!destination) {
    errorSubject.send(std::make_shared<const DirectoryError>(*destination.error()));
    return;
  }
  // This url only goes into the error text; the one reported after a successful save is what the
  // store returns.
  const QUrl url = destination.url();
  // What the worker needs is gathered here, before it starts: the store, the decoration and the
  // picture. Later slider moves or a new picture do not affect a save under way, and the worker
  // itself reads no subject. decoration() has a value because the picture was checked above.
  const std::shared_ptr<ScreenCaptureStoreService> store = screenCaptureStoreService_.get();
  const FiltersRendererInput input = decoration()->rendererInput();
  isSavingSubject.send(true);
  std::weak_ptr<ImageSocialEditorViewModel> weak = weak_from_this();
  const ImageFiltersRenderer renderer = renderer_;
  saveQueue_->async([weak, renderer, store, input, url, picture = *image] {
    ErrorRef error;
    QImage rendered;
    std::optional<QUrl> saved;
    auto result = renderer.render(picture, input);
    if (!result) {
      Log::error(QStringLiteral("Error rendering image. %1").arg(result.error().localizedDescription()));
      error = std::make_shared<const ImageSocialEditorRendererError>(result.error());
    } else {
      rendered = result.value();
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      QImageWriter writer(&buffer, "png");
      if (writer.write(rendered)) saved = store->saveImage(png, ImageFormat::png);
      // saved is empty when the PNG encoding failed as well as when the store returned nothing,
      // and both end in the same error.
      if (!saved) {
        error = makeError<ImageSocialEditorError>(ImageSocialEditorError::Kind::cantWriteCGImageToDisk, url);
      }
    }
    MainQueue::async([weak, error, rendered, saved] {
      // If the decorator went during the save, the outcome is dropped, though the file may already
      // be stored.
      auto self = weak.lock();
      if (!self) return;
      // Cleared before the outcome is sent, so listeners to the error or the new picture find the
      // save finished.
      self->isSavingSubject.send(false);
      if (error) {
        self->errorSubject.send(error);
        return;
      }
      // saved holds a value here, since each path that leaves it empty sets error.
      self->renderedImageUpdated.send({rendered, *saved});
    });
  });
}

}  // namespace kelvo
