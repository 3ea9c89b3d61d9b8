#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <map>
#include <optional>

class QVariantAnimation;

namespace kelvo {

// A push button that draws itself: a background with corner radius, border
// and shadow, the title, and an optional image left of the title. It has a
// normal and an active look; it looks active while its state is on, and a
// press turns the state on for as long as the left button is held over it.
// Changes between the looks are animated (0.2 s into the active look, 0.1 s
// back). A press that leaves the button is cancelled; a release on it emits
// clicked().
class StyledButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum class State { off, on, mixed };
  enum class ColorProperty {
    textColor,
    activeTextColor,
    borderColor,
    activeBorderColor,
    backgroundColor,
    activeBackgroundColor,
    shadowColor,
  };
  using ColorGenerator = std::function<QColor()>;

  // What the button's background layer holds (the values its animations end
  // on).
  struct Layer {
    QColor backgroundColor;
    QColor borderColor;
    QColor shadowColor;
    qreal cornerRadius = 0;
    qreal borderWidth = 0;
    qreal shadowRadius = 0;
    float shadowOpacity = 0;
  };
  // The title as drawn: its text starts at the top of `frame`.
  struct TextLayer {
    QString string;
    QFont font;
    QColor foregroundColor;
    QRectF frame;
  };
  struct ImageView {
    QIcon image;
    QRectF frame;
  };

  // Passed for a shadow radius or opacity of the active look: the normal
  // look's value applies.
  static constexpr double useNormalValue = -1.0;

  explicit StyledButton(QWidget* parent = nullptr);

  // A button of `radius` around `centre` (in its parent's coordinates) with
  // that corner radius and a system font of 2/3 of the radius.
  static StyledButton* makeRoundButton(const QString& title, qreal radius, QPointF centre,
                                       QWidget* parent = nullptr);

  // Title layout: the text of `textSize` centred in `bounds`, moved right by
  // the image width and down by the title inset, at whole pixels, as wide as
  // the text. Stays finite when the image is wider than half the text.
  static QRectF titleLayerFrame(QSizeF textSize, QSizeF bounds, qreal imageWidth,
                                qreal titleYPosition);
  // The image 8 pixels left of the title, centred on it vertically.
  static QRectF imageViewFrame(const QRectF& titleFrame, QSizeF imageSize);

  State state() const { return state_; }
  void setState(State state);
  bool isMouseDown() const { return isMouseDown_; }

  QString title() const { return titleString_; }
  void setTitle(const QString& title);
  QIcon image() const { return imageView_.image; }
  void setImage(const QIcon& image);

  qreal defaultTitleYPosition() const { return defaultTitleYPosition_; }
  void setDefaultTitleYPosition(qreal position) { defaultTitleYPosition_ = position; }

  QColor textColor() const { return textColor_; }
  void setTextColor(const QColor& color);
  QColor activeTextColor() const { return activeTextColor_; }
  void setActiveTextColor(const QColor& color);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width);
  QColor borderColor() const { return borderColor_; }
  void setBorderColor(const QColor& color);
  QColor activeBorderColor() const { return activeBorderColor_; }
  void setActiveBorderColor(const QColor& color);
  QColor backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const QColor& color);
  QColor activeBackgroundColor() const { return activeBackgroundColor_; }
  void setActiveBackgroundColor(const QColor& color);
  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double radius);
  double activeShadowRadius() const { return activeShadowRadius_; }
  void setActiveShadowRadius(double radius);
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double opacity);
  double activeShadowOpacity() const { return activeShadowOpacity_; }
  void setActiveShadowOpacity(double opacity);
  QColor shadowColor() const { return shadowColor_; }
  void setShadowColor(const QColor& color);
  std::optional<QColor> activeShadowColor() const { return activeShadowColor_; }
  void setActiveShadowColor(std::optional<QColor> color);

  // A generator gives a colour property's value each time the look is
  // redone (for instance to follow the palette); assigning an empty one
  // removes it.
  ColorGenerator colorGenerator(ColorProperty property) const;
  void setColorGenerator(ColorProperty property, ColorGenerator generator);
  const std::map<ColorProperty, ColorGenerator>& colorGenerators() const {
    return colorGenerators_;
  }

  // The background layer's values (the targets of running animations).
  Layer layer() const;
  TextLayer titleLayer() const;
  const ImageView& imageView() const { return imageView_; }
  // Opacity of the whole button: 1 when enabled, 0.6 when not.
  qreal alphaValue() const { return alphaValue_; }

  QSize sizeHint() const override;

 protected:
  // Gives the layers the look of the current state, without animation.
  virtual void applyStyle();
  virtual void layoutTitleLayer();
  virtual void layoutImageView();
  // Animates the layers to the look of the current state.
  virtual void updateColors();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // One colour of a layer: its stored value and the animation towards a new
  // one, if running.
  struct AnimatedColor {
    QColor model;
    QVariantAnimation* animation = nullptr;
    QColor presentation() const;
  };

  bool isActive() const { return state_ == State::on; }
  void toggleState();
  void pressLeft();
  void setNeedsLayout();
  QSizeF textSize() const;
  QColor generated(ColorProperty property, const QColor& fallback) const;
  void setLayerColor(AnimatedColor& color, const QColor& value);
  void animateProperty(AnimatedColor& color, const QColor& target, int durationMs);
  void layerChanged();
  void paintContent(QPainter& painter);

  State state_ = State::off;
  bool isMouseDown_ = false;
  bool colorsShown_ = false;
  qreal defaultTitleYPosition_ = 2.0;
  QColor textColor_{Qt::white};
  QColor activeTextColor_{Qt::white};
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
  QColor borderColor_{Qt::transparent};
  QColor activeBorderColor_{Qt::transparent};
  QColor backgroundColor_{Qt::transparent};
  QColor activeBackgroundColor_{Qt::transparent};
  double shadowRadius_ = 0;
  double activeShadowRadius_ = useNormalValue;
  double shadowOpacity_ = 0;
  double activeShadowOpacity_ = useNormalValue;
  QColor shadowColor_{Qt::transparent};
  std::optional<QColor> activeShadowColor_;
  std::map<ColorProperty, ColorGenerator> colorGenerators_;

  // The background layer.
  AnimatedColor layerBackground_;
  AnimatedColor layerBorder_;
  AnimatedColor layerShadow_;
  qreal layerCornerRadius_ = 0;
  qreal layerBorderWidth_ = 0;
  qreal layerShadowRadius_ = 0;
  float layerShadowOpacity_ = 0;
  // Owned by the widget, which drops it when another effect is set.
  QPointer<QGraphicsDropShadowEffect> shadowEffect_;

  QString titleString_;
  QFont titleFont_;
  QRectF titleFrame_;
  AnimatedColor titleForeground_;
  ImageView imageView_;
  qreal alphaValue_ = 1.0;
};

}  // namespace kelvo
