/*
 * Computes the layout of a decorated picture and paints it. geometry turns the input into
 * whole-pixel numbers: canvas size, picture rectangle, corner radius and shadows. render takes
 * those numbers, rejects a canvas that is empty or too large, and paints back to front:
 * background, shadows, then the picture. No state is kept between calls. geometry counts y upwards
 * from the lower left, while render flips it to Qt's top-down coordinates, so a change to a
 * placement has to respect both directions.
 */
#include "editor/image_filters_renderer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelvo {

// Three kinds are looked up by translation id, and qtTrId gives back the id itself when no
// translation is loaded. The last kind has a fixed English text.
QString ImageSocialEditorRendererError::localizedDescription() const {
  switch (kind) {
    case Kind::cantGetCGImageFromImage:
      return qtTrId("filters_renderer_error_cantGetCGImage");
    case Kind::colorSpaceIsIncorrect:
      return qtTrId("filters_renderer_error_colorSpaceIncorrect");
    case Kind::cantCreateContextToGenerateImage:
      return qtTrId("filters_renderer_error_cantCreateContext");
    case Kind::errorRenderingImage:
      return QStringLiteral("Error rendering image");
  }
  return {};
}

namespace {

constexpr qint64 largestSide = 1 << 15;  // QImage's own limit on a side

// Makes a double fit for integer arithmetic, since casting NaN or a value out of range is
// undefined. Fractions are cut towards zero, the size is held to four times the side limit, and
// NaN or infinity gives -1. As a blur, that -1 means no blur, because gaussianBlur skips a sigma
// of zero or less.
qint64 clampSide(double value) {
  if (!std::isfinite(value)) return -1;
  return static_cast<qint64>(std::clamp(value, -double(largestSide) * 4, double(largestSide) * 4));
}

// One pass of a running-sum box blur along rows (horizontal) or columns.
void boxBlur(std::vector<float>& values, int width, int height, int radius, bool horizontal) {
  if (radius < 1) return;
  const int length = horizontal ? width : height;
  const int lines = horizontal ? height : width;
  std::vector<float> line(length);
  const float scale = 1.0f / float(2 * radius + 1);
  for (int l = 0; l < lines; ++l) {
    const auto at = [&](int i) -> float& { return horizontal ? values[size_t(l) * width + i] : values[size_t(i) * width + l]; };
    // The source line is copied first because the results overwrite it in place, while the running
    // sum still needs the old values behind the current position.
    for (int i = 0; i < length; ++i) line[i] = at(i);
    // Outside the canvas counts as transparent, so alpha fades towards an edge the shape touches.
    const auto sample = [&](int i) { return (i < 0 || i >= length) ? 0.0f : line[i]; };
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += sample(i);
    for (int i = 0; i < length; ++i) {
      at(i) = sum * scale;
      // Slides the window by one: the entering sample is added and the leaving one taken off, so
      // the cost per pixel doesn't grow with the radius.
      sum += sample(i + radius + 1) - sample(i - radius);
    }
  }
}

// A Gaussian blur of standard deviation sigma of an alpha mask, as three
// box blurs in each direction.
void gaussianBlur(std::vector<float>& alpha, int width, int height, double sigma) {
  if (sigma <= 0) return;
  // Box sizes whose three passes give the wanted deviation.
  const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
  // A box needs an odd size to have a centre pixel. With sigma 5, ideal is about 10.05, so lower
  // goes from 10 to 9 and upper is 11.
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  // The number of passes that use the smaller box. With sigma 5 this is -60 / -40 = 1.5, rounded
  // to 2, so the sizes are 9, 9 and 11. With sigma 0.5 all three passes have size 1, which leaves
  // the mask unchanged.
  const double m = std::round((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0));
  for (int pass = 0; pass < 3; ++pass) {
    const int size = pass < m ? lower : upper;
    const int radius = (size - 1) / 2;
    boxBlur(alpha, width, height, radius, true);
    boxBlur(alpha, width, height, radius, false);
  }
}

}  // namespace

