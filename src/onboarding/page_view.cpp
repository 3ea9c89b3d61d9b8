/*
 * Builds a slide from three labels and animates them into place. frameOf is the one source of
 * their positions: resetLayout applies it at once, and slideIn uses it as the end point of a
 * movement. Each movement or fade is registered under a key in animations_, so that a new one
 * replaces its predecessor and resetLayout can stop them all. A real change of size goes through
 * resetLayout and so cuts running animations short.
 */
#include "onboarding/page_view.h"

#include "controls/asset_catalogue.h"
#include "onboarding/onboarding_fonts.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <algorithm>

namespace kelvo {
namespace {

// Rich text with the line height of the slides: `multiple` of the font's
// height, capped at `maximumLineHeight`.
QString centredText(const QString& text, const QFont& font, qreal multiple, qreal maximumLineHeight) {
  const qreal natural = QFontMetricsF(font).height();
  // For the description (1.1, at most 24) a font height of 20 gives 22, while 22 would give 24.2
  // and is held at 24.
  const qreal lineHeight = qMin(natural * multiple, maximumLineHeight);
  // The text is escaped before the breaks go in, otherwise the <br> tags would show as text. It is
  // also the last argument, so a "%1" inside it is not replaced.
  return QStringLiteral("<div align=\"center\" style=\"line-height:%1px\">%2</div>")
      .arg(qRound(lineHeight))
      .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

QLabel* makeTextView(const QFont& font) {
  auto* label = new QLabel;
  label->setFont(font);
  label->setTextFormat(Qt::RichText);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(true);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  // Lines keep clear of the panel's edges.
  label->setContentsMargins(14, 0, 14, 0);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, AssetCatalogue::color(QStringLiteral("secondary_text_color")));
  label->setPalette(palette);
  return label;
}

}  // namespace

PageView::PageView(const QIcon& image, const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent),
      imageView_(new QLabel),
      titleView_(makeTextView(OnboardingFonts::font(QStringLiteral("OpenSans-ExtraBold"), 19))),
      descriptionView_(makeTextView(OnboardingFonts::font(QStringLiteral("OpenSans-Regular"), 16))) {
  setObjectName(QStringLiteral("PageView"));
  imageView_->setObjectName(QStringLiteral("imageView"));
  titleView_->setObjectName(QStringLiteral("titleView"));
  descriptionView_->setObjectName(QStringLiteral("descriptionView"));

  const QList<QSize> sizes = image.availableSizes();
  // The picture keeps the first size its icon reports; an icon that reports none is asked for a 55
  // pixel square.
  const QSize imageSize = sizes.isEmpty() ? QSize(imageHeight, imageHeight) : sizes.first();
  imageView_->setPixmap(image.pixmap(imageSize));
  imageView_->setAlignment(Qt::AlignCenter);
  imageView_->setAttribute(Qt::WA_TranslucentBackground);

  title_ = title;
  titleFont_ = titleView_->font();
  fitTitle();
  // Three lines at most: the view is three lines of 24 high.
  descriptionView_->setText(centredText(description, descriptionView_->font(), 1.1, 24));

  for (QWidget* subview : {static_cast<QWidget*>(imageView_), static_cast<QWidget*>(titleView_),
                           static_cast<QWidget*>(descriptionView_)}) {
    subview->setParent(this);
    auto* opacity = new QGraphicsOpacityEffect(subview);
    // The effect is switched on only while a fade runs; at rest the label is drawn directly.
    opacity->setEnabled(false);
    subview->setGraphicsEffect(opacity);
  }
}

// The picture takes 0 to 55, the title 75 to 102 and the description 102 to 174, which is the
// height of fittingSize. Whatever is neither picture nor title gets the description's place.
QRect PageView::frameOf(const QWidget* subview) const {
  const int w = width();
  if (subview == imageView_) return {0, 0, w, imageHeight};
  if (subview == titleView_) return {0, imageHeight + titleGap, w, titleHeight};
  return {0, imageHeight + titleGap + titleHeight, w, descriptionHeight};
}

void PageView::fitTitle() {
  const QMargins margins = titleView_->contentsMargins();
  const qreal available = (width() > 0 ? width() : fittingSize.width()) - margins.left() - margins.right();
  // Each fit starts from the full-size font, not the last result, so the title grows again when
  // the view widens. At a width of 345 the margins leave 317 for the text, and the size drops in
  // half-point steps, stopping at 10 even if the title is still too wide.
  QFont font = titleFont_;
  constexpr qreal smallest = 10;
  while (font.pointSizeF() > smallest && QFontMetricsF(font).horizontalAdvance(title_) > available) {
    font.setPointSizeF(std::max(smallest, font.pointSizeF() - 0.5));
  }
  titleView_->setFont(font);
  titleView_->setText(centredText(title_, font, 1.03, 27));
}

void PageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize to the size already laid out must not stop a slide-in under way. laidOutSize_ starts
  // out invalid, so the first real size gets past this check.
  if (event->size() == laidOutSize_) return;
  resetLayout();
  didLayout_ = true;
}

