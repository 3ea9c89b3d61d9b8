/*
 * Builds the menu of tools and colour swatches and passes the user's picks outward. A click on a
 * swatch goes to the board, which moves the mark and then, on a later turn of the event loop,
 * reports through the menu item to the menu and on to annotationDelegate; a tool item calls that
 * delegate directly. The owner's changes run the other way: setAnnotationMode sets the check marks
 * at once, while setColors and markColor reach the board through zero-length timers.
 */
#include "editor/annotation_menu.h"

#include "controls/asset_catalogue.h"
#include "controls/image_helpers.h"
#include "controls/main_thread_check.h"
#include "core/hot_key_settings_service.h"
#include "core/menu_item_with_shortcut_helper.h"
#include "core/optional_injected.h"
#include "core/service_keys.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvo {

namespace {

constexpr int roundSize = 26;
constexpr int pickerHeight = 47;
constexpr int pickerSpacing = 7;
constexpr int boardMargin = 10;
constexpr QSize boardSize{175, 55};

// The shortcut action of each tool.
ShortcutKey shortcutOf(AnnotationMode mode) {
  switch (mode) {
    case AnnotationMode::arrow: return ShortcutKey::annotationTypeArrow;
    case AnnotationMode::rectangle: return ShortcutKey::annotationTypeRectangle;
    case AnnotationMode::pen: return ShortcutKey::annotationTypePen;
    case AnnotationMode::text: return ShortcutKey::annotationTypeText;
    case AnnotationMode::credentials: return ShortcutKey::annotationTypeObfuscate;
    case AnnotationMode::highlight: return ShortcutKey::annotationTypeHightlight;
    case AnnotationMode::number: return ShortcutKey::annotationTypeNumber;
  }
  return ShortcutKey::annotationTypeArrow;
}

// The round patch: its colour, with a white ring while marked.
class RoundView final : public QWidget {
 public:
  // The owner is also the Qt parent and deletes the patch along with itself, so a bare pointer is
  // enough. Colour and mark are read from it at each paint.
  explicit RoundView(ColorPickerView* owner) : QWidget(owner), owner_(owner) { setFixedSize(roundSize, roundSize); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(owner_->color());
    painter.drawEllipse(rect());
    if (owner_->isMarked()) {
      painter.setPen(QPen(Qt::white, 4.0));
      painter.setBrush(Qt::NoBrush);
      // A pen is centred on its path, so the 4-pixel ring is drawn 2 pixels inside the edge. On
      // the 26-pixel patch the path is 22 across, the ring ends flush with the edge, and 18 pixels
      // of colour stay visible.
      painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
  }

 private:
  ColorPickerView* owner_;
};

}  // namespace

// ---------------------------------------------------------------- ColorPickerView

ColorPickerView::ColorPickerView(QWidget* parent)
    : QWidget(parent), roundView_(new RoundView(this)), numberLabel_(new QLabel(QStringLiteral("1"), this)) {
  setFixedSize(roundSize, pickerHeight);
  numberLabel_->setAlignment(Qt::AlignCenter);
  QFont font = numberLabel_->font();
  font.setPixelSize(12);
  numberLabel_->setFont(font);
  const QColor text = AssetCatalogue::color(QStringLiteral("kelvo_text_color"));
  // Without a valid catalogue colour the label keeps the palette it already has.
  if (text.isValid()) {
    QPalette palette = numberLabel_->palette();
    palette.setColor(QPalette::WindowText, text);
    numberLabel_->setPalette(palette);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(roundView_, 0, Qt::AlignTop | Qt::AlignHCenter);
  layout->addStretch(1);
  layout->addWidget(numberLabel_, 0, Qt::AlignBottom);
  // Clicks on the patch or the number are clicks on the swatch.
  roundView_->installEventFilter(this);
  numberLabel_->installEventFilter(this);
}

void ColorPickerView::setColor(const QColor& color) {
  color_ = color;
  roundView_->update();
}

void ColorPickerView::setDesc(const QString& desc) {
  desc_ = desc;
  numberLabel_->setText(desc);
}

// Sets only the flag that the patch paints from. isSelected_ is separate, and the board changes
// the two together.
void ColorPickerView::updateSelection(bool selected) {
  marked_ = selected;
  roundView_->update();
}

// Sees the events of the patch and the number before they do. Returning true ends the release
// here, so it does not travel up to mouseReleaseEvent and count as a second tap.
bool ColorPickerView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (tapped) tapped(this);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Handles clicks on the bare space between patch and number. A press that is dragged off the
// swatch before the release picks nothing here.
void ColorPickerView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tapped) tapped(this);
}

