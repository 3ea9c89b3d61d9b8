/*
 * Runs the clipboard, undo and select-all keys of a line edit directly. actionFor() is the one
 * table from key event to action, and both stages of Qt's key delivery consult it: event() claims
 * the key while shortcuts are being matched, then keyPressEvent() has performKeyEquivalent() carry
 * it out. Other keys go on to QLineEdit.
 */
#include "controls/editable_search_field.h"

#include <QKeyEvent>

#include "controls/main_thread_check.h"

namespace kelvo {

EditableSearchField::EditableSearchField(QWidget* parent)
    : EditableSearchField(QString(), parent) {}

EditableSearchField::EditableSearchField(const QString& text, QWidget* parent)
    : QLineEdit(text, parent) {
  checkMainThread("EditableSearchField");
  setClearButtonEnabled(true);
}

EditableSearchField::EditAction EditableSearchField::actionFor(const QKeyEvent* event) const {
  // The keypad flag says where the key is, not which modifiers are held.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  // The whole modifier set is compared, not just one bit, so Ctrl+Alt+C matches neither
  // combination and yields none.
  if (modifiers == commandKey) {
    switch (event->key()) {
      case Qt::Key_X:
        return EditAction::cut;
      case Qt::Key_C:
        return EditAction::copy;
      case Qt::Key_V:
        return EditAction::paste;
      case Qt::Key_Z:
        return EditAction::undo;
      case Qt::Key_A:
        return EditAction::selectAll;
      default:
        return EditAction::none;
    }
  }
  if (modifiers == commandShiftKey && event->key() == Qt::Key_Z) return EditAction::redo;
  return EditAction::none;
}

// True means the key was one of ours, even if the action changed nothing, such as a copy without a
// selection; keyPressEvent() then accepts it and QLineEdit does not see it.
bool EditableSearchField::performKeyEquivalent(const QKeyEvent* event) {
  checkMainThread("EditableSearchField::performKeyEquivalent");
  if (event->type() != QEvent::KeyPress) return false;
  switch (actionFor(event)) {
    case EditAction::none:
      return false;
    case EditAction::cut:
      cut();
      break;
    case EditAction::copy:
      copy();
      break;
    case EditAction::paste:
      paste();
      break;
    case EditAction::undo:
      undo();
      break;
    case EditAction::redo:
      redo();
      break;
    case EditAction::selectAll:
      selectAll();
      break;
  }
  return true;
}

bool EditableSearchField::event(QEvent* event) {
  // Claim the editing keys before the window's shortcuts see them.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepting the override makes Qt deliver the key as an ordinary KeyPress instead of firing a
    // shortcut. The action must not run here, or it would run again on that KeyPress.
    if (actionFor(key) != EditAction::none) {
      key->accept();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void EditableSearchField::keyPressEvent(QKeyEvent* event) {
  if (performKeyEquivalent(event)) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace kelvo
