/*
 * Places a headline's label and its two lines by hand, without a layout. The label keeps its hint
 * size and resizeEvent shares the remaining width between the lines.
 */
#include "settings/settings_shortcut_headline_view.h"

#include "controls/view_helpers.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>

namespace kelvo {
namespace {

QFrame* separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setFixedHeight(1);
  return line;
}

}  // namespace

SettingsShortcutHeadlineView::SettingsShortcutHeadlineView(QString title, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), label_(new QLabel(this)), left_(separator(this)), right_(separator(this)) {
  QFont font = systemFont(12);
  font.setBold(true);
  label_->setFont(font);
  label_->setTextFormat(Qt::PlainText);
  label_->setText(title_);
  label_->adjustSize();
  applyColors();
}

QSize SettingsShortcutHeadlineView::sizeHint() const { return {0, label_->sizeHint().height()}; }

void SettingsShortcutHeadlineView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize text = label_->sizeHint();
  // For a width of 300 and a text of 100, x is 100: the left line covers 0 to 94, the right one
  // starts at 206 and is 94 wide.
  const int x = (width() - text.width()) / 2;
  const int y = (height() - text.height()) / 2;
  label_->setGeometry(x, y, text.width(), text.height());
  const int middle = y + text.height() / 2;
  // In a view narrower than the text and its gaps the lines shrink to nothing instead of getting a
  // negative width.
  left_->setGeometry(0, middle, std::max(0, x - 6), 1);
  const int rightStart = x + text.width() + 6;
  right_->setGeometry(rightStart, middle, std::max(0, width() - rightStart), 1);
}

void SettingsShortcutHeadlineView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The text colour follows the appearance.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) applyColors();
}

void SettingsShortcutHeadlineView::applyColors() {
  QPalette palette = label_->palette();
  QColor text = palette.color(QPalette::WindowText);
  // The alpha is set, not multiplied, so repeated calls stay at 0.7 instead of fading the text
  // further.
  text.setAlphaF(0.7);
  palette.setColor(QPalette::WindowText, text);
  label_->setPalette(palette);
}

}  // namespace kelvo
