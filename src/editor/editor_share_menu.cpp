/*
 * Builds the editor's share menu and writes the rendered image to a file for the entries that hand
 * it to the desktop. Each entry's action is wrapped so that a click only queues it on the main
 * queue, where a liveness token is checked before the delegate is called. The desktop entries
 * share one path: tell the delegate, write the PNG, then open, reveal or e-mail it, with failures
 * to write, open or e-mail reported back through the delegate.
 */
#include "editor/editor_share_menu.h"

#include "core/hot_key_settings_service.h"
#include "core/shortcut_key.h"
#include "editor/image_editor_drag_manager.h"
#include "platform/desktop/desktop_actions.h"
#include "platform/dispatch/main_queue.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>
#include <QTemporaryDir>

namespace kelvo {

QString EditorShareMenu::writeSharedFile(const QByteArray& png, QString* error) {
  const std::optional<QString> folder = ImageEditorDragManager::dragFolder();
  if (!folder) {
    if (error) *error = QStringLiteral("No folder for the shared image");
    return {};
  }
  // Qt replaces the X's with a unique suffix, so two shares within the same second can have the
  // same file name without colliding.
  QTemporaryDir each(QDir(*folder).filePath(QStringLiteral("XXXXXX")));
  if (!each.isValid()) {
    if (error) *error = each.errorString();
    return {};
  }
  // Otherwise the folder would be deleted when this function returns, before another program could
  // read the file.
  each.setAutoRemove(false);
  // Dots separate the time because colons are not allowed in file names on every platform;
  // 15:04:05 becomes "3.04.05 PM".
  const QString name = QStringLiteral("Screen Shot %1.png")
                           .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd 'at' h.mm.ss AP")));
  const QString path = QDir(each.path()).filePath(name);
  QSaveFile file(path);
  // The steps run in this order and stop at the first failure. A short write counts as one, and
  // the file appears under its final name only after commit succeeds.
  if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return {};
  }
  return path;
}

QMenu* EditorShareMenu::makeMenu(const QByteArray& png, EditorShareMenuDelegate* delegate, std::weak_ptr<void> alive,
                                 const HotKeySettingsService* shortcuts, QWidget* parent) {
  // The parent owns the menu; without one the caller has to delete it.
  auto* menu = new QMenu(parent);
  // Deferred, and only while the editor lives.
  const auto later = [delegate, alive](std::function<void(EditorShareMenuDelegate&)> action) {
    return [delegate, alive, action] {
      MainQueue::async([delegate, alive, action] {
        if (alive.lock()) action(*delegate);
      });
    };
  };
  // With no shortcut service the plain title is used.
  const auto titled = [shortcuts](ShortcutKey key, const QString& title) {
    return shortcuts ? shortcuts->titleWithShortcut(key, title) : title;
  };
  // The link entry does what the close-and-upload key does; its hint names
  // that key ("Enter" for Return).
  QString linkTitle = qtTrId("imageeditor_vc_createLink");
  // With no service or no key set for the action, the title stays without a hint.
  if (shortcuts) {
    if (std::optional<QString> key = shortcuts->shortcutWords(ShortcutKey::closeImageEditorWindowAndSave)) {
      QString hint = *key;
      if (hint == QStringLiteral("Return")) hint = QStringLiteral("Enter");
      linkTitle += QStringLiteral(" (%1)").arg(hint);
    }
  }
  // The menu is the connection's context, so the connection ends with it. An action already queued
  // holds its own copies and does not need the menu.
  QObject::connect(menu->addAction(linkTitle), &QAction::triggered, menu,
                   later([](EditorShareMenuDelegate& editor) { editor.shareCreateLink(); }));
  QObject::connect(menu->addAction(titled(ShortcutKey::copyToPasteboard, qtTrId("sharing_service_copyClipboard"))),
                   &QAction::triggered, menu, later([](EditorShareMenuDelegate& editor) { editor.shareCopyImage(); }));
  QObject::connect(menu->addAction(titled(ShortcutKey::copyText, qtTrId("sharing_service_copyText"))), &QAction::triggered,
                   menu, later([](EditorShareMenuDelegate& editor) { editor.shareCopyText(); }));
  menu->addSeparator();

  // The desktop's services, on the image written as a file.
  enum class Service { open, reveal, email };
  const auto system = [later, png](Service service) {
    // The file is written when an entry is picked, not when the menu is built, so a menu closed
    // without a choice leaves nothing on disk. The PNG is captured by value because makeMenu has
    // returned by then.
    return later([png, service](EditorShareMenuDelegate& editor) {
      editor.didChooseSystemService();
      QString error;
      const QString path = writeSharedFile(png, &error);
      if (path.isEmpty()) {
        editor.presentShareError(qtTrId("ime_dm_error_cantSaveDraggedImage_format").arg(error));
        return;
      }
      DesktopActions actions;
      switch (service) {
        case Service::open:
          // Only an outright failure is shown to the user; other outcomes pass silently.
          if (actions.open(path) == DesktopActions::OpenOutcome::failed) {
            editor.presentShareError(qtTrId("imageeditor_share_error_cantOpen"));
          }
          break;
        case Service::reveal:
          actions.reveal({path});
          break;
        case Service::email:
          if (!actions.email({path})) editor.presentShareError(qtTrId("imageeditor_share_error_cantOpen"));
          break;
      }
    });
  };
  QObject::connect(menu->addAction(qtTrId("sharing_service_openWithDefault")), &QAction::triggered, menu,
                   system(Service::open));
  QObject::connect(menu->addAction(qtTrId("sharing_service_showInFolder")), &QAction::triggered, menu,
                   system(Service::reveal));
  QObject::connect(menu->addAction(qtTrId("imageeditor_share_email")), &QAction::triggered, menu, system(Service::email));
  return menu;
}

}  // namespace kelvo
