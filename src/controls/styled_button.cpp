/*
 * Draws a push button with a normal and an active look and animates the colours between them. The
 * setters keep the wanted values in members and copy those that apply to a second set, the layer
 * values, which painting works from. Colours reach the layer at once through setLayerColor(), or
 * over time through updateColors() and animateProperty(); both paths end in layerChanged(), which
 * renews the shadow and asks for a repaint. Mouse handling flips the state through pressLeft(),
 * with isMouseDown_ recording whether a press is still open. The title and image frames are worked
 * out in setNeedsLayout(), not while painting.
 */
#include "controls/styled_button.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "controls/image_button.h"
#include "controls/image_helpers.h"
#include "controls/main_thread_check.h"
#include "controls/view_helpers.h"

namespace kelvo {
namespace {

constexpr int activeDurationMs = 200;
constexpr int normalDurationMs = 100;
constexpr qreal disabledAlpha = 0.6;
// Space the intrinsic size adds around the title.
constexpr qreal intrinsicExtraWidth = 10;
constexpr qreal intrinsicExtraHeight = 2;
// Gap between the image and the title.
constexpr qreal imageTitleGap = 8;
// Where a layer's shadow falls by default: 3 pixels below it.
const QPointF shadowOffset(0, 3);

}  // namespace

// While an animation runs, its current value is the colour to draw. Painting has to ask here
// rather than read model, or a change would show as a jump at the end of the animation.
QColor StyledButton::AnimatedColor::presentation() const {
  return animation ? animation->currentValue().value<QColor>() : model;
}

StyledButton::StyledButton(QWidget* parent) : QAbstractButton(parent) {
  checkMainThread("StyledButton");
  setFocusPolicy(Qt::NoFocus);
  // applyStyle() is virtual, but during construction this class's own version runs. A subclass
  // that overrides it has to call it again from its own constructor.
  applyStyle();
}

// Radius 15 around (50, 40) gives the geometry (35, 25, 30, 30), a corner radius of 15, which
// makes the square a circle, and a font of size 10.
StyledButton* StyledButton::makeRoundButton(const QString& title, qreal radius, QPointF centre,
                                            QWidget* parent) {
  checkMainThread("StyledButton::makeRoundButton");
  auto* button = new StyledButton(parent);
  button->setTitle(title);
  button->setGeometry(
      QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius).toRect());
  button->setCornerRadius(radius);
  button->setFont(systemFont(2 * radius / 3));
  return button;
}

// A text of 40 x 16 in bounds of 100 x 30, with an image 16 wide and an inset of 2, gets x = 30 +
// 16 = 46, y = 7 + 2 = 9 and a height of 16 - 4 = 12.
QRectF StyledButton::titleLayerFrame(QSizeF textSize, QSizeF bounds, qreal imageWidth,
                                     qreal titleYPosition) {
  const qreal w = textSize.width();
  const qreal h = textSize.height();
  const qreal x = (bounds.width() - w) / 2 + imageWidth;
  const qreal y = (bounds.height() - h) / 2 + titleYPosition;
  // An inset larger than half the text leaves no height: the frame keeps its
  // place with an empty height rather than going undefined.
  const qreal height = std::max(h - 2 * titleYPosition, 0.0);
  return QRectF(std::round(x), std::round(y), w, height);
}

// For a title frame of (46, 9, 40, 12), a 16 x 16 image lands at x = 46 - 8 - 16 = 22 and y = 15 -
// 8 = 7.
QRectF StyledButton::imageViewFrame(const QRectF& titleFrame, QSizeF imageSize) {
  return QRectF(titleFrame.left() - imageTitleGap - imageSize.width(),
                titleFrame.center().y() - imageSize.height() / 2, imageSize.width(),
                imageSize.height());
}

