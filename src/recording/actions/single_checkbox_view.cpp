/*
 * Lays out one settings row and passes the user's ticks, with the row's id, to a weakly held
 * delegate.
 */
#include "recording/actions/single_checkbox_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

namespace kelvo {

SingleCheckboxView::SingleCheckboxView(QWidget* parent)
    : QWidget(parent), titleLabel_(new QLabel(QString(), this)), checkboxButton_(new QCheckBox(QString(), this)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(30);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 0, 12, 0);
  // Stretch 1 against 0 gives the label the spare width, which keeps the box at the right.
  layout->addWidget(titleLabel_, 1, Qt::AlignVCenter);
  layout->addWidget(checkboxButton_, 0, Qt::AlignVCenter);
  // Only the user's clicks count; refreshing a row tells nobody.
  connect(checkboxButton_, &QCheckBox::clicked, this, [this] { checkboxButtonPressed(); });
}

void SingleCheckboxView::checkboxButtonPressed() {
  // Qt flips the box before emitting clicked, so isChecked() is already the new value.
  if (const auto alive = delegate.lock()) alive->checkboxValueDidChange(id, checkboxButton_->isChecked());
}

}  // namespace kelvo
