#pragma once

#include "core/aspect_ratio_calculator.h"
#include "core/localized_error.h"
#include "editor/outcome.h"

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QMarginsF>

#include <optional>
#include <variant>
#include <vector>

namespace kelvo {

// The instruction of the filters renderer: paddings that enlarge the canvas,
// a background, shadows under the picture and its corner radius. Relative
// sizes are fractions of a shorter side (see each field).
struct FiltersRendererInput {
  struct CornerRadius {
    enum class Kind { pixels, relative };
    Kind kind = Kind::pixels;
    // Pixels, or a fraction of half the image's shorter side (1.0 rounds
    // the short sides fully).
    double value = 0;
    static CornerRadius pixels(double v) { return {Kind::pixels, v}; }
    static CornerRadius relative(double v) { return {Kind::relative, v}; }
  };

  struct Padding {
    enum class Kind { singleAllSides, edges, aspectRatio, singleAllSidesPercents };
    Kind kind = Kind::singleAllSides;
    int pixels = 0;
    QMarginsF insets;  // left, top, right, bottom in pixels
    AspectRatio ratio;
    // A fraction (0 < f <= 1) of the shorter side of the canvas so far.
    double fraction = 0;
    static Padding singleAllSides(int p) { return {Kind::singleAllSides, p, {}, {}, 0}; }
    static Padding edges(QMarginsF m) { return {Kind::edges, 0, m, {}, 0}; }
    static Padding aspectRatio(AspectRatio r) { return {Kind::aspectRatio, 0, {}, r, 0}; }
    static Padding singleAllSidesPercents(double f) { return {Kind::singleAllSidesPercents, 0, {}, {}, f}; }
  };

  struct Background {
    enum class Kind { image, solidColor, gradient };
    Kind kind = Kind::solidColor;
    QImage image;
    QColor color;     // the solid colour, or the gradient's start
    QColor endColor;  // the gradient's end (top right)
    static Background picture(QImage i) { return {Kind::image, std::move(i), {}, {}}; }
    static Background solidColor(QColor c) { return {Kind::solidColor, {}, c, {}}; }
    static Background gradient(QColor start, QColor end) { return {Kind::gradient, {}, start, end}; }
  };

  struct Shadow {
    enum class Kind { pixels, relative };
    Kind kind = Kind::pixels;
    // Offset (y upwards) and blur radius: pixels, or fractions of the image
    // rectangle's shorter side.
    double x = 0;
    double y = 0;
    double blur = 0;
    // None: black at one-third opacity.
    std::optional<QColor> color;
    static Shadow pixels(int x, int y, int blur, std::optional<QColor> c = {}) {
      return {Kind::pixels, double(x), double(y), double(blur), c};
    }
    static Shadow relative(double x, double y, double blur, std::optional<QColor> c = {}) {
      return {Kind::relative, x, y, blur, c};
    }
  };

  std::optional<CornerRadius> imageCornerRadius;
  std::vector<Padding> paddings;
  std::optional<Background> background;
  std::vector<Shadow> shadows;
};

class ImageSocialEditorRendererError final : public LocalizedError {
 public:
  enum class Kind { cantGetCGImageFromImage, colorSpaceIsIncorrect, cantCreateContextToGenerateImage, errorRenderingImage };
  explicit ImageSocialEditorRendererError(Kind kind) : kind(kind) {}
  QString localizedDescription() const override;
  bool operator==(const ImageSocialEditorRendererError& other) const { return kind == other.kind; }

  Kind kind;
};

// The numbers a rendering works with, in pixels.
struct FiltersRendererGeometry {
  QSize canvasSize;
  // Where the picture lands, in the canvas with its origin at the lower
  // left and y upwards.
  QRect imageRect;
  int cornerRadius = 0;
  struct ShadowGeometry {
    int x = 0;
    int y = 0;
    int blur = 0;
    QColor color;
  };
  std::vector<ShadowGeometry> shadows;
};

// Decorates one picture: canvas grown by paddings, background, shadows and
// rounded corners. Stateless; any thread.
class ImageFiltersRenderer final {
 public:
  using Result = Outcome<QImage, ImageSocialEditorRendererError>;

  Result render(const QImage& image, const FiltersRendererInput& input) const;
  // The sizes, placement and radii a rendering of an image of that pixel
  // size would use.
  static FiltersRendererGeometry geometry(QSize imageSize, const FiltersRendererInput& input);

  // The colours of the blue and green ends of the gradient preset (sRGB).
  static QColor systemBlue() { return QColor(0, 122, 255); }
  static QColor systemGreen() { return QColor(52, 199, 89); }
};

}  // namespace kelvo
