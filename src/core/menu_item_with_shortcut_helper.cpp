/*
 * Builds menu actions that display the stored key combination of a function. makeMenuItem() looks
 * the combination up in the hot-key settings and hands it to keySequence(), which turns the Carbon
 * key code into a keyboard key, that key into Qt's key, and then adds the modifiers. nativeText()
 * takes the same path, but ends in text and has a fallback where keySequence() gives nothing.
 */
#include "core/menu_item_with_shortcut_helper.h"

#include "core/hot_key_settings_service.h"
#include "core/service_keys.h"

#include <QAction>

namespace kelvo {
namespace {

// The Qt key of a keyboard key; none for the modifier keys themselves.
std::optional<QKeyCombination> qtKey(HotKeyChar key) {
  using K = HotKeyChar;
  // Qt gives a keypad digit the same key value as the digit in the main row; the keypad modifier
  // is what tells them apart.
  const auto keypad = [](Qt::Key qt) { return QKeyCombination(Qt::KeypadModifier, qt); };
  // The range tests here and below depend on the numeric order of HotKeyChar: a key placed between
  // a and grave is translated by its name unless it has its own case.
  if (key >= K::a && key <= K::grave) {
    // The name of these keys is the character they type, or a word for it.
    switch (key) {
      case K::rightBracket: return Qt::Key_BracketRight;
      case K::leftBracket: return Qt::Key_BracketLeft;
      case K::quote: return Qt::Key_Apostrophe;
      case K::semicolon: return Qt::Key_Semicolon;
      case K::backslash: return Qt::Key_Backslash;
      case K::grave: return Qt::Key_QuoteLeft;
      default: {
        // Qt's keys of printable ASCII characters are their upper-case codes.
        const QChar character = rawValue(key).at(0).toUpper();
        // Just the first character of the name counts, so a key named by a word needs a case
        // above. For a name "a" the result is 'A', code 65, which is Qt::Key_A.
        return static_cast<Qt::Key>(character.unicode());
      }
    }
  }
  if (key >= K::keypad0 && key <= K::keypad9) {
    // Needs the ten keypad digits to be consecutive in HotKeyChar: keypad7 lies 7 after keypad0
    // and gives Qt::Key_0 + 7, Qt::Key_7.
    return keypad(static_cast<Qt::Key>(Qt::Key_0 + (static_cast<int>(key) - static_cast<int>(K::keypad0))));
  }
  switch (key) {
    case K::keypadDecimal: return keypad(Qt::Key_Period);
    case K::keypadMultiply: return keypad(Qt::Key_Asterisk);
    case K::keypadPlus: return keypad(Qt::Key_Plus);
    case K::keypadClear: return keypad(Qt::Key_Clear);
    case K::keypadDivide: return keypad(Qt::Key_Slash);
    case K::keypadEnter: return keypad(Qt::Key_Enter);
    case K::keypadMinus: return keypad(Qt::Key_Minus);
    case K::keypadEquals: return keypad(Qt::Key_Equal);
    case K::return_: return Qt::Key_Return;
    case K::tab: return Qt::Key_Tab;
    case K::space: return Qt::Key_Space;
    // This key erases backwards, which Qt calls Backspace; Qt's Delete belongs to forwardDelete
    // below.
    case K::delete_: return Qt::Key_Backspace;
    case K::escape: return Qt::Key_Escape;
    case K::volumeUp: return Qt::Key_VolumeUp;
    case K::volumeDown: return Qt::Key_VolumeDown;
    case K::mute: return Qt::Key_VolumeMute;
    case K::help: return Qt::Key_Help;
    case K::home: return Qt::Key_Home;
    case K::pageUp: return Qt::Key_PageUp;
    case K::forwardDelete: return Qt::Key_Delete;
    case K::end: return Qt::Key_End;
    case K::pageDown: return Qt::Key_PageDown;
    case K::leftArrow: return Qt::Key_Left;
    case K::rightArrow: return Qt::Key_Right;
    case K::downArrow: return Qt::Key_Down;
    case K::upArrow: return Qt::Key_Up;
    case K::f1: return Qt::Key_F1;
    case K::f2: return Qt::Key_F2;
    case K::f3: return Qt::Key_F3;
    case K::f4: return Qt::Key_F4;
    case K::f5: return Qt::Key_F5;
    case K::f6: return Qt::Key_F6;
    case K::f7: return Qt::Key_F7;
    case K::f8: return Qt::Key_F8;
    case K::f9: return Qt::Key_F9;
    case K::f10: return Qt::Key_F10;
    case K::f11: return Qt::Key_F11;
    case K::f12: return Qt::Key_F12;
    case K::f13: return Qt::Key_F13;
    case K::f14: return Qt::Key_F14;
    case K::f15: return Qt::Key_F15;
    case K::f16: return Qt::Key_F16;
    case K::f17: return Qt::Key_F17;
    case K::f18: return Qt::Key_F18;
    case K::f19: return Qt::Key_F19;
    case K::f20: return Qt::Key_F20;
    default: return std::nullopt;  // command, shift, caps lock, option, control, function
  }
}

}  // namespace

MenuItemWithShortcutHelper::MenuItemWithShortcutHelper(Container& container)
    : hotKeySettingsService_(service_keys::hotkeySettingsService, container) {}

MenuItemWithShortcutHelper::~MenuItemWithShortcutHelper() = default;

QKeySequence MenuItemWithShortcutHelper::keySequence(const std::optional<KeyCombo>& combo) {
  if (!combo) return {};
  const std::optional<HotKeyChar> key = combo->key();
  // Two cases part here: a code without a key becomes "?", while a known key that qtKey() can't
  // translate leaves the optional empty and so ends in an empty sequence.
  const std::optional<QKeyCombination> qt = key ? qtKey(*key) : QKeyCombination(Qt::Key_Question);
  if (!qt) return {};
  // The key's own modifiers are merged in so that a keypad key keeps its keypad mark. Code 18 with
  // mask 768 (256 + 512, command and shift) becomes Ctrl+Shift+1.
  return QKeySequence(QKeyCombination(qt->keyboardModifiers() | keyboardModifiers(combo->modifiers()), qt->key()));
}

QString MenuItemWithShortcutHelper::nativeText(const KeyCombo& combo) {
  QKeySequence sequence = keySequence(combo);
  // As a combination is present here, an empty sequence means its key is a modifier key; the text
  // is then built from the modifiers and "?".
  if (sequence.isEmpty()) sequence = QKeySequence(QKeyCombination(keyboardModifiers(combo.modifiers()), Qt::Key_Question));
  return sequence.toString(QKeySequence::NativeText);
}

QAction* MenuItemWithShortcutHelper::makeMenuItem(const QString& title, QObject* target, std::function<void()> action,
                                                  ShortcutKey shortcut) const {
  auto* item = new QAction(title, target);
  // Qt drops the connection when its context object is destroyed, so the action can't run after
  // `target` is gone. Without a target the item is its own context, and having no parent it
  // belongs to the caller.
  if (action) QObject::connect(item, &QAction::triggered, target ? target : item, std::move(action));
  // Shown in the menu; the global hot key does the work outside it.
  item->setShortcut(keySequence(hotKeySettingsService_->shortcut(shortcut)));
  // With Qt's default window context the key press would trigger the item whenever its window is
  // active; this context limits that to a focused widget holding the item.
  item->setShortcutContext(Qt::WidgetShortcut);
  return item;
}

}  // namespace kelvo