void PageView::resetLayout() {
  for (const QPointer<QVariantAnimation>& running : std::as_const(animations_)) {
    if (running) {
      // An animation stopped before its end does not emit finished, so its own deleteLater
      // connection would not fire and it is deleted here.
      running->stop();
      running->deleteLater();
    }
  }
  animations_.clear();
  laidOutSize_ = size();
  fitTitle();
  for (QWidget* subview : {static_cast<QWidget*>(imageView_), static_cast<QWidget*>(titleView_),
                           static_cast<QWidget*>(descriptionView_)}) {
    subview->setGeometry(frameOf(subview));
    if (auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(subview->graphicsEffect())) {
      opacity->setOpacity(1);
      opacity->setEnabled(false);
    }
  }
}

QVariantAnimation* PageView::addAnimation(const QString& key, double durationSeconds) {
  if (QVariantAnimation* previous = animations_.take(key)) {
    previous->stop();
    previous->deleteLater();
  }
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(qRound(durationSeconds * 1000));
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  animations_.insert(key, animation);
  // Deletion waits for the event loop, so finished handlers connected later by slideIn and fadeIn
  // still run. The QPointer in animations_ then turns null, and animation() reports none.
  connect(animation, &QAbstractAnimation::finished, animation, &QObject::deleteLater);
  return animation;
}

void PageView::slideIn(QWidget* subview, const QString& key, qreal offset, double durationSeconds) {
  const QPoint place = frameOf(subview).topLeft();
  QVariantAnimation* movement = addAnimation(key + QStringLiteral("_movement"), durationSeconds);
  movement->setStartValue(QPointF(place.x() + offset, place.y()));
  movement->setEndValue(QPointF(place));
  const QPointer<QWidget> moved(subview);
  connect(movement, &QVariantAnimation::valueChanged, subview, [moved](const QVariant& value) {
    if (moved) moved->move(value.toPointF().toPoint());
  });
  connect(movement, &QAbstractAnimation::finished, subview, [moved, place] {
    if (moved) moved->move(place);
  });
  // The part jumps to its starting point before the first tick, so it doesn't flash at its final
  // place. With an offset of 345 the title starts at x 345 and ends at x 0.
  subview->move(place.x() + qRound(offset), place.y());
  movement->start();
  fadeIn(subview, key + QStringLiteral("_opacity"), durationSeconds);
}

void PageView::fadeIn(QWidget* subview, const QString& key, double durationSeconds) {
  auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(subview->graphicsEffect());
  if (!opacity) {
    opacity = new QGraphicsOpacityEffect(subview);
    subview->setGraphicsEffect(opacity);
  }
  QVariantAnimation* fade = addAnimation(key, durationSeconds);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  const QPointer<QGraphicsOpacityEffect> effect(opacity);
  connect(fade, &QVariantAnimation::valueChanged, opacity, [effect](const QVariant& value) {
    if (effect) effect->setOpacity(value.toDouble());
  });
  connect(fade, &QAbstractAnimation::finished, opacity, [effect] {
    if (!effect) return;
    effect->setOpacity(1);
    effect->setEnabled(false);
  });
  // Made transparent before the effect is enabled, so no paint in between shows the part at full
  // strength.
  opacity->setOpacity(0);
  opacity->setEnabled(true);
  fade->start();
}

const QVariantAnimation* PageView::animation(const QString& key) const { return animations_.value(key).data(); }

}  // namespace kelvo