void StyledButton::applyStyle() {
  // The base class's text is kept empty, because the title lives in titleString_ and is drawn by
  // paintContent().
  QAbstractButton::setText(QString());
  const bool active = isActive();
  layerCornerRadius_ = cornerRadius_;
  layerBorderWidth_ = borderWidth_;
  layerShadowRadius_ =
      active && activeShadowRadius_ != useNormalValue ? activeShadowRadius_ : shadowRadius_;
  layerShadowOpacity_ = static_cast<float>(
      active && activeShadowOpacity_ != useNormalValue ? activeShadowOpacity_ : shadowOpacity_);
  // setLayerColor() also ends animations still running, so these colours are final on return. The
  // stored colours are used as they are; colour generators are asked in updateColors().
  setLayerColor(layerBackground_, active ? activeBackgroundColor_ : backgroundColor_);
  setLayerColor(layerBorder_, active ? activeBorderColor_ : borderColor_);
  setLayerColor(layerShadow_, active && activeShadowColor_ ? *activeShadowColor_ : shadowColor_);
  setLayerColor(titleForeground_, active ? activeTextColor_ : textColor_);
  titleFont_ = font();
  setNeedsLayout();
}

// Reads the stored colours, not the intermediate ones that a running animation puts on screen.
StyledButton::Layer StyledButton::layer() const {
  Layer result;
  result.backgroundColor = layerBackground_.model;
  result.borderColor = layerBorder_.model;
  result.shadowColor = layerShadow_.model;
  result.cornerRadius = layerCornerRadius_;
  result.borderWidth = layerBorderWidth_;
  result.shadowRadius = layerShadowRadius_;
  result.shadowOpacity = layerShadowOpacity_;
  return result;
}

StyledButton::TextLayer StyledButton::titleLayer() const {
  return TextLayer{titleString_, titleFont_, titleForeground_.model, titleFrame_};
}

void StyledButton::setState(State state) {
  checkMainThread("StyledButton::setState");
  // Setting the same state again must not restart the animations.
  if (state_ == state) return;
  state_ = state;
  updateColors();
}

// Only changes the state, so the caller has to redo the look afterwards. Both on and mixed go to
// off.
void StyledButton::toggleState() { state_ = state_ == State::off ? State::on : State::off; }

void StyledButton::setTitle(const QString& title) {
  checkMainThread("StyledButton::setTitle");
  titleString_ = title;
  titleFont_ = font();
  // The base class's text is empty, so assistive tools get the title from here.
  setAccessibleName(title);
  setNeedsLayout();
}

void StyledButton::setImage(const QIcon& image) {
  checkMainThread("StyledButton::setImage");
  imageView_.image = image;
  setNeedsLayout();
}

void StyledButton::setTextColor(const QColor& color) {
  checkMainThread("StyledButton::setTextColor");
  textColor_ = color;
  // Goes to the layer whatever the state, and ends a running animation of the text colour.
  setLayerColor(titleForeground_, color);
}

void StyledButton::setActiveTextColor(const QColor& color) {
  checkMainThread("StyledButton::setActiveTextColor");
  activeTextColor_ = color;
  // In the normal look the colour is only stored; the next change to the active look picks it up.
  if (isActive()) setLayerColor(titleForeground_, color);
}

void StyledButton::setCornerRadius(double radius) {
  checkMainThread("StyledButton::setCornerRadius");
  cornerRadius_ = radius;
  // The wanted value and the layer's copy change together. The radius does not move the title or
  // the image, so a repaint is enough and no new layout is needed.
  layerCornerRadius_ = radius;
  layerChanged();
}

void StyledButton::setBorderWidth(double width) {
  checkMainThread("StyledButton::setBorderWidth");
  borderWidth_ = width;
  layerBorderWidth_ = width;
  layerChanged();
}

void StyledButton::setBorderColor(const QColor& color) {
  checkMainThread("StyledButton::setBorderColor");
  borderColor_ = color;
  setLayerColor(layerBorder_, color);
}

void StyledButton::setActiveBorderColor(const QColor& color) {
  checkMainThread("StyledButton::setActiveBorderColor");
  activeBorderColor_ = color;
  if (isActive()) setLayerColor(layerBorder_, color);
}

void StyledButton::setBackgroundColor(const QColor& color) {
  checkMainThread("StyledButton::setBackgroundColor");
  backgroundColor_ = color;
  setLayerColor(layerBackground_, color);
}

void StyledButton::setActiveBackgroundColor(const QColor& color) {
  checkMainThread("StyledButton::setActiveBackgroundColor");
  activeBackgroundColor_ = color;
  if (isActive()) setLayerColor(layerBackground_, color);
}

void StyledButton::setShadowRadius(double radius) {
  checkMainThread("StyledButton::setShadowRadius");
  shadowRadius_ = radius;
  layerShadowRadius_ = radius;
  layerChanged();
}

