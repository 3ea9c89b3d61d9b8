/*
 * Lays out a colour swatch and one button per annotation mode on a grey pill, in one line or
 * several. With one line the box layout places the items; with more, setLineCount switches that
 * layout off and placeInLines positions them. sizeForLines and placeInLines repeat the same cell
 * arithmetic and must change together, or items would no longer fit the fixed size. Clicks leave
 * through colorPickerPressed and the weakly held delegate.
 */
#include "controls/annotations_floating_view.h"

#include "controls/annotations_button.h"
#include "controls/main_thread_check.h"
#include "core/raw_value.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kelvo {

namespace {

constexpr double swatchDiameter = 20;
constexpr double rowThickness = 36;
constexpr int itemSpacing = 4;

}  // namespace

AnnotationsColorSwatch::AnnotationsColorSwatch(QWidget* parent) : QWidget(parent) {
  setFixedSize(28, 28);
  setCursor(Qt::PointingHandCursor);
}

void AnnotationsColorSwatch::setBackgroundColor(const QColor& color) {
  checkMainThread("AnnotationsColorSwatch::setBackgroundColor");
  backgroundColor_ = color;
  update();
}

void AnnotationsColorSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // In the 28 square the circle spans 4 to 24; the 2 wide pen is centred on its edge and so
  // reaches 3 and 25.
  const QRectF circle((width() - swatchDiameter) / 2, (height() - swatchDiameter) / 2, swatchDiameter, swatchDiameter);
  painter.setPen(QPen(Qt::white, 2));
  painter.setBrush(backgroundColor_);
  painter.drawEllipse(circle);
}

void AnnotationsColorSwatch::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // Qt sends the release to the widget that took the press, so dragging off the swatch before
  // letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && pressed) pressed();
}

AnnotationsFloatingView::AnnotationsFloatingView(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation) {
  stackView_ = new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
  stackView_->setContentsMargins(6, 4, 6, 4);
  stackView_->setSpacing(itemSpacing);
  roundView_ = new AnnotationsColorSwatch(this);
  // Reads colorPickerPressed at click time, so it can be assigned after construction.
  roundView_->pressed = [this] {
    if (colorPickerPressed) colorPickerPressed();
  };
  stackView_->addWidget(roundView_, 0, Qt::AlignCenter);
  // The order of the table's cases is the order of the buttons, after the swatch as item 0.
  for (const auto& [mode, raw] : RawValueTable<AnnotationMode>::cases) {
    (void)raw;
    auto* toolButton = new AnnotationsButton(mode, this);
    // A click only tells the delegate. The button is not marked as selected here; that takes a
    // call to setSelected.
    connect(toolButton, &QPushButton::clicked, this, [this, mode] {
      if (auto target = delegate.lock()) target->annotationsFloatingViewDidSelectMode(mode);
    });
    stackView_->addWidget(toolButton, 0, Qt::AlignCenter);
    buttons_.append(toolButton);
  }
  // Only the thickness is fixed; the length is left to the layout.
  if (orientation == Qt::Horizontal) {
    setFixedHeight(static_cast<int>(rowThickness));
  } else {
    setFixedWidth(static_cast<int>(rowThickness));
  }
}

// Returns null when no button has the mode.
AnnotationsButton* AnnotationsFloatingView::button(AnnotationMode mode) const {
  for (AnnotationsButton* candidate : buttons_) {
    if (candidate->mode() == mode) return candidate;
  }
  return nullptr;
}

void AnnotationsFloatingView::reset() {
  checkMainThread("AnnotationsFloatingView::reset");
  for (AnnotationsButton* toolButton : buttons_) toolButton->setSelected(false);
}

int AnnotationsFloatingView::cellSide() const {
  // Every item takes the square of the largest.
  int cell = 0;
  for (int index = 0; index < stackView_->count(); ++index) {
    const QSize item = stackView_->itemAt(index)->sizeHint();
    cell = std::max({cell, item.width(), item.height()});
  }
  return cell;
}

