#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>

namespace kelvo {

// A borderless button that shows an image: what the windows use for their
// icon buttons. The image is drawn at its own size, scaled down
// proportionally (never up) to fit the image rectangle and centred in it,
// darkened while the button is held and dimmed while it is disabled. Behind
// it the button may have a background colour and a corner radius; a border
// is drawn over it. Clicks are the ordinary QAbstractButton ones (clicked on
// a release inside the button).
class ImageButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ImageButton(QWidget* parent = nullptr);

  // The button's icon, with the icon size set to the image's own size.
  QIcon image() const { return icon(); }
  void setImage(const QIcon& image);

  QColor backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const QColor& color);
  qreal cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(qreal radius);
  QColor borderColor() const { return borderColor_; }
  void setBorderColor(const QColor& color);
  qreal borderWidth() const { return borderWidth_; }
  void setBorderWidth(qreal width);
  // Opacity of the whole button, 0 to 1.
  qreal alphaValue() const { return alphaValue_; }
  void setAlphaValue(qreal alpha);

  QSize sizeHint() const override;

  // Where the image goes: the whole button here.
  virtual QRectF imageRect() const;
  // The rectangle the image is drawn in: imageRect() with the image scaled
  // down proportionally to fit and centred.
  QRectF imageFrame() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintContent(QPainter& painter);

  QColor backgroundColor_{Qt::transparent};
  qreal cornerRadius_ = 0;
  QColor borderColor_{Qt::transparent};
  qreal borderWidth_ = 0;
  qreal alphaValue_ = 1.0;
};

// The background and border of the self-drawn controls. The background fills
// `rect` rounded by `radius` (at most half the shorter side); the border, of
// `width`, lies inside `rect` and follows the same corners.
void paintLayerBackground(QPainter& painter, const QRectF& rect, const QColor& color, qreal radius);
void paintLayerBorder(QPainter& painter, const QRectF& rect, const QColor& color, qreal width,
                      qreal radius);

}  // namespace kelvo