// Paddings apply in their given order, each to the size left by the ones before, so reordering
// them can change the canvas. Negative paddings may shrink it below the picture or below zero;
// render checks the final size.
FiltersRendererGeometry ImageFiltersRenderer::geometry(QSize imageSize, const FiltersRendererInput& input) {
  FiltersRendererGeometry g;
  const int w = imageSize.width();
  const int h = imageSize.height();
  qint64 width = w;
  qint64 height = h;
  for (const auto& padding : input.paddings) {
    switch (padding.kind) {
      case FiltersRendererInput::Padding::Kind::singleAllSides:
        width += 2 * qint64(padding.pixels);
        height += 2 * qint64(padding.pixels);
        break;
      case FiltersRendererInput::Padding::Kind::edges:
        width += clampSide(padding.insets.left()) + clampSide(padding.insets.right());
        height += clampSide(padding.insets.top()) + clampSide(padding.insets.bottom());
        break;
      case FiltersRendererInput::Padding::Kind::singleAllSidesPercents: {
        const double f = padding.fraction;
        // Written as a negated test so that NaN is skipped too.
        if (!(f > 0 && f <= 1)) break;
        // The margin is rounded up and added on both sides: 800 x 600 with a fraction of 0.25 gets
        // 150 a side, giving 1100 x 900.
        const qint64 p = clampSide(std::ceil(double(std::min(width, height)) * f));
        width += 2 * p;
        height += 2 * p;
        break;
      }
      case FiltersRendererInput::Padding::Kind::aspectRatio: {
        // Grown from the longer side, so the canvas holds the whole picture.
        const qint64 s = std::max(width, height);
        const qint64 a = padding.ratio.widthSide;
        const qint64 b = padding.ratio.heightSide;
        if (s < 1 || a < 1 || b < 1) {
          width = height = s;
        } else {
          // Rounds up so that the ratio's smaller part covers the longer side, which keeps the
          // proportions exact in whole pixels. For 800 x 600 at 16:9, k is 808 / 9 = 89 and the
          // canvas 1424 x 801.
          const qint64 k = (s + std::min(a, b) - 1) / std::min(a, b);
          width = k * a;
          height = k * b;
        }
        break;
      }
    }
    // Bounded after each padding so the casts to int below can't overflow. The bound lies above
    // the side limit, so an oversized canvas still fails the check in render.
    width = std::clamp<qint64>(width, -largestSide * 4, largestSide * 4);
    height = std::clamp<qint64>(height, -largestSide * 4, largestSide * 4);
  }
  g.canvasSize = QSize(int(width), int(height));

  // The picture centred; a half pixel widens the rectangle to whole pixels.
  const double x = (double(width) - w) / 2.0;
  const double y = (double(height) - h) / 2.0;
  const int left = int(std::floor(x));
  const int bottom = int(std::floor(y));
  // A picture 101 wide on a canvas 104 wide starts at 1.5 and ends at 102.5, so the rectangle runs
  // from 1 to 103. The picture is then drawn 102 wide, one pixel stretched.
  g.imageRect = QRect(left, bottom, int(std::ceil(x + w)) - left, int(std::ceil(y + h)) - bottom);

  const int shorter = std::min(g.imageRect.width(), g.imageRect.height());
  if (input.imageCornerRadius) {
    const double v = input.imageCornerRadius->value;
    const double r = input.imageCornerRadius->kind == FiltersRendererInput::CornerRadius::Kind::pixels
                         ? std::floor(v)
                         : std::floor(shorter / 2.0 * v);
    // A rounded rectangle takes radii from 0 to half its shorter side.
    g.cornerRadius = std::isfinite(r) ? int(std::clamp(r, 0.0, shorter / 2.0)) : 0;
  }
  // Relative shadows are measured against the shorter side of the picture's rectangle, not of the
  // canvas, and rounded up: 0.02 of 500 gives 10.
  for (const auto& shadow : input.shadows) {
    FiltersRendererGeometry::ShadowGeometry s;
    if (shadow.kind == FiltersRendererInput::Shadow::Kind::pixels) {
      s.x = int(clampSide(shadow.x));
      s.y = int(clampSide(shadow.y));
      s.blur = int(clampSide(shadow.blur));
    } else {
      s.x = int(clampSide(std::ceil(shadow.x * shorter)));
      s.y = int(clampSide(std::ceil(shadow.y * shorter)));
      s.blur = int(clampSide(std::ceil(shadow.blur * shorter)));
    }
    s.color = shadow.color.value_or(QColor(0, 0, 0, 85));
    g.shadows.push_back(s);
  }
  return g;
}