void StyledButton::setActiveShadowRadius(double radius) {
  checkMainThread("StyledButton::setActiveShadowRadius");
  activeShadowRadius_ = radius;
  if (!isActive()) return;
  // With useNormalValue (-1) the layer takes the normal radius: if that is 4, passing -1 gives 4,
  // while passing 8 gives 8.
  layerShadowRadius_ = radius == useNormalValue ? shadowRadius_ : radius;
  layerChanged();
}

void StyledButton::setShadowOpacity(double opacity) {
  checkMainThread("StyledButton::setShadowOpacity");
  shadowOpacity_ = opacity;
  layerShadowOpacity_ = static_cast<float>(opacity);
  layerChanged();
}

void StyledButton::setActiveShadowOpacity(double opacity) {
  checkMainThread("StyledButton::setActiveShadowOpacity");
  activeShadowOpacity_ = opacity;
  if (!isActive()) return;
  layerShadowOpacity_ = static_cast<float>(opacity == useNormalValue ? shadowOpacity_ : opacity);
  layerChanged();
}

void StyledButton::setShadowColor(const QColor& color) {
  checkMainThread("StyledButton::setShadowColor");
  shadowColor_ = color;
  setLayerColor(layerShadow_, color);
}

void StyledButton::setActiveShadowColor(std::optional<QColor> color) {
  checkMainThread("StyledButton::setActiveShadowColor");
  activeShadowColor_ = color;
  if (isActive() && color) setLayerColor(layerShadow_, *color);
}

// Returns an empty function when the property has no generator, so test the result before calling
// it.
StyledButton::ColorGenerator StyledButton::colorGenerator(ColorProperty property) const {
  const auto found = colorGenerators_.find(property);
  return found == colorGenerators_.end() ? ColorGenerator() : found->second;
}

void StyledButton::setColorGenerator(ColorProperty property, ColorGenerator generator) {
  checkMainThread("StyledButton::setColorGenerator");
  // An empty generator is erased rather than stored. That lets generated() call whatever it finds,
  // as calling an empty std::function throws. The look itself stays as it is until the next
  // updateColors().
  if (generator) {
    colorGenerators_[property] = std::move(generator);
  } else {
    colorGenerators_.erase(property);
  }
}

QColor StyledButton::generated(ColorProperty property, const QColor& fallback) const {
  const auto found = colorGenerators_.find(property);
  return found == colorGenerators_.end() ? fallback : found->second();
}

// Picks the four colours of the current look, asking the generators first, and starts one
// animation for each. Unlike applyStyle() it leaves the radii, border width and shadow opacity
// alone.
void StyledButton::updateColors() {
  QColor background;
  QColor text;
  QColor border;
  QColor shadow;
  const bool active = isActive();
  if (active) {
    background = generated(ColorProperty::activeBackgroundColor, activeBackgroundColor_);
    text = generated(ColorProperty::activeTextColor, activeTextColor_);
    border = generated(ColorProperty::activeBorderColor, activeBorderColor_);
    // For the shadow an explicit active colour comes before a generator. Without one, the active
    // look shares the generator and the colour of the normal look.
    shadow = activeShadowColor_ ? *activeShadowColor_
                                : generated(ColorProperty::shadowColor, shadowColor_);
  } else {
    background = generated(ColorProperty::backgroundColor, backgroundColor_);
    text = generated(ColorProperty::textColor, textColor_);
    border = generated(ColorProperty::borderColor, borderColor_);
    shadow = generated(ColorProperty::shadowColor, shadowColor_);
  }
  const int duration = active ? activeDurationMs : normalDurationMs;
  animateProperty(layerBackground_, background, duration);
  animateProperty(layerBorder_, border, duration);
  animateProperty(layerShadow_, shadow, duration);
  animateProperty(titleForeground_, text, duration);
}

void StyledButton::setLayerColor(AnimatedColor& color, const QColor& value) {
  // A value set directly wins over an animation still on its way.
  if (color.animation) {
    QVariantAnimation* running = color.animation;
    // Cleared before stop(), so that nothing run from there still sees this animation as the
    // current one. deleteLater() keeps it from being destroyed inside one of its own signals.
    color.animation = nullptr;
    running->stop();
    running->deleteLater();
  }
  color.model = value;
  layerChanged();
}