// ---------------------------------------------------------------- ColorPickersBoardView

ColorPickersBoardView::ColorPickersBoardView(QWidget* parent) : QWidget(parent) {
  setFixedSize(boardSize);
  auto* stack = new QHBoxLayout(this);
  stack->setContentsMargins(boardMargin, 0, boardMargin, 0);
  stack->setSpacing(pickerSpacing);
  for (int id = 0; id < 5; ++id) {
    auto* picker = new ColorPickerView(this);
    picker->setViewId(id);
    picker->tapped = [this](ColorPickerView* tapped) { select(tapped); };
    stack->addWidget(picker);
    pickers_ << picker;
  }
  stack->addStretch(1);
}

void ColorPickersBoardView::update(const std::vector<ColorPickerItem>& items) {
  // Stops at the shorter of the two lists: three items change swatches 0 to 2 and leave 3 and 4
  // alone.
  for (int position = 0; position < pickers_.size() && position < static_cast<int>(items.size()); ++position) {
    pickers_[position]->setColor(items[position].color);
    pickers_[position]->setDesc(items[position].hotKeyString);
  }
}

// selected_ follows unreported selections too, so a tap on a swatch that markColor has already
// marked returns at the first check and stays silent.
void ColorPickersBoardView::select(ColorPickerView* picker, bool report) {
  if (!picker || picker == selected_) return;
  if (selected_) {
    selected_->setSelected(false);
    selected_->updateSelection(false);
  }
  picker->setSelected(true);
  picker->updateSelection(true);
  selected_ = picker;
  const int position = static_cast<int>(pickers_.indexOf(picker));
  if (!report || position < 0 || !delegate) return;
  // Copied now, so a setColor before the timer fires does not change what is reported.
  const QColor color = picker->color();
  QPointer<ColorPickersBoardView> self(this);
  // The delegate is looked up again when the timer fires, because the menu item may have cleared
  // it by then.
  QTimer::singleShot(0, this, [self, color, position] {
    if (self && self->delegate) self->delegate->boardDidSelect(color, position);
  });
}

// ---------------------------------------------------------------- ColorPickerMenuItem

ColorPickerMenuItem::ColorPickerMenuItem(QObject* parent) : QWidgetAction(parent), board_(new ColorPickersBoardView) {
  board_->delegate = this;
  // The menu shows the board itself.
  setDefaultWidget(board_);
}

// The base class owns the default widget and is destroyed after this body runs, so the board's
// bare pointer back to this item is cleared first. The board may already be gone, in which case
// board_ is null.
ColorPickerMenuItem::~ColorPickerMenuItem() {
  if (board_) board_->delegate = nullptr;
}

void ColorPickerMenuItem::boardDidSelect(const QColor& color, int position) {
  if (delegate) delegate->didPickMenuColor(color, position);
}

// ---------------------------------------------------------------- AnnotationMenu

AnnotationMenu::AnnotationMenu(const QString& title, Container& container, QWidget* parent)
    : QMenu(title, parent), colorPickerMenuItem_(new ColorPickerMenuItem(this)) {
  checkMainThread("AnnotationMenu::AnnotationMenu");
  OptionalInjected<HotKeySettingsService> shortcuts(service_keys::hotkeySettingsService, container);
  // Must be set before the tool items are made. Only makeToolItem reads it, and only during this
  // constructor, so a shortcut changed later does not show in an existing menu. When it is null,
  // the items are built from an empty combination.
  hotKeySettings_ = shortcuts.get().get();
  QFont menuFont = font();
  menuFont.setPixelSize(12);
  setFont(menuFont);
  for (AnnotationMode mode : allCases<AnnotationMode>()) addAction(makeToolItem(mode));
  addSeparator();
  addAction(colorPickerMenuItem_);
  colorPickerMenuItem_->delegate = this;
}

