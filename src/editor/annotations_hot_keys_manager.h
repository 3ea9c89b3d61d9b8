#pragma once

#include "core/annotation_mode.h"
#include "core/hot_key_char.h"
#include "core/key_combo.h"
#include "core/shortcut_key.h"
#include "platform/reactive/cancellable.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kelvo {

class HotKeySettingsService;

// A key with the modifier keys held with it. The modifiers are the whole set
// (command, option, control, shift): Command-Shift-Z is not Shift-Z. Lock
// keys and the keypad are no modifiers of a combination.
struct HotKeyCombination {
  HotKeyChar virtualCode = HotKeyChar::a;
  // A character; nothing in the program sets one, and it takes no part in
  // comparisons.
  std::optional<QString> keyChar;
  EventModifierFlags modifiers;

  friend bool operator==(const HotKeyCombination& a, const HotKeyCombination& b) {
    return a.virtualCode == b.virtualCode && a.modifiers == b.modifiers;
  }
  // "Virtual code: <key>. Keychar: <char>. Modifiers: <glyphs>".
  QString description() const;
};

// A combination with what it does.
struct HotKeyEvent {
  HotKeyCombination combination;
  std::function<void()> action;
};

// The editor's local shortcuts: at most one action per combination.
class HotKeyEventsManager {
 public:
  const std::vector<HotKeyEvent>& hotKeyEvents() const { return hotKeyEvents_; }
  // Puts the event in, in place of an equal one already there.
  void insert(HotKeyEvent event);
  void clear() { hotKeyEvents_.clear(); }
  bool contains(const HotKeyCombination& combination) const;
  // Runs the action stored for the event's combination (the given action is
  // not used); logs "Unknown hotKey = ..." at debug level without one.
  void handle(const HotKeyEvent& event) const;

 private:
  std::vector<HotKeyEvent> hotKeyEvents_;
};

// What the editor shortcuts do, in the editor's view controller.
class AnnotationsHotKeysManagerDelegate {
 public:
  virtual ~AnnotationsHotKeysManagerDelegate() = default;
  virtual int annotationColorsCount() const = 0;
  // Index 0 is the first colour.
  virtual void selectColorAtIndex(int index) = 0;
  virtual void selectToolFromShortcut(AnnotationMode mode) = 0;
  virtual void undoFromShortcut() = 0;
  virtual void redoFromShortcut() = 0;
  virtual void deleteSelectedAnnotation() = 0;
  virtual void copyImageFromShortcut() = 0;
  virtual void closeWithoutSaving() = 0;
  virtual void closeFromShortcut(bool upload) = 0;
  virtual void copyTextFromShortcut() = 0;
  virtual void toggleEmailsRedaction() = 0;
  // The context menu again, with the new key equivalents.
  virtual void setupAnnotationMenu() = 0;
};

// The shortcuts of one editor window: the digits pick colours, the stored
// shortcuts pick tools, undo, redo, delete, copy, close (three ways), copy
// text and toggle redaction. Refilled when the user changes a shortcut
// ("hotKeysSettingsWereUpdated"). Main thread.
class AnnotationsHotKeysManager {
 public:
  explicit AnnotationsHotKeysManager(std::shared_ptr<HotKeySettingsService> hotkeysSettings);
  ~AnnotationsHotKeysManager();

  // Weak; the editor's view controller.
  AnnotationsHotKeysManagerDelegate* delegate = nullptr;

  HotKeyEventsManager& hotKeysManager() { return hotKeysManager_; }
  // Fills the shortcuts (only with a delegate) and follows later changes.
  void registerHotKeys();
  void hotKeysSettingsWereUpdated();
  // A key press in the stored encoding (Carbon key code and modifier mask,
  // lock keys already left out): runs the matching shortcut. True when one
  // matched.
  bool handleKeyPress(quint32 carbonKeyCode, quint32 carbonModifiers);

 private:
  void add(ShortcutKey key, std::function<void(AnnotationsHotKeysManagerDelegate&)> action);
  void observeSettings();

  std::shared_ptr<HotKeySettingsService> hotkeysSettings_;
  HotKeyEventsManager hotKeysManager_;
  std::optional<Cancellable> observation_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kelvo