void StyledButton::animateProperty(AnimatedColor& color, const QColor& target, int durationMs) {
  auto* animation = new QVariantAnimation(this);
  animation->setStartValue(color.model);
  animation->setEndValue(target);
  animation->setDuration(durationMs);
  // A newer animation of the same colour replaces a running one, which
  // counts as ended: its target becomes the stored value.
  if (QVariantAnimation* replaced = color.animation) {
    color.animation = nullptr;
    color.model = replaced->endValue().value<QColor>();
    replaced->stop();
    replaced->deleteLater();
  }
  // Has to be set before start(), which can already report a first value; layerChanged() then
  // reads the colour through this pointer.
  color.animation = animation;
  // Points to a member of this button. The connections below have the button as their context, so
  // they end with it and the pointer is not used afterwards.
  AnimatedColor* slot = &color;
  connect(animation, &QVariantAnimation::valueChanged, this, [this] { layerChanged(); });
  connect(animation, &QAbstractAnimation::finished, this, [this, slot, animation, target] {
    // By now a newer animation may hold the slot, and that one must not be dropped.
    if (slot->animation == animation) slot->animation = nullptr;
    // The target becomes the stored colour only here, so later reads without an animation give the
    // colour it ended on.
    slot->model = target;
    animation->deleteLater();
    layerChanged();
  });
  animation->start();
}

void StyledButton::layerChanged() {
  QColor shadow = layerShadow_.presentation();
  // The colour's own alpha and the layer's opacity multiply: 0.5 and 0.5 give 0.25. The clamp
  // keeps an opacity outside 0 to 1 from giving an invalid alpha.
  shadow.setAlphaF(std::clamp(shadow.alphaF() * layerShadowOpacity_, 0.0f, 1.0f));
  const bool wantsShadow = shadow.alpha() > 0 && layerShadowRadius_ >= 0;
  // The effect is made the first time a shadow is visible, so a button that never shows one goes
  // without it. The pointer becomes null if the widget's effect is replaced, and the next visible
  // shadow then makes a new one.
  if (wantsShadow && !shadowEffect_) {
    shadowEffect_ = new QGraphicsDropShadowEffect(this);
    shadowEffect_->setOffset(shadowOffset);
    setGraphicsEffect(shadowEffect_);
  }
  if (shadowEffect_) {
    // An invisible shadow only disables the effect, which is kept for the next time.
    shadowEffect_->setEnabled(wantsShadow);
    if (wantsShadow) {
      shadowEffect_->setColor(shadow);
      shadowEffect_->setBlurRadius(layerShadowRadius_);
    }
  }
  update();
}

QSizeF StyledButton::textSize() const {
  const QFontMetricsF metrics(font());
  return metrics.size(Qt::TextSingleLine, titleString_);
}

// Lays out at once. The title comes first, because the image's frame is derived from titleFrame_;
// updateGeometry() then tells a surrounding layout that the size hint may have changed.
void StyledButton::setNeedsLayout() {
  layoutTitleLayer();
  layoutImageView();
  updateGeometry();
  update();
}

void StyledButton::layoutTitleLayer() {
  const qreal imageWidth = imageView_.image.isNull() ? 0 : imageSize(imageView_.image).width();
  titleFrame_ = titleLayerFrame(textSize(), QSizeF(size()), imageWidth, defaultTitleYPosition_);
}

void StyledButton::layoutImageView() {
  // Without an image the old frame stays in place; paintContent() tests the image before it uses
  // the frame.
  if (imageView_.image.isNull()) return;
  imageView_.frame = imageViewFrame(titleFrame_, QSizeF(imageSize(imageView_.image)));
}

// Rounded up so that the text is not cut short: a text of 41.3 x 16 gives 52 x 18.
QSize StyledButton::sizeHint() const {
  const QSizeF text = textSize();
  return QSize(static_cast<int>(std::ceil(text.width() + intrinsicExtraWidth)),
               static_cast<int>(std::ceil(text.height() + intrinsicExtraHeight)));
}