QAction* AnnotationMenu::makeToolItem(AnnotationMode mode) {
  const std::optional<KeyCombo> combo = hotKeySettings_ ? hotKeySettings_->shortcut(shortcutOf(mode)) : std::nullopt;
  auto* item = new QAction(annotation_mode::title(mode), this);
  // The key as it is typed ("A", "1", "?" for a code without a key) with the
  // combination's modifiers; the overlay's own keys do the work.
  item->setShortcut(MenuItemWithShortcutHelper::keySequence(combo));
  // Keeps the shortcut from firing unless the menu itself has the focus, so it does not compete
  // with the overlay for the same key.
  item->setShortcutContext(Qt::WidgetShortcut);
  item->setIcon(tintedTemplate(AssetCatalogue::requiredImage(annotation_mode::imageName(mode)),
                               AssetCatalogue::color(QStringLiteral("menu_images_color"))));
  // A click toggles the clicked item alone, as no action group ties the tools together.
  // setAnnotationMode is what brings all the check marks in line with one mode.
  item->setCheckable(true);
  item->setData(QVariant::fromValue(static_cast<int>(mode)));
  QPointer<AnnotationMenu> self(this);
  // The delegate is read at the click, so it can be set or replaced after the menu is built.
  connect(item, &QAction::triggered, this, [self, mode] {
    if (self && self->annotationDelegate) self->annotationDelegate->didSelectMenuTool(mode);
  });
  return item;
}

QAction* AnnotationMenu::toolItem(AnnotationMode mode) const {
  for (QAction* item : actions()) {
    // An item without data also yields 0 from toInt, which would match a mode whose value is 0;
    // the isValid test rules that out.
    if (item != colorPickerMenuItem_ && !item->isSeparator() && item->data().toInt() == static_cast<int>(mode) &&
        item->data().isValid()) {
      return item;
    }
  }
  return nullptr;
}

void AnnotationMenu::setAnnotationMode(std::optional<AnnotationMode> mode) {
  annotationMode_ = mode;
  for (AnnotationMode each : allCases<AnnotationMode>()) {
    // An empty optional equals no mode, so it unchecks every tool. setChecked does not emit
    // triggered, so the delegate is not told of the change.
    if (QAction* item = toolItem(each)) item->setChecked(mode == each);
  }
}

void AnnotationMenu::setColors(const std::vector<AnnotationColor>& colors) {
  std::vector<ColorPickerItem> items;
  for (const AnnotationColor& color : colors) {
    // The key as it is typed, like the tool items' keys.
    const QKeySequence key = MenuItemWithShortcutHelper::keySequence(KeyCombo(color.hotkey, EventModifierFlags{}));
    items.push_back({color.color.toColor(), key.toString(QKeySequence::NativeText)});
  }
  // The key texts are worked out now and copied into the timer's closure, so the caller's list
  // need not outlive this call. The guarded pointer covers an item deleted before the timer fires.
  QPointer<ColorPickerMenuItem> item(colorPickerMenuItem_);
  QTimer::singleShot(0, this, [item, items] {
    if (item && item->colorPickersView()) item->colorPickersView()->update(items);
  });
}

void AnnotationMenu::markColor(int position) {
  QPointer<ColorPickerMenuItem> item(colorPickerMenuItem_);
  QTimer::singleShot(0, this, [item, position] {
    if (!item || !item->colorPickersView()) return;
    const QList<ColorPickerView*> pickers = item->colorPickersView()->pickerViews();
    // A position outside the row leaves the current mark in place. Passing false keeps the owner's
    // own choice from coming back to it as a user's pick.
    if (position >= 0 && position < pickers.size()) item->colorPickersView()->select(pickers[position], false);
  });
}

void AnnotationMenu::didPickMenuColor(const QColor& color, int position) {
  if (annotationDelegate) annotationDelegate->didSelectMenuColor(color, position);
}

}  // namespace kelvo
