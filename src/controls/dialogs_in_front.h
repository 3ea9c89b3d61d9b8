#pragma once

#include <QObject>

namespace kelvo {

// Keeps every dialog (an alert, a question, a file chooser) in front of the
// program's windows that stand above the others: those the window manager
// does not stack (the capture overlay and its toolbars, the recording
// windows), which stay above every managed window, dialogs included, until
// they are restacked, and those that stay on top (the pinned editor, the
// popover). A dialog that comes on the screen while any of them is up
// stays on top itself and has the unmanaged ones put below it; when the
// last dialog closes they are in front again. Installed on the application
// object, on the main thread.
class DialogsInFront : public QObject {
 public:
  explicit DialogsInFront(QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void restack();

  // Unmanaged windows were put below a dialog and go in front again when
  // the last dialog closes.
  bool behindDialog_ = false;
};

}  // namespace kelvo
