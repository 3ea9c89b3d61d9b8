/*
 * Backs the drawing overlay's widget: the canvas lies over an image label and receives tool,
 * colour and text settings through its subjects. Mode picks go to the delegate, and a new mode
 * reaches the canvas once setAnnotationMode and then sendAnnotationMode are called.
 * registerHotKeys splits the shortcuts into plain keys, matched in handleKeyPress, and
 * combinations with a modifier, held as HotKey objects while the window is key. One switch governs
 * both sets: an engaged hotkeys_ means that keys are registered, even when its list is empty.
 */
#include "editor/annotation_view_controller.h"

#include "controls/main_thread_check.h"
#include "core/hot_key.h"
#include "editor/annotation_menu.h"
#include "core/hot_key_settings_service.h"
#include "core/input_settings.h"
#include "core/optional_injected.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "platform/logging/log.h"
#include "platform/screen/keyboard_focus.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QStackedLayout>
#include <QWindow>

namespace kelvo {

std::unique_ptr<AnnotationsManagingParts> makeAnnotationsCanvas() { return AnnotationsCanvasFactory::create().parts; }

int canvasToolIndex(std::optional<AnnotationMode> mode) {
  return mode ? annotation_mode::canvasToolIndex(*mode) : AnnotationsManagingParts::noTool;
}

AnnotationViewController::AnnotationViewController(std::unique_ptr<AnnotationsManagingParts> parts,
                                                   Container& container)
    : parts_(std::move(parts)), container_(container), imageView_(new QLabel) {
  checkMainThread("AnnotationViewController::AnnotationViewController");
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  imageView_->setAlignment(Qt::AlignCenter);
  imageView_->setScaledContents(false);
  imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // An explicit hide outlasts the showing of the parent, so the label stays hidden until
  // refreshShape of the window makes it visible.
  imageView_->hide();

  // The image view lies under the canvas: the canvas draws over the pixels.
  auto* layout = new QStackedLayout(this);
  // Set while the layout is still empty: switching to StackAll shows the widgets already laid out,
  // which would undo the hide above.
  layout->setStackingMode(QStackedLayout::StackAll);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(parts_->canvasView());
  layout->addWidget(imageView_);
  parts_->canvasView()->raise();

  connect(parts_->canvasView(), &DrawableCanvasView::contentChanged, this, &AnnotationViewController::contentChanged);

  // Text is written in the font of the settings, 30 high.
  OptionalInjected<SettingsService> settings(service_keys::settingsService, container_);
  TextParams text;
  // Without a settings service the fixed name is used, so the canvas gets text parameters either
  // way.
  text.fontName = settings ? settings->textAnnotationsFontName() : QStringLiteral("HelveticaNeue-Bold");
  text.fontSize = 30.0;
  parts_->settings().textParams().send(text);
  parts_->settings().annotatingActive().send(false);
  QPointer<AnnotationViewController> self(this);
  // The buttons are attached later, through setUndoRedoView. Values arriving before that are
  // dropped here and made up for there, from the subjects' current values.
  cancellables_.push_back(parts_->history().canUndo().sink([self](const bool& can) {
    if (self && self->undoRedoView_) self->undoRedoView_->setUndoEnabled(can);
  }));
  cancellables_.push_back(parts_->history().canRedo().sink([self](const bool& can) {
    if (self && self->undoRedoView_) self->undoRedoView_->setRedoEnabled(can);
  }));
  bool first = true;
  // The lambda is mutable because it flips its own copy of the flag; the local variable stays
  // true.
  cancellables_.push_back(parts_->settings().textViewIsEditing().sink([self, first](const bool& editing) mutable {
    // The subject's current value is not an edit that began or ended.
    if (std::exchange(first, false) || !self) return;
    if (editing) {
      // Letters, digits and spaces now belong to the text, so the keys are dropped before the
      // delegate hears of the edit, and are back before it hears of the end.
      self->unregisterHotKeys();
      if (self->delegate_) self->delegate_->didBeginTextEditing();
    } else {
      self->registerHotKeys();
      if (self->delegate_) self->delegate_->didEndTextEditing();
    }
  }));
}

QRegion AnnotationViewController::paintedRegion() const {
  DrawableCanvasView* canvas = parts_->canvasView();
  if (!canvas) return {};
  // The canvas reports its own coordinates. With the canvas at (10, 5), a stroke at (0, 0) comes
  // out at (10, 5) in this view.
  return canvas->paintedRegion().translated(canvas->pos());
}

QList<qint64> AnnotationViewController::analyticsColorTypes() const {
  QList<ModelColor> colors;
  for (const AnnotationColor& color : annotationColors_) colors << color.color;
  return parts_->analytics().allColorTypes(colors);
}

AnnotationViewController::~AnnotationViewController() {
  // The QPointers held by the sinks turn null only in the base class's destructor, so during this
  // one they still point here. Subscriptions and hot keys therefore go first, before the members
  // their callbacks use.
  cancellables_.clear();
  hotkeys_.reset();
}

// The label is not shown from here. The window answers contentChanged with refreshShape, which
// asks showsImage, so image_ has to be set before the signal goes out. A null image counts as
// having no picture.
void AnnotationViewController::setImage(const QImage& image) {
  checkMainThread("AnnotationViewController::setImage");
  image_ = image;
  // The ratio set on the pixmap decides its size in the label: 400 pixels at a ratio of 2 cover
  // 200 units.
  QPixmap pixmap = QPixmap::fromImage(image);
  // The pixels are the screen's; they fill the view at its own size.
  pixmap.setDevicePixelRatio(devicePixelRatioF());
  imageView_->setPixmap(pixmap);
  emit contentChanged();
}

void AnnotationViewController::sendAnnotationMode() {
  checkMainThread("AnnotationViewController::sendAnnotationMode");
  parts_->settings().tool().send(canvasToolIndex(annotationMode_));
  // Stays true without a tool as long as drawings remain: no mode and one arrow gives true, no
  // mode and an empty canvas gives false.
  parts_->settings().annotatingActive().send(parts_->canvasModel().hasAnnotations() || annotationMode_.has_value());
}

void AnnotationViewController::setUndoRedoView(UndoRedoView* view) {
  undoRedoView_ = view;
  if (!view) return;
  view->setUndoEnabled(parts_->history().canUndo().value());
  view->setRedoEnabled(parts_->history().canRedo().value());
}

AnnotationMenu* AnnotationViewController::annotationMenu() {
  // Being a child of this widget, the menu is deleted with it.
  if (!annotationMenu_) annotationMenu_ = new AnnotationMenu(QString(), container_, this);
  return annotationMenu_;
}

void AnnotationViewController::contextMenuEvent(QContextMenuEvent* event) {
  AnnotationMenu* menu = annotationMenu();
  // The same menu serves each opening, so its mark is brought up to date first.
  menu->setAnnotationMode(annotationMode_);
  // The menu takes the keyboard while it is open: the overlay's keys rest.
  const bool hadHotKeys = hasHotKeys();
  if (hadHotKeys) unregisterHotKeys();
  // popup returns at once, so the keys come back through the signal. The connection is made anew
  // per opening and ends after one use; otherwise old ones would pile up, each with the hadHotKeys
  // of its own opening.
  connect(
      menu, &QMenu::aboutToHide, this,
      [this, hadHotKeys] {
        // Something else may have registered the keys while the menu was open; then they are left
        // as they are.
        if (hadHotKeys && !hasHotKeys()) registerHotKeys();
      },
      Qt::SingleShotConnection);
  menu->popup(event->globalPos());
  event->accept();
}

// The colour keys are made in registerHotKeys, one per position. Keys already registered pick from
// the new list, but its own hot keys count only from the next registration.
void AnnotationViewController::setAnnotationColors(std::vector<AnnotationColor> colors) {
  annotationColors_ = std::move(colors);
  annotationMenu()->setColors(annotationColors_);
  if (delegate_) delegate_->annotationSettingsDidChange(annotationColors_);
}

void AnnotationViewController::selectColor(const AnnotationColor& color) {
  parts_->settings().color().send(color.color);
  annotationMenu()->markColor(color.id);
  if (delegate_) delegate_->didChangeAnnotationColor(color);
}

// The mode is not changed here; the delegate decides. With the arrow current, picking the arrow
// toggles annotating and picking the pen selects the pen. With no current mode, a pick is a
// selection.
void AnnotationViewController::didSelectAnnotationMode(AnnotationMode mode) {
  if (!delegate_) return;
  if (annotationMode_ == mode) delegate_->toggleAnnotationMode();
  else delegate_->selectAnnotationMode(mode);
}

// The first entry with an equal colour wins and takes the full path of selectColor. A colour
// without an entry reaches the canvas alone: neither the menu's mark nor the delegate changes.
void AnnotationViewController::didSelectColor(const ModelColor& color) {
  for (const AnnotationColor& entry : annotationColors_) {
    if (entry.color == color) return selectColor(entry);
  }
  // A colour outside the list still draws.
  parts_->settings().color().send(color);
}

// May be called while keys are in force: the services are looked up and the lists built afresh, so
// changed shortcuts and colours take effect.
void AnnotationViewController::registerHotKeys() {
  checkMainThread("AnnotationViewController::registerHotKeys");
  OptionalInjected<HotKeySettingsService> shortcuts(service_keys::hotkeySettingsService, container_);
  OptionalInjected<InputSettingsService> inputSettings(service_keys::inputSettingsService, container_);
  QPointer<AnnotationViewController> self(this);
  // The delegate is looked up at the press, not at registration, so one set or cleared later is
  // respected. The helpers below capture by reference but run only inside this method; the actions
  // they return hold copies.
  auto withDelegate = [self](std::function<void(AnnotationViewControllerDelegate&)> action) {
    return [self, action = std::move(action)] {
      if (self && self->delegate_) action(*self->delegate_);
    };
  };
  auto selectMode = [&](AnnotationMode mode) {
    return withDelegate([mode](AnnotationViewControllerDelegate& delegate) { delegate.selectAnnotationMode(mode); });
  };
  auto capture = [&](int action, std::optional<QString> track = std::nullopt) {
    return withDelegate([self, action, track](AnnotationViewControllerDelegate& delegate) {
      if (track) delegate.trackCaptureAction(*track);
      delegate.prepareForCapture([self, action] {
        // Looked up again: the session may have dropped the overlay since.
        if (self && self->delegate_) self->delegate_->captureSelection(action);
      });
    });
  };
  struct Entry {
    ShortcutKey key;
    std::function<void()> action;
  };
  // In the order the hot keys are kept.
  const std::vector<Entry> entries{
      {ShortcutKey::annotationTypeHightlight, selectMode(AnnotationMode::highlight)},
      {ShortcutKey::annotationTypeArrow, selectMode(AnnotationMode::arrow)},
      {ShortcutKey::annotationTypeRectangle, selectMode(AnnotationMode::rectangle)},
      {ShortcutKey::annotationTypePen, selectMode(AnnotationMode::pen)},
      {ShortcutKey::annotationTypeText, selectMode(AnnotationMode::text)},
      {ShortcutKey::annotationTypeObfuscate, selectMode(AnnotationMode::credentials)},
      {ShortcutKey::annotationTypeNumber, selectMode(AnnotationMode::number)},
      {ShortcutKey::makeScreencast,
       [self, inputSettings, share = capture(0), record = withDelegate([](AnnotationViewControllerDelegate& delegate) {
          delegate.recordButtonPressedByShortcut();
        })] {
         // Read at the press, so the same shortcut follows a change of the capture type. Without
         // input settings it counts as a screenshot.
         const bool screenshot = !inputSettings || inputSettings->captureModeType() == CaptureModeType::screenshot;
         if (screenshot) share();
         else record();
       }},
      {ShortcutKey::copyToPasteboard, capture(1, QStringLiteral("clipboard"))},
      {ShortcutKey::deleteAnnotation, [self] { if (self) self->parts_->canvasModel().deleteSelected(); }},
      {ShortcutKey::undoAnnotation, [self] { if (self) self->didTapUndo(); }},
      {ShortcutKey::redoAnnotation, [self] { if (self) self->didTapRedo(); }},
      {ShortcutKey::pinWindow, withDelegate([](AnnotationViewControllerDelegate& delegate) { delegate.pinSelection(); })},
      {ShortcutKey::copyText, capture(2)},
  };
  std::vector<LocalKey> system;
  std::vector<LocalKey> local;
  // A plain key stays with the overlay's window: grabbing it would take it
  // from every program on the desktop.
  auto add = [&](const KeyCombo& combo, std::function<void()> action) {
    // No modifier bits means a plain key: KeyCombo(49, 0) below goes to the local list.
    if (combo.carbonModifiers == 0) local.push_back({combo, std::move(action)});
    else system.push_back({combo, std::move(action)});
  };
  // Without the service just Space and the colour keys remain; a shortcut with no combination set
  // is skipped.
  if (shortcuts) {
    for (const Entry& entry : entries) {
      if (std::optional<KeyCombo> combo = shortcuts->shortcut(entry.key)) add(*combo, entry.action);
    }
  }
  // Space is taken while the overlay's keys are in force, and does nothing.
  add(KeyCombo(49, 0), [] {});
  // Added last, so a tool set to the same plain key wins: handleKeyPress stops at the first match.
  for (std::size_t index = 0; index < annotationColors_.size(); ++index) {
    const HotKeyChar key = annotationColors_[index].hotkey;
    add(KeyCombo(hot_key_char::carbonKeyCode(key), 0), [self, index] {
      // The colour at that position when the key is pressed.
      if (self && index < self->annotationColors_.size()) self->selectColor(self->annotationColors_[index]);
    });
  }
  localKeys_ = std::move(local);
  systemKeys_ = std::move(system);
  // The old grabs go only once the new ones are made: a combination held in
  // both stays grabbed all along, so that a press of it meanwhile is not
  // delivered to whichever window has the focus, which ignores it.
  const std::optional<std::vector<std::unique_ptr<HotKey>>> previous = std::exchange(hotkeys_, std::nullopt);
  // Engaged even when nothing is grabbed: hasHotKeys is then true and handleKeyPress works, and
  // the grabs follow once the window becomes key.
  hotkeys_.emplace();
  if (windowIsKey_) grabSystemKeys();
  // unregisterHotKeys does not hide the buttons again; the window controller does that in
  // becomeClickThrough.
  if (undoRedoView_) undoRedoView_->setHidden(false);
  Log::debug(QStringLiteral("Register hot keys"));
}

void AnnotationViewController::unregisterHotKeys() {
  Log::debug(QStringLiteral("Unregister hot keys"));
  // Empties the optional, not just its list, so a later setWindowIsKey(true) grabs nothing.
  hotkeys_.reset();
  localKeys_.clear();
  systemKeys_.clear();
}

void AnnotationViewController::setWindowIsKey(bool key) {
  checkMainThread("AnnotationViewController::setWindowIsKey");
  if (windowIsKey_ == key) return;
  // Remembered even with no keys registered, since the next registerHotKeys decides by it whether
  // to grab.
  windowIsKey_ = key;
  if (!hotkeys_) return;
  if (key) {
    grabSystemKeys();
    return;
  }
  // Releases the grabs but keeps the optional engaged and systemKeys_ filled, so that they can be
  // grabbed again.
  hotkeys_->clear();
  QWindow* focused = QGuiApplication::focusWindow();
  Log::info(QStringLiteral("The overlay's shortcuts rest: the keyboard went to %1")
                .arg(focused ? QString::fromLatin1(focused->metaObject()->className()) + u' ' + focused->objectName()
                             : QStringLiteral("X window %1").arg(keyboard_focus::focusedWindowId())));
}

// Needs an engaged hotkeys_; both callers see to that.
void AnnotationViewController::grabSystemKeys() {
  hotkeys_->clear();
  for (const LocalKey& key : systemKeys_) hotkeys_->push_back(std::make_unique<HotKey>(key.combo, key.action));
  Log::info(QStringLiteral("The overlay's shortcuts are in force"));
}

std::vector<KeyCombo> AnnotationViewController::localKeys() const {
  std::vector<KeyCombo> combos;
  for (const LocalKey& key : localKeys_) combos.push_back(key.combo);
  return combos;
}

bool AnnotationViewController::handleKeyPress(const KeyCombo& combo) {
  checkMainThread("AnnotationViewController::handleKeyPress");
  if (!hotkeys_) return false;
  for (const LocalKey& key : localKeys_) {
    if (key.combo != combo) continue;
    // The action may unregister the keys (a capture ends the session).
    const std::function<void()> action = key.action;
    // The list may have been cleared by the action, so the loop must not go on after it.
    if (action) action();
    return true;
  }
  return false;
}

// Reading clears the flag: after two undos the first call gives true and the next false.
bool AnnotationViewController::undoAnalyticsTapped() { return std::exchange(undoTapped_, false); }
bool AnnotationViewController::redoAnalyticsTapped() { return std::exchange(redoTapped_, false); }

// Button and shortcut both end here, so the flag covers either. It is set even if there was
// nothing to undo.
void AnnotationViewController::didTapUndo() {
  parts_->history().undo();
  undoTapped_ = true;
}

void AnnotationViewController::didTapRedo() {
  parts_->history().redo();
  redoTapped_ = true;
}

}  // namespace kelvo
