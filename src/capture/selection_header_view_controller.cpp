/*
 * Lays out a row pushed to the trailing edge and puts a pin button in it when the stored
 * after-selection action calls for one. The setting is read once, in the constructor, so a later
 * change does not alter a header that already exists. A click runs pinButtonPressed(), which
 * passes it on to the weakly held delegate.
 */
#include "capture/selection_header_view_controller.h"

#include "controls/asset_catalogue.h"
#include "controls/image_button.h"
#include "controls/main_thread_check.h"
#include "controls/view_helpers.h"
#include "core/service_keys.h"
#include "core/settings.h"

#include <QHBoxLayout>

namespace kelvo {

SelectionHeaderViewController::SelectionHeaderViewController(Container& container, QWidget* parent)
    : FadingView(parent), settings_(service_keys::settingsService, container) {
  checkMainThread("SelectionHeaderViewController::SelectionHeaderViewController");
  // The row hugs the trailing edge and is centred vertically.
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);
  stackView_ = new QWidget(this);
  stackView_->setObjectName(QStringLiteral("selectionHeaderStackView"));
  stackLayout_ = new QHBoxLayout(stackView_);
  stackLayout_->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stackView_, 0, Qt::AlignVCenter);

  // Read as the raw integer: only "show the selected area" (0, also when
  // the key is missing) gets the pin button; pinning at once shows nothing.
  const qint64 afterSelectionAction =
      settings_->userDefaults().integerForKey(settings_keys::afterSelectionAction).value_or(0);
  if (afterSelectionAction == 0) {
    ImageButton* button = pinButton();
    button->setFixedSize(pinButtonSize, pinButtonSize);
    stackLayout_->addWidget(button);
    connect(button, &QAbstractButton::clicked, this, [this] { pinButtonPressed(); });
  }
}

SelectionHeaderViewController::~SelectionHeaderViewController() = default;

// Creating the button does not place it in the row; only the constructor does that. The stack view
// is its parent and so deletes it.
ImageButton* SelectionHeaderViewController::pinButton() {
  checkMainThread("SelectionHeaderViewController::pinButton");
  if (!pinButton_) {
    pinButton_ = new ImageButton(stackView_);
    pinButton_->setObjectName(QStringLiteral("pinButton"));
    // Clicking the pin must not move keyboard focus to the header.
    pinButton_->setFocusPolicy(Qt::NoFocus);
    setNearlyClearBackground(pinButton_);
    pinButton_->setImage(AssetCatalogue::image(QStringLiteral("pin_icon")));
  }
  return pinButton_;
}

// Tests the pointer first and never calls pinButton(), so asking does not create a button. A
// button made outside the row has index -1 and does not count.
bool SelectionHeaderViewController::showsPinButton() const {
  return pinButton_ && stackLayout_->indexOf(pinButton_) >= 0;
}

void SelectionHeaderViewController::pinButtonPressed() {
  checkMainThread("SelectionHeaderViewController::pinButtonPressed");
  // The lock keeps the delegate alive during the call; an expired or unset one makes the press do
  // nothing.
  if (auto delegate = delegate_.lock()) delegate->selectionHeaderDidPressPin();
}

}  // namespace kelvo
