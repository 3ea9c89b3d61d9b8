#pragma once

#include <QLineEdit>

namespace kelvo {

// The search field of the capture list. It performs the standard editing
// keys itself, ahead of any shortcut of its window: Ctrl+X cut, Ctrl+C copy,
// Ctrl+V paste, Ctrl+Z undo, Ctrl+A select all and Ctrl+Shift+Z redo (Ctrl
// is the program's command key). A key with any other modifier held as well
// goes the ordinary QLineEdit way.
class EditableSearchField : public QLineEdit {
  Q_OBJECT

 public:
  explicit EditableSearchField(QWidget* parent = nullptr);
  explicit EditableSearchField(const QString& text, QWidget* parent = nullptr);

  const Qt::KeyboardModifiers commandKey{Qt::ControlModifier};
  const Qt::KeyboardModifiers commandShiftKey{Qt::ControlModifier | Qt::ShiftModifier};

  // Runs the editing action bound to the key event, if any; true when one ran.
  bool performKeyEquivalent(const QKeyEvent* event);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum class EditAction { none, cut, copy, paste, undo, redo, selectAll };
  EditAction actionFor(const QKeyEvent* event) const;
};

}  // namespace kelvo
