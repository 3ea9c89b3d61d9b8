#pragma once

#include "core/localized_error.h"
#include "core/optional_injected.h"
#include "editor/image_filters_renderer.h"
#include "platform/container/container.h"
#include "platform/reactive/cancellable.h"
#include "platform/reactive/current_value_subject.h"
#include "platform/reactive/passthrough_subject.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kelvo {

class DispatchQueue;
class ScreenCaptureHelperService;
class ScreenCaptureStoreService;

// What a decorator starts with: a picture, or the file URL of one.
using ImageSocialEditorInputImageSource = std::variant<QImage, QUrl>;

struct ImageSocialEditorInputParts {
  // None: an empty decorator (the one the program's menus open).
  std::optional<ImageSocialEditorInputImageSource> inputImageSource;
};

// The range and value of one slider, in whole points of the picture.
struct SliderSetting {
  int minValue = 0;
  int maxValue = 0;
  int currentValue = 0;

  // currentValue / maxValue, or 0 for an empty range.
  double fraction() const;
  bool operator==(const SliderSetting&) const = default;
};

class ImageSocialEditorError final : public LocalizedError {
 public:
  enum class Kind { cantWriteCGImageToDisk, urlIsIncorrectData, noImageToSave };
  explicit ImageSocialEditorError(Kind kind, QUrl url = {}) : kind(kind), url(std::move(url)) {}
  QString localizedDescription() const override;

  Kind kind;
  // The file that could not be written (cantWriteCGImageToDisk).
  QUrl url;
};

// The decoration a picture is saved with, in pixels of its bitmap.
struct PictureDecoration {
  int padding = 0;
  int cornerRadius = 0;
  int shadowBlur = 0;

  // What the sliders start at for a picture: a margin of a tenth of its
  // shorter side on every side, corners rounded by a tenth of half that
  // side, and a shadow blurred by a tenth of it (a 1000 x 500 picture:
  // margin 50, radius 25, blur 50).
  static PictureDecoration standard(QSize pixelSize);
  FiltersRendererInput rendererInput() const;
};

// The state of one picture decorator: the picture, its size line, the
// sliders, and the saving of the decorated picture into the capture
// library. Main thread; rendering and writing run on a queue of its own and
// report back on the main thread.
//
// What is saved is what the sliders show: the margin, the corner radius and
// the shadow blur of the saved file are the sliders' values.
class ImageSocialEditorViewModel final : public std::enable_shared_from_this<ImageSocialEditorViewModel> {
 public:
  // A picture that was saved, with where it went.
  struct SavedImage {
    QImage image;
    QUrl url;
  };

  static std::shared_ptr<ImageSocialEditorViewModel> create(const ImageSocialEditorInputParts& parts,
                                                            Container& container = Container::shared());
  ~ImageSocialEditorViewModel();

  ImageSocialEditorViewModel(const ImageSocialEditorViewModel&) = delete;
  ImageSocialEditorViewModel& operator=(const ImageSocialEditorViewModel&) = delete;

  PassthroughSubject<ErrorRef> errorSubject;
  CurrentValueSubject<std::optional<QImage>> currentImageDataSubject{std::nullopt};
  CurrentValueSubject<std::optional<QString>> imageSizeStringSubject{std::nullopt};
  CurrentValueSubject<std::optional<SliderSetting>> cornerRadiusSubject{std::nullopt};
  CurrentValueSubject<std::optional<SliderSetting>> paddingSubject{std::nullopt};
  CurrentValueSubject<std::optional<SliderSetting>> shadowSubject{std::nullopt};
  PassthroughSubject<SavedImage> renderedImageUpdated;
  // True while a save runs.
  CurrentValueSubject<bool> isSavingSubject{false};

  // Reads a picture file and makes it the current picture. Returns the
  // error (a file-system error, or urlIsIncorrectData) and keeps the
  // previous picture when it fails; nothing is sent to errorSubject.
  ErrorRef openImage(const QUrl& fileURL);
  // Renders the current picture with the sliders' decoration and writes it
  // as a new "Screen Shot <date>.png" into the capture library; the outcome
  // arrives on renderedImageUpdated or errorSubject.
  void saveImage();

  // The sliders' values, clamped into their ranges; each change is sent
  // again on its subject. Nothing happens without a setting.
  void setCornerRadius(int value);
  void setPadding(int value);
  void setShadow(int value);

  // The decoration of the current sliders, in bitmap pixels; none without a
  // picture.
  std::optional<PictureDecoration> decoration() const;

 private:
  explicit ImageSocialEditorViewModel(Container& container);
  void setUp(const ImageSocialEditorInputParts& parts);
  void pictureChanged(const std::optional<QImage>& image);
  static void setValue(CurrentValueSubject<std::optional<SliderSetting>>& subject, int value);

  std::vector<Cancellable> cancellables_;
  ImageFiltersRenderer renderer_;
  Injected<ScreenCaptureHelperService> screenCaptureHelperService_;
  LazyInjected<ScreenCaptureStoreService> screenCaptureStoreService_;
  std::unique_ptr<DispatchQueue> saveQueue_;
};

}  // namespace kelvo
