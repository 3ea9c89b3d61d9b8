#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QWidget;

namespace kelvo {

class HotKeySettingsService;

// What the editor's share menu does.
class EditorShareMenuDelegate {
 public:
  virtual ~EditorShareMenuDelegate() = default;
  // The program's own entries.
  virtual void shareCreateLink() = 0;
  virtual void shareCopyImage() = 0;
  virtual void shareCopyText() = 0;
  // A desktop service was chosen: the floating editors step back.
  virtual void didChooseSystemService() = 0;
  virtual void presentShareError(const QString& text) = 0;
};

// The editor's share menu, built anew for each showing: Copy Link (the
// close-and-upload key as its hint), Copy to Clipboard and Copy Text with
// their shortcuts, then the desktop's services for the edited image written
// as a PNG: open with the default application, show in the folder, e-mail.
// Every entry runs on the next turn of the main loop, and not at all once
// the editor is gone. Main thread.
class EditorShareMenu final {
 public:
  // `png`: the rendered image. `delegate` is held weakly through `alive`.
  static QMenu* makeMenu(const QByteArray& png, EditorShareMenuDelegate* delegate, std::weak_ptr<void> alive,
                         const HotKeySettingsService* shortcuts, QWidget* parent = nullptr);
  // The rendered image as a file for the desktop's services: a "Screen Shot"
  // PNG in the program's private temporary folder. Empty on failure.
  static QString writeSharedFile(const QByteArray& png, QString* error);
};

}  // namespace kelvo
