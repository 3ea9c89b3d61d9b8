/*
 * Shows two menus, an example text and a reset button, and passes what the user does with them to
 * a delegate. The constructor builds and connects the controls; picks from both menus meet in
 * popupButtonValueChanged, which tells the menus apart by pointer. Positions are computed by hand
 * in placeViews, once at construction and again on each resize.
 */
#include "settings/font_selection_view.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace kelvo {
namespace {

QLabel* staticText(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPointSize(13);
  label->setFont(font);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

}  // namespace

FontSelectionView::FontSelectionView(QWidget* parent)
    : QWidget(parent),
      fontFamilyTextField_(staticText(qtTrId("fonts_selection_family") + QStringLiteral(": "), this)),
      fontTypeTextField_(staticText(qtTrId("fonts_selection_type") + QStringLiteral(": "), this)),
      fontFamilyPopup_(new QComboBox(this)),
      fontTypePopup_(new QComboBox(this)),
      textExampleView_(new QWidget(this)),
      textExampleField_(new QLabel(qtTrId("fonts_selection_font_example"), textExampleView_)),
      resetDefaultsButton_(new QPushButton(qtTrId("fonts_selection_reset_defaults"), this)) {
  setObjectName(QStringLiteral("FontSelectionView"));
  fontFamilyPopup_->addItems({QStringLiteral("First"), QStringLiteral("Second")});
  fontTypePopup_->addItems({QStringLiteral("First"), QStringLiteral("Second")});
  fontFamilyPopup_->setMaxVisibleItems(20);
  // QComboBox emits activated only when the user picks an entry, so the owner can fill the menus
  // or set their index without being called back.
  connect(fontFamilyPopup_, &QComboBox::activated, this, [this] { popupButtonValueChanged(fontFamilyPopup_); });
  connect(fontTypePopup_, &QComboBox::activated, this, [this] { popupButtonValueChanged(fontTypePopup_); });
  // In a QDialog, Return can press an auto-default button; with this off, Return does not reset
  // the font by that route.
  resetDefaultsButton_->setAutoDefault(false);
  connect(resetDefaultsButton_, &QPushButton::clicked, this, [this] {
    if (delegate_) delegate_->resetFontDefaults();
  });

  textExampleView_->setObjectName(QStringLiteral("textExampleView"));
  textExampleView_->setAttribute(Qt::WA_StyledBackground);
  textExampleView_->setStyleSheet(QStringLiteral("#textExampleView { background: grey; border-radius: 7px; }"));
  textExampleField_->setObjectName(QStringLiteral("textExampleField"));
  textExampleField_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  textExampleField_->setAlignment(Qt::AlignCenter);
  QFont example = textExampleField_->font();
  example.setPointSize(30);
  textExampleField_->setFont(example);
  placeViews();
}

// An index of -1 means the menu is empty or has nothing selected, so there is no text to report.
void FontSelectionView::popupButtonValueChanged(QComboBox* popUp) {
  if (popUp->currentIndex() < 0 || !delegate_) return;
  if (popUp == fontTypePopup_) {
    delegate_->selectFontType(popUp->currentText());
  } else {
    delegate_->selectFontFamily(popUp->currentText(), true);
  }
}

void FontSelectionView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeViews();
}

// QRect::bottom() is top + height - 1, hence the + 1 before each gap: a family label 16 high at y
// 0 has its bottom at 15, so the type label starts at 15 + 1 + 15 = 31. Later rows read geometry
// set by earlier calls, so the order matters.
void FontSelectionView::placeViews() {
  const int popUpWidth = 246;
  fontFamilyTextField_->setGeometry(QRect(QPoint(0, 0), fontFamilyTextField_->sizeHint()));
  const QSize family = fontFamilyPopup_->sizeHint();
  fontFamilyPopup_->setGeometry(width() - popUpWidth, 0, popUpWidth, family.height());
  fontTypeTextField_->setGeometry(
      QRect(QPoint(0, fontFamilyTextField_->geometry().bottom() + 1 + 15), fontTypeTextField_->sizeHint()));
  const QSize type = fontTypePopup_->sizeHint();
  fontTypePopup_->setGeometry(width() - popUpWidth, fontTypeTextField_->geometry().center().y() - type.height() / 2,
                              popUpWidth, type.height());
  resetDefaultsButton_->setGeometry(
      QRect(QPoint(fontTypePopup_->x(), fontTypePopup_->geometry().bottom() + 1 + 10), resetDefaultsButton_->sizeHint()));
  textExampleView_->setGeometry(0, resetDefaultsButton_->geometry().bottom() + 1 + 10, width(), 100);
  textExampleField_->setGeometry(textExampleView_->rect());
}

}  // namespace kelvo