// Paints from back to front: background, title, image, and the border last so that it lies over
// the others. It is kept apart from paintEvent() so that it can draw on the widget or into an
// image.
void StyledButton::paintContent(QPainter& painter) {
  const QRectF bounds(rect());
  paintLayerBackground(painter, bounds, layerBackground_.presentation(), layerCornerRadius_);
  if (!titleString_.isEmpty()) {
    painter.setFont(titleFont_);
    painter.setPen(titleForeground_.presentation());
    // The text hangs from the top of its frame and is not cut by it.
    const QRectF textRect(titleFrame_.topLeft(), QSizeF(titleFrame_.width(), bounds.height()));
    painter.drawText(textRect,
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine,
                     titleString_);
  }
  if (!imageView_.image.isNull() && !imageView_.frame.isEmpty()) {
    // QIcon may return a pixmap smaller than asked for, so the whole pixmap is scaled into the
    // frame when it is drawn.
    const QPixmap pixmap =
        imageView_.image.pixmap(imageView_.frame.size().toSize(), devicePixelRatioF());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(imageView_.frame, pixmap, QRectF(QPointF(0, 0), pixmap.size()));
  }
  paintLayerBorder(painter, bounds, layerBorder_.presentation(), layerBorderWidth_,
                   layerCornerRadius_);
}

void StyledButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (alphaValue_ >= 1.0) {
    paintContent(painter);
    return;
  }
  // Group opacity: composed first, then faded as one.
  const qreal ratio = devicePixelRatioF();
  // Sized in device pixels to stay sharp: a 100 x 30 button at a ratio of 2 needs 200 x 60. With
  // the ratio set on the image, paintContent() goes on using widget coordinates.
  QImage composed(size() * ratio, QImage::Format_ARGB32_Premultiplied);
  composed.setDevicePixelRatio(ratio);
  composed.fill(Qt::transparent);
  {
    // The inner scope ends this painter before the finished image is drawn.
    QPainter composer(&composed);
    paintContent(composer);
  }
  painter.setOpacity(alphaValue_);
  painter.drawImage(QPointF(0, 0), composed);
}

void StyledButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // The title is centred in the widget's size, so both frames have to be worked out again.
  setNeedsLayout();
}

void StyledButton::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  // The look is redone when the button is first shown, so generated colours
  // take effect.
  if (!colorsShown_) {
    // Later showings skip this, so the colours are not animated again each time the button
    // reappears.
    colorsShown_ = true;
    updateColors();
  }
}

void StyledButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  switch (event->type()) {
    case QEvent::FontChange:
      // titleFont_ is a copy used for painting, while textSize() measures with font(); the two
      // have to stay equal or the text would not fit its frame.
      titleFont_ = font();
      setNeedsLayout();
      break;
    case QEvent::EnabledChange:
      alphaValue_ = isEnabled() ? 1.0 : disabledAlpha;
      // A disabled button takes no clicks: they go to what lies beneath.
      setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
      updateColors();
      break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
      // The appearance changed: generated colours may differ now.
      updateColors();
      break;
    default:
      break;
  }
}

// Flips the look once. One call opens a press and a second one closes it, so callers go by
// isMouseDown_ to avoid closing a press twice.
void StyledButton::pressLeft() {
  toggleState();
  updateColors();
}

void StyledButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    // An ignored event is passed on to the parent widget.
    event->ignore();
    return;
  }
  checkMainThread("StyledButton::mousePressEvent");
  isMouseDown_ = true;
  pressLeft();
  event->accept();
}

void StyledButton::mouseMoveEvent(QMouseEvent* event) {
  // The button keeps the pointer while held, so leaving shows up as a move
  // outside it.
  if (isMouseDown_ && !rect().contains(event->position().toPoint())) {
    // Clearing the flag cancels the press: the release that follows returns early and emits no
    // clicked(), even if the pointer has come back over the button.
    isMouseDown_ = false;
    pressLeft();
  }
  event->accept();
}

void StyledButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  checkMainThread("StyledButton::mouseReleaseEvent");
  // No press is open, either because it began elsewhere or because leaving the button has already
  // cancelled it.
  if (!isMouseDown_) return;
  isMouseDown_ = false;
  pressLeft();
  // Released off the button (left without a move seen): cancelled.
  if (!rect().contains(event->position().toPoint())) return;
  // Emitted by hand, as the base class's mouse handlers are not called. The look is already back
  // to its state before the press when the receivers run.
  emit clicked(false);
}

void StyledButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  if (isMouseDown_) pressLeft();
}

void StyledButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  // mouseMoveEvent() may have seen the pointer leave first; the cleared flag then keeps the state
  // from being flipped again.
  if (!isMouseDown_) return;
  isMouseDown_ = false;
  pressLeft();
}

}  // namespace kelvo
