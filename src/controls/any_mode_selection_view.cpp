/*
 * Carries a mode number on a button as a Qt property and turns the button's press into a delegate
 * call.
 */
#include "controls/any_mode_selection_view.h"

#include "controls/main_thread_check.h"

#include <QAbstractButton>
#include <QVariant>

namespace kelvo {
namespace {

constexpr const char* tagProperty = "tag";

}  // namespace

int controlTag(const QObject* control) {
  if (!control) return -1;
  const QVariant tag = control->property(tagProperty);
  // A missing property and a stored 0 both convert to 0; only `ok` tells them apart, so 0 stays
  // usable as a tag.
  bool ok = false;
  const int value = tag.toInt(&ok);
  return ok ? value : -1;
}

void setControlTag(QObject* control, int tag) {
  if (control) control->setProperty(tagProperty, tag);
}

AnyModeSelectionView::AnyModeSelectionView(QWidget* parent) : QWidget(parent) {}

void AnyModeSelectionView::buttonPressed(QAbstractButton* sender) {
  checkMainThread("AnyModeSelectionView::buttonPressed");
  const auto type = fromRawValue<ModeSelectionButtonType>(controlTag(sender));
  if (!type) return;
  if (delegate_) delegate_->modeSelectionView(this, *type);
}

}  // namespace kelvo
