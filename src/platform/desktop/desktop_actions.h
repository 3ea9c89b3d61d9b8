#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace kelvo {

// What the desktop actions start outside the program. The system form opens
// URLs with the desktop's default application, starts programs from an
// argument list (never through a shell) and asks the file manager over the
// session bus; tests hand in their own.
struct DesktopLauncher {
  std::function<bool(const QUrl&)> openUrl;
  std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
  // The bus name of the file manager that shows items.
  QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");
  // How long the file manager may take to answer before the folders are
  // opened instead.
  int fileManagerTimeoutMs = 3000;

  static DesktopLauncher system();
};

// The desktop's file-level actions on capture files: reveal in the file
// manager, open with the default application, attach to an e-mail, move to
// the Trash and open a web link. Main thread only.
class DesktopActions {
 public:
  enum class OpenOutcome {
    opened,    // handed to the default application
    revealed,  // not a known media file: shown in the file manager instead
    failed,    // no such file, or nothing could be started
  };

  explicit DesktopActions(DesktopLauncher launcher = DesktopLauncher::system());

  // Asks the file manager (org.freedesktop.FileManager1.ShowItems) to show
  // the files selected. When it is not there or answers with an error, the
  // folders holding the files are opened instead, each once. `done` (may be
  // empty) is called once, on the main thread, with whether either worked.
  // Paths that do not exist are left out; with none left, `done` gets false.
  void reveal(const QStringList& paths, std::function<void(bool)> done = {});

  // Opens the file with its default application only when it is a known
  // media file (isKnownMediaFile()); any other existing file is revealed.
  OpenOutcome open(const QString& path);

  // A regular file (after following links) that nobody may execute and
  // whose content, not its name, is PNG, JPEG, GIF or MPEG-4 video.
  static bool isKnownMediaFile(const QString& path);
  // The MIME type read from the file's content; empty when unreadable.
  static QString sniffedMimeType(const QString& path);

  // Starts the desktop's mail composer (`xdg-email --attach ...`) with the
  // regular files attached. False when none of them exists or the composer
  // cannot be started.
  bool email(const QStringList& paths);

  // Moves the file (or link) to the freedesktop Trash. False, with `error`
  // set when given, on failure.
  static bool moveToTrash(const QString& path, QString* error = nullptr);

  // Opens an http or https link in the default browser; any other scheme
  // is refused (false).
  bool openLink(const QUrl& url);

 private:
  void openFolders(const QStringList& paths, const std::function<void(bool)>& done);

  DesktopLauncher launcher_;
};

}  // namespace kelvo
