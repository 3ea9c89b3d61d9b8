/*
 * Draws a half-transparent rounded badge and places an icon and a count label on it by hand,
 * without a layout. The size hint and the resize step share the same insets, so a change to one
 * has to be made in the other.
 */
#include "menubar/view_count_view.h"

#include "controls/asset_catalogue.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace kelvo {

namespace {

constexpr int edgeInset = 6;
constexpr int iconSide = 11;
constexpr int iconGap = 3;

}  // namespace

ViewCountView::ViewCountView(QWidget* parent)
    : QWidget(parent), iconView_(new QLabel(this)), countTextField_(new QLabel(this)) {
  iconView_->setPixmap(AssetCatalogue::image(QStringLiteral("view_count_eye")).pixmap(iconSide, iconSide));
  QFont font = countTextField_->font();
  font.setPixelSize(10);
  countTextField_->setFont(font);
  countTextField_->setTextInteractionFlags(Qt::NoTextInteraction);
  countTextField_->setFocusPolicy(Qt::NoFocus);
  countTextField_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette palette = countTextField_->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  countTextField_->setPalette(palette);
  countTextField_->setText(QStringLiteral("0"));
}

// Counts up to 999 are written as they are. Below 10000 one decimal is kept, so 1500 gives 1.5k;
// from there integer division drops the rest, so 12999 gives 12k.
QString ViewCountView::formattedCount(qint64 count) {
  if (count <= 999) return QString::number(count);
  if (count < 10000) return QString::asprintf("%.1fk", static_cast<double>(count) / 1000.0);
  return QString::number(count / 1000) + QLatin1Char('k');
}

QSize ViewCountView::sizeHint() const {
  // The fixed parts add up to 26, so a text 18 wide asks for 44 by 20.
  return {edgeInset + iconSide + iconGap + countTextField_->sizeHint().width() + edgeInset, 20};
}

void ViewCountView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  iconView_->setGeometry(edgeInset, (height() - iconSide) / 2, iconSide, iconSide);
  const int left = edgeInset + iconSide + iconGap;
  // A badge narrower than the fixed parts would give a negative width, hence the floor at zero.
  countTextField_->setGeometry(left, 0, std::max(0, width() - left - edgeInset), height());
}

void ViewCountView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(rect(), 8, 8);
  painter.fillPath(path, QColor(0, 0, 0, 128));
}

}  // namespace kelvo
