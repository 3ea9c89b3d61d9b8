/*
 * Passes capture files and web links on to desktop services: the file manager over the session
 * bus, the default applications, the mail composer and the Trash. URLs and programs go through the
 * functions in the launcher, while bus calls and trashing are made directly. open() sorts files by
 * content: known media goes to the default application and other files go to reveal(). reveal()
 * asks the file manager first and falls back to openFolders(), so its result may arrive after it
 * has returned.
 */
#include "platform/desktop/desktop_actions.h"

#include "platform/logging/log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>

namespace kelvo {

namespace {

// Matched against the names sniffedMimeType() returns. Adding a type here makes open() launch such
// files instead of revealing them.
const QSet<QString>& knownMediaTypes() {
  static const QSet<QString> types{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                   QStringLiteral("image/gif"), QStringLiteral("video/mp4")};
  return types;
}

// The absolute paths of the given ones that name something on disk.
QStringList existingPaths(const QStringList& paths) {
  QStringList result;
  for (const QString& path : paths) {
    if (path.isEmpty()) continue;
    const QFileInfo info(path);
    // exists() follows links, so a dangling link counts as missing; the isSymLink() test keeps it
    // in the list.
    if (!info.exists() && !info.isSymLink()) continue;
    // Cleaning makes different spellings compare equal: /a/x.png and /a/./x.png give one entry.
    // Links are not resolved, so a link and its target stay two entries.
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    if (!result.contains(absolute)) result.append(absolute);
  }
  return result;
}

}  // namespace

DesktopLauncher DesktopLauncher::system() {
  DesktopLauncher launcher;
  launcher.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  launcher.startDetached = [](const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
  };
  return launcher;
}

DesktopActions::DesktopActions(DesktopLauncher launcher) : launcher_(std::move(launcher)) {}

void DesktopActions::reveal(const QStringList& paths, std::function<void(bool)> done) {
  const QStringList files = existingPaths(paths);
  if (files.isEmpty()) {
    Log::error(QStringLiteral("Can't show items in the file manager: no such files"));
    if (done) done(false);
    return;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    // Without a bus the fallback runs at once, so `done` is called before reveal() returns.
    openFolders(files, done);
    return;
  }
  QStringList uris;
  for (const QString& file : files) uris.append(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
  QDBusMessage call = QDBusMessage::createMethodCall(launcher_.fileManagerService,
                                                     QStringLiteral("/org/freedesktop/FileManager1"),
                                                     QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("ShowItems"));
  // ShowItems takes the URI list and a startup id; the id is left empty but has to be passed for
  // the signature to match.
  call << uris << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, launcher_.fileManagerTimeoutMs));
  // The launcher is copied: the answer may come after these actions are gone.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [launcher = launcher_, files, done](QDBusPendingCallWatcher* finished) {
                     // The watcher has no parent, so it is released here, once the answer, an
                     // error or the timeout has come in.
                     finished->deleteLater();
                     const QDBusPendingReply<> reply = *finished;
                     if (!reply.isError()) {
                       if (done) done(true);
                       return;
                     }
                     Log::info(QStringLiteral("The file manager can't show items (%1); opening their folders")
                                   .arg(reply.error().name()));
                     DesktopActions(launcher).openFolders(files, done);
                   });
}

void DesktopActions::openFolders(const QStringList& paths, const std::function<void(bool)>& done) {
  QStringList folders;
  for (const QString& path : paths) {
    // absolutePath() is the folder holding the item: /a/1.png, /a/2.png and /b/3.png open /a and
    // /b.
    const QString folder = QFileInfo(path).absolutePath();
    if (!folders.contains(folder)) folders.append(folder);
  }
  bool opened = false;
  for (const QString& folder : folders) {
    if (launcher_.openUrl && launcher_.openUrl(QUrl::fromLocalFile(folder))) {
      // One opened folder is enough for `done` to get true; the others that fail are only logged.
      opened = true;
    } else {
      Log::error(QStringLiteral("Can't open the folder %1").arg(folder));
    }
  }
  if (done) done(opened);
}

QString DesktopActions::sniffedMimeType(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Passing the device without a file name makes Qt judge by content alone. Unrecognised data
  // yields a generic type, not an empty string.
  return QMimeDatabase().mimeTypeForData(&file).name();
}

bool DesktopActions::isKnownMediaFile(const QString& path) {
  const QFileInfo info(path);
  // Resolves links, so the checks below look at the target; the result is empty for a missing file
  // or a dangling link.
  const QString target = info.canonicalFilePath();
  if (target.isEmpty()) return false;
  const QFileInfo resolved(target);
  if (!resolved.isFile()) return false;
  constexpr auto anyExecute = QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup |
                              QFileDevice::ExeOther;
  // A single execute bit is enough to refuse: a real PNG with mode 0755 is revealed, not opened.
  if (resolved.permissions() & anyExecute) return false;
  return knownMediaTypes().contains(sniffedMimeType(target));
}

DesktopActions::OpenOutcome DesktopActions::open(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) {
    Log::error(QStringLiteral("Can't open %1: no such file").arg(path));
    return OpenOutcome::failed;
  }
  if (!isKnownMediaFile(path)) {
    // No callback is passed, so `revealed` means the request was made; a later failure shows up
    // only in the log.
    reveal({path});
    return OpenOutcome::revealed;
  }
  // Opens the resolved path, the one isKnownMediaFile() examined, rather than the link.
  if (launcher_.openUrl && launcher_.openUrl(QUrl::fromLocalFile(info.canonicalFilePath()))) {
    return OpenOutcome::opened;
  }
  Log::error(QStringLiteral("Can't open %1 with its default application").arg(path));
  return OpenOutcome::failed;
}

bool DesktopActions::email(const QStringList& paths) {
  QStringList arguments;
  for (const QString& path : existingPaths(paths)) {
    if (!QFileInfo(path).isFile()) continue;
    // existingPaths() made the path absolute, so it starts with a slash and can't be read as an
    // option.
    arguments << QStringLiteral("--attach") << path;
  }
  if (arguments.isEmpty()) {
    Log::error(QStringLiteral("Can't attach to an e-mail: no such files"));
    return false;
  }
  if (launcher_.startDetached && launcher_.startDetached(QStringLiteral("xdg-email"), arguments)) return true;
  Log::error(QStringLiteral("Can't start the mail composer (xdg-email)"));
  return false;
}

bool DesktopActions::moveToTrash(const QString& path, QString* error) {
  const QFileInfo info(path);
  // A dangling link can still be trashed, hence the second test.
  if (!info.exists() && !info.isSymLink()) {
    if (error) *error = QStringLiteral("No such file");
    return false;
  }
  QFile file(path);
  if (file.moveToTrash()) return true;
  if (error) *error = file.errorString();
  return false;
}

bool DesktopActions::openLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  // The host test catches web schemes without a server, such as https:/page.
  if (!url.isValid() || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) ||
      url.host().isEmpty()) {
    Log::error(QStringLiteral("Refused to open a link that is not a web address"));
    return false;
  }
  return launcher_.openUrl && launcher_.openUrl(url);
}

}  // namespace kelvo
