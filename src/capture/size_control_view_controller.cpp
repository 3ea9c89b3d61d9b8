/*
 * Draws the size button over its backdrop and turns a press into a preset choice reported to the
 * delegate. A press builds a fresh menu from the preset the service holds at that moment, sets the
 * action for a choice, and pops the menu up. The choice arrives later, so both the view and the
 * delegate are held weakly and checked then. The view does not store the chosen preset itself; the
 * next press reads it from the service again.
 */
#include "capture/size_control_view_controller.h"

#include "controls/asset_catalogue.h"
#include "controls/image_button.h"
#include "controls/main_thread_check.h"
#include "controls/view_helpers.h"
#include "core/selection_preset_service.h"
#include "core/service_keys.h"

#include <QCursor>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTextStream>

#include <cstdio>

namespace kelvo {

namespace {

// The rounded, half-see-through backdrop under the size button, light or
// dark with the appearance.
class SizeControlEffectView final : public QWidget {
 public:
  explicit SizeControlEffectView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sizeControlEffectView"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // An alpha of 217 out of 255 is about 85 % opaque.
    painter.setBrush(isDarkAppearance(this) ? QColor(30, 30, 32, 217) : QColor(246, 246, 246, 217));
    painter.drawRoundedRect(QRectF(rect()), SizeControlViewController::effectViewCornerRadius,
                            SizeControlViewController::effectViewCornerRadius);
  }
};

// The symbol in one colour: every pixel takes the colour, with the
// colour's alpha times the symbol's own.
QIcon symbolImage(const QString& name, const QColor& color) {
  const QIcon symbol = AssetCatalogue::image(name);
  QIcon result;
  for (const QSize& size : symbol.availableSizes()) {
    QPixmap pixmap = symbol.pixmap(size);
    QPainter painter(&pixmap);
    // SourceIn keeps the pixmap's alpha as a stencil: a pixel half covered by the symbol, filled
    // with a colour of alpha 0.8, ends at 0.4, and clear pixels stay clear.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter works in device-independent units, so a pixmap 48 pixels wide at ratio 2 is
    // filled as 24 units.
    painter.fillRect(QRect(QPoint(0, 0), pixmap.deviceIndependentSize().toSize()), color);
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    result.addPixmap(pixmap);
  }
  return result;
}

}  // namespace

QList<SelectionPresetType> SizeControlViewController::allPresets() {
  return {SelectionPresetType::freeform, SelectionPresetType::fullScreen, SelectionPresetType::p_9_16,
          SelectionPresetType::p_1_1, SelectionPresetType::p_16_9};
}

QColor SizeControlViewController::symbolColor(bool darkAppearance) {
  return darkAppearance ? QColor(Qt::white) : QColor::fromRgbF(0, 0, 0, 0.8f);
}

SizeControlViewController::SizeControlViewController(Container& container, QWidget* parent)
    : FadingView(parent), selectionPresetService_(service_keys::selectionPresetsService, container) {
  checkMainThread("SizeControlViewController::SizeControlViewController");
  // Both centred in the view, the button over the backdrop.
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  effectView_ = new SizeControlEffectView(this);
  // Backdrop and button share one grid cell. The backdrop is 28 wide and the button 24, so 2 show
  // on either side; their heights are equal.
  effectView_->setFixedSize(effectViewSize);
  layout->addWidget(effectView_, 0, 0, Qt::AlignCenter);
  ImageButton* button = sizeControlButton();
  button->setAlphaValue(1.0);
  button->setFixedSize(sizeButtonSize, sizeButtonSize);
  layout->addWidget(button, 0, 0, Qt::AlignCenter);
  button->raise();
  connect(button, &QAbstractButton::clicked, this, [this, button] { sizeButtonPressed(button); });
}

// Defined here, where QMenu is a complete type, as the unique_ptr needs it to delete the menu and
// the header only declares it.
SizeControlViewController::~SizeControlViewController() = default;

ImageButton* SizeControlViewController::sizeControlButton() {
  checkMainThread("SizeControlViewController::sizeControlButton");
  if (!sizeControlButton_) {
    sizeControlButton_ = new ImageButton(this);
    sizeControlButton_->setObjectName(QStringLiteral("sizeControlButton"));
    sizeControlButton_->setFocusPolicy(Qt::NoFocus);
    setNearlyClearBackground(sizeControlButton_);
    // The colour is chosen once, for the appearance of this moment.
    sizeControlButton_->setImage(
        symbolImage(QStringLiteral("aspectratio.fill"), symbolColor(isDarkAppearance(this))));
    // A button made late takes over the stored state, so the order of making and enabling does not
    // matter.
    sizeControlButton_->setEnabled(isEnabled_);
  }
  return sizeControlButton_;
}

void SizeControlViewController::setEnabled(bool enabled) {
  checkMainThread("SizeControlViewController::setEnabled");
  // Switches the button alone; the view and its backdrop stay enabled.
  isEnabled_ = enabled;
  sizeControlButton()->setEnabled(enabled);
}

void SizeControlViewController::showEvent(QShowEvent* event) {
  FadingView::showEvent(event);
  // Show events come again after every hide; the flag keeps the effect from being built anew each
  // time.
  if (shadowApplied_) return;
  shadowApplied_ = true;
  auto* shadow = new QGraphicsDropShadowEffect(sizeControlButton());
  shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.2f));
  shadow->setOffset(0, 0);
  shadow->setBlurRadius(2.5);
  sizeControlButton()->setGraphicsEffect(shadow);
}

void SizeControlViewController::sizeButtonPressed(QWidget* sender) {
  checkMainThread("SizeControlViewController::sizeButtonPressed");
  if (!sender) return;
  // Replaces the menu of the previous press, so a pointer taken from presetsMenu() is good only
  // until the next press.
  presetsMenu_ = presetsMenuManager_.makeMenu(allPresets(), selectionPresetService_->currentPresetType());
  // popup() returns at once and the choice comes later, by which time the view may be gone; hence
  // the QPointer rather than a bare this.
  presetsMenuManager_.selectedPresetAction = [self = QPointer<SizeControlViewController>(this)](
                                                 SelectionPresetType preset) {
    if (!self) return;
    // Without a living delegate the choice changes nothing here, but the line below is still
    // printed.
    if (auto delegate = self->delegate_.lock()) delegate->sizeControlDidSelectPreset(preset);
    QTextStream(stdout) << "Preset selected = " << rawValue(preset) << Qt::endl;
  };
  // Where the press happened, when the mouse is still on the button; its
  // lower-left corner otherwise.
  const QPoint mouse = QCursor::pos();
  const QRect senderOnScreen(sender->mapToGlobal(QPoint(0, 0)), sender->size());
  // QRect's bottom is its last row, not the one after it: a 24-high button at (100, 50) has its
  // bottom left at (100, 73), and the added 1 puts the menu at (100, 74), just beneath.
  presetsMenu_->popup(senderOnScreen.contains(mouse) ? mouse : senderOnScreen.bottomLeft() + QPoint(0, 1));
}

}  // namespace kelvo
