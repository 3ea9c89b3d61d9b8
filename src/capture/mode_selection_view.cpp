/*
 * Builds the three mode buttons, lays them out in a row or column over a rounded translucent
 * background, and recolours their icons to show the selected mode. Each button carries its mode's
 * raw value as a tag, and selection and tooltips find their button by that tag. A click goes to
 * buttonPressed and does not itself call selectMode, so the highlight changes only when selectMode
 * is called.
 */
#include "capture/mode_selection_view.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariant>

#include "controls/asset_catalogue.h"
#include "controls/image_helpers.h"
#include "controls/main_thread_check.h"

namespace kelvo {
namespace {

constexpr qreal backgroundAlpha = 0.8;
constexpr qreal cornerRadius = 16;

QString imageName(ModeSelectionButtonType type) {
  switch (type) {
    case ModeSelectionButtonType::screenshot: return QStringLiteral("icon_screenshot");
    case ModeSelectionButtonType::screencast: return QStringLiteral("icon_screencast");
    case ModeSelectionButtonType::gif: return QStringLiteral("icon_gif");
  }
  return {};
}

// Shows the icon at its own size and nothing else.
void setButtonImage(QPushButton* button, const QIcon& image) {
  button->setIcon(image);
  const QSize size = imageSize(image);
  // An empty size is skipped, because fixing the button to it would leave nothing to see or click.
  if (!size.isEmpty()) {
    button->setIconSize(size);
    button->setFixedSize(size);
  }
}

}  // namespace

ModeSelectionView::ModeSelectionView(bool isHorizontalLayout, QWidget* parent)
    : AnyModeSelectionView(parent), isHorizontalLayout_(isHorizontalLayout) {
  checkMainThread("ModeSelectionView");
  // The call is virtual but runs during construction, so this class's own setupView is used even
  // for a subclass.
  setupView();
}

QPushButton* ModeSelectionView::screenshotButton() {
  // The button is made on the first call; setupView makes all three during construction, so later
  // calls return the same ones.
  if (!screenshotButton_) screenshotButton_ = makeModeButton(ModeSelectionButtonType::screenshot);
  return screenshotButton_;
}

QPushButton* ModeSelectionView::screencastButton() {
  if (!screencastButton_) screencastButton_ = makeModeButton(ModeSelectionButtonType::screencast);
  return screencastButton_;
}

QPushButton* ModeSelectionView::gifButton() {
  if (!gifButton_) gifButton_ = makeModeButton(ModeSelectionButtonType::gif);
  return gifButton_;
}

void ModeSelectionView::setupView() {
  // When the view is a window of its own, this keeps the corners outside the rounded background
  // see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  // The list order is also the order on screen, from left to right or from top to bottom.
  allButtons_ = {screenshotButton(), screencastButton(), gifButton()};
  auto* stack = new QBoxLayout(isHorizontalLayout_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(isHorizontalLayout_ ? 15 : 11);
  stack->setAlignment(Qt::AlignCenter);
  for (QPushButton* button : allButtons_) stack->addWidget(button, 0, Qt::AlignCenter);
}

QPushButton* ModeSelectionView::makeModeButton(ModeSelectionButtonType type) {
  const QIcon image = AssetCatalogue::requiredImage(imageName(type));
  auto* button = new QPushButton(this);
  button->setFlat(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
  setButtonImage(button, image);
  // The tag must be the raw value of the type, since selectMode and setToolTip compare against it.
  setControlTag(button, rawValue(type));
  connect(button, &QPushButton::clicked, this, [this, button] { buttonPressed(button); });
  return button;
}

void ModeSelectionView::selectMode(ModeSelectionButtonType type) {
  checkMainThread("ModeSelectionView::selectMode");
  QPushButton* found = nullptr;
  for (QPushButton* button : allButtons_) {
    if (controlTag(button) == rawValue(type)) {
      found = button;
      break;
    }
  }
  // A type without a button leaves the current selection and its highlight as they are.
  if (!found) return;
  if (selectedMode_ == type) return;
  // All icons go back to the unselected colour before one is tinted, so the earlier selection
  // loses its highlight. Going from screenshot to gif recolours all three, then gif alone again.
  resetButtonImages();
  if (!found->icon().isNull()) {
    found->setIcon(tinted(found->icon(), AssetCatalogue::color(QStringLiteral("mode_selected_color"))));
  }
  selectedMode_ = type;
}

void ModeSelectionView::resetButtonImages() {
  checkMainThread("ModeSelectionView::resetButtonImages");
  const QColor color = AssetCatalogue::color(QStringLiteral("mode_not_selected_color"));
  for (QPushButton* button : allButtons_) {
    if (!button->icon().isNull()) button->setIcon(tinted(button->icon(), color));
  }
}

void ModeSelectionView::setToolTip(const std::optional<QString>& toolTip, ModeSelectionButtonType type) {
  checkMainThread("ModeSelectionView::setToolTip");
  // Only the button with the matching tag changes; if there is none, nothing happens.
  for (QPushButton* button : allButtons_) {
    if (controlTag(button) == rawValue(type)) {
      button->setToolTip(toolTip.value_or(QString()));
      return;
    }
  }
}

// Reaches the buttons only; the view's own enabled flag stays as it was. QWidget::setEnabled is
// not virtual, so a call through a QWidget pointer does not come here.
void ModeSelectionView::setEnabled(bool enabled) {
  checkMainThread("ModeSelectionView::setEnabled");
  for (QPushButton* button : allButtons_) button->setEnabled(enabled);
}

QSize ModeSelectionView::sizeHint() const { return isHorizontalLayout_ ? QSize(129, 36) : QSize(36, 86); }

void ModeSelectionView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor background = AssetCatalogue::color(QStringLiteral("kelvo_grey_color"));
  // The alpha is set on a local copy, so the named colour itself stays unchanged.
  background.setAlphaF(backgroundAlpha);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
  painter.fillPath(path, background);
}

}  // namespace kelvo