QSize AnnotationsFloatingView::sizeForLines(int lines) const {
  lines = std::max(1, lines);
  // A single line takes its length from the size hint; zero or negative counts were raised to one
  // above.
  if (lines == 1) return orientation_ == Qt::Horizontal ? QSize(sizeHint().width(), int(rowThickness))
                                                        : QSize(int(rowThickness), sizeHint().height());
  const int items = stackView_->count();
  // Rounds up, so 8 items in 3 lines give (8 + 2) / 3 = 3 per line, the last line holding 2.
  const int perLine = (items + lines - 1) / lines;
  const int cell = cellSide();
  const QMargins margins = stackView_->contentsMargins();
  const int alongMargin = orientation_ == Qt::Horizontal ? margins.left() : margins.top();
  // With 28 wide cells, 3 per line and a margin of 6, a horizontal row is 12 + 84 + 8 = 104 long.
  const int along = 2 * alongMargin + perLine * cell + (perLine - 1) * itemSpacing;
  // The first line takes the usual 36 and each further one adds a cell and a gap: 36 + 2 * 32 =
  // 100 for three lines.
  const int across = int(rowThickness) + (lines - 1) * (cell + itemSpacing);
  return orientation_ == Qt::Horizontal ? QSize(along, across) : QSize(across, along);
}

void AnnotationsFloatingView::setLineCount(int lines) {
  checkMainThread("AnnotationsFloatingView::setLineCount");
  lines = std::max(1, lines);
  if (lines == lineCount_) return;
  // Stored before the resizing below, because a resize event it causes reads the new count.
  lineCount_ = lines;
  // In one line the row's own layout places the items; in more they are
  // placed here.
  stackView_->setEnabled(lines == 1);
  const QSize size = sizeForLines(lines);
  if (lines == 1) {
    // Lifts the limits that setFixedSize left in both directions; otherwise the length would stay
    // that of the multi-line form.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (orientation_ == Qt::Horizontal) {
      setFixedHeight(size.height());
    } else {
      setFixedWidth(size.width());
    }
    // Drops the cached measurements and lays the row out now. activate does nothing on a disabled
    // layout, so the layout has to be enabled first.
    stackView_->invalidate();
    stackView_->activate();
  } else {
    setFixedSize(size);
    // Called directly because a resize event does not come when the size is unchanged, and comes
    // late while the view is hidden.
    placeInLines();
  }
  updateGeometry();
  update();
}

void AnnotationsFloatingView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (lineCount_ > 1) placeInLines();
}

void AnnotationsFloatingView::placeInLines() {
  const int items = stackView_->count();
  const int perLine = (items + lineCount_ - 1) / lineCount_;
  const int cell = cellSide();
  const QMargins margins = stackView_->contentsMargins();
  const int alongMargin = orientation_ == Qt::Horizontal ? margins.left() : margins.top();
  // Centres the first line in the usual thickness: (36 - 28) / 2 = 4 for a 28 cell.
  const int acrossStart = (int(rowThickness) - cell) / 2;
  for (int index = 0; index < items; ++index) {
    QLayoutItem* entry = stackView_->itemAt(index);
    QWidget* item = entry->widget();
    if (!item) continue;
    const int line = index / perLine;
    const int along = alongMargin + (index % perLine) * (cell + itemSpacing);
    const int across = acrossStart + line * (cell + itemSpacing);
    // The size the row's own layout gives it: its hint within its limits.
    const QSize size = entry->sizeHint();
    const QPoint cellOrigin = orientation_ == Qt::Horizontal ? QPoint(along, across) : QPoint(across, along);
    // An item smaller than the cell is centred in it, so columns stay aligned.
    item->setGeometry(QRect(cellOrigin + QPoint((cell - size.width()) / 2, (cell - size.height()) / 2), size));
  }
}

void AnnotationsFloatingView::paintEvent(QPaintEvent*) {
  // The grey pill behind the row.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  QColor grey(0x2c, 0x2c, 0x2e);
  grey.setAlphaF(0.8f);
  painter.setBrush(grey);
  // Half the shorter side gives a single line fully round ends, 18 for a thickness of 36.
  const qreal radius = std::min(width(), height()) / 2.0;
  painter.drawRoundedRect(rect(), radius, radius);
}

// With a null parent the caller owns the returned view.
AnnotationsFloatingView* makeAnnotationsFloatingView(Qt::Orientation orientation, QWidget* parent) {
  return new AnnotationsFloatingView(orientation, parent);
}

}  // namespace kelvo