ImageFiltersRenderer::Result ImageFiltersRenderer::render(const QImage& image, const FiltersRendererInput& input) const {
  using Kind = ImageSocialEditorRendererError::Kind;
  if (image.isNull()) return ImageSocialEditorRendererError(Kind::cantGetCGImageFromImage);
  const FiltersRendererGeometry g = geometry(image.size(), input);
  const int W = g.canvasSize.width();
  const int H = g.canvasSize.height();
  // Zero and negative sizes from shrinking paddings end here too, before any pixels are allocated.
  if (W < 1 || H < 1 || W > largestSide || H > largestSide)
    return ImageSocialEditorRendererError(Kind::cantCreateContextToGenerateImage);
  QImage canvas(W, H, QImage::Format_RGBA8888_Premultiplied);
  if (canvas.isNull()) return ImageSocialEditorRendererError(Kind::cantCreateContextToGenerateImage);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  if (!painter.isActive()) return ImageSocialEditorRendererError(Kind::cantCreateContextToGenerateImage);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);

  // From here on rectangles are in Qt's top-down coordinates.
  const QRectF imageRect(g.imageRect.x(), H - g.imageRect.y() - g.imageRect.height(), g.imageRect.width(),
                         g.imageRect.height());
  QPainterPath shape;
  if (g.cornerRadius > 0) shape.addRoundedRect(imageRect, g.cornerRadius, g.cornerRadius);
  else shape.addRect(imageRect);

  // A background image is stretched to the canvas without keeping its proportions. A null image or
  // an invalid gradient colour leaves the canvas transparent.
  if (input.background) {
    painter.save();
    const auto& background = *input.background;
    switch (background.kind) {
      case FiltersRendererInput::Background::Kind::image:
        if (!background.image.isNull()) painter.drawImage(QRectF(0, 0, W, H), background.image);
        break;
      case FiltersRendererInput::Background::Kind::solidColor:
        painter.fillRect(QRectF(0, 0, W, H), background.color);
        break;
      case FiltersRendererInput::Background::Kind::gradient: {
        if (background.color.isValid() && background.endColor.isValid()) {
          // From the lower-left corner to the upper-right one.
          QLinearGradient gradient(QPointF(0, H), QPointF(W, 0));
          gradient.setColorAt(0, background.color);
          gradient.setColorAt(1, background.endColor);
          gradient.setSpread(QGradient::PadSpread);
          painter.fillRect(QRectF(0, 0, W, H), gradient);
        }
        break;
      }
    }
    painter.restore();
  }

  // Later shadows are painted over earlier ones. The black shape also stays under the picture, so
  // with a shadow present, transparent parts of the picture show black instead of the background.
  for (const auto& shadow : g.shadows) {
    // The shape's alpha, blurred, drawn in the shadow's colour at its offset
    // (y counts upwards); then the shape itself in opaque black.
    std::vector<float> alpha(size_t(W) * size_t(H), 0.0f);
    {
      QImage mask(W, H, QImage::Format_Alpha8);
      mask.fill(0);
      QPainter maskPainter(&mask);
      maskPainter.setRenderHint(QPainter::Antialiasing);
      maskPainter.translate(shadow.x, -shadow.y);
      maskPainter.fillPath(shape, Qt::black);
      maskPainter.end();
      // Rows of an 8-bit image are padded to four bytes, so they are read one by one into a buffer
      // exactly W wide, as the blur expects.
      for (int row = 0; row < H; ++row) {
        const uchar* line = mask.constScanLine(row);
        for (int column = 0; column < W; ++column) alpha[size_t(row) * W + column] = line[column] / 255.0f;
      }
    }
    gaussianBlur(alpha, W, H, shadow.blur / 2.0);
    QImage shadowImage(W, H, QImage::Format_ARGB32_Premultiplied);
    const QColor color = shadow.color;
    for (int row = 0; row < H; ++row) {
      auto* line = reinterpret_cast<QRgb*>(shadowImage.scanLine(row));
      for (int column = 0; column < W; ++column) {
        // The clamp takes off the small rounding drift that the blur's running float sum can leave
        // outside 0 to 1.
        const float a = std::clamp(alpha[size_t(row) * W + column], 0.0f, 1.0f) * float(color.alphaF());
        line[column] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), int(std::lround(a * 255))));
      }
    }
    painter.drawImage(0, 0, shadowImage);
    painter.fillPath(shape, Qt::black);
  }

  if (g.cornerRadius > 0) {
    painter.save();
    painter.setClipPath(shape);
    painter.drawImage(imageRect, image);
    painter.restore();
  } else {
    painter.drawImage(imageRect, image);
  }
  // Painting has to be finished before the canvas is handed to the caller.
  painter.end();
  if (canvas.isNull()) return ImageSocialEditorRendererError(Kind::errorRenderingImage);
  return canvas;
}

}  // namespace kelvo
