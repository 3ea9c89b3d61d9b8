/*
 * Builds clipboard contents for files, links and text and hands them over on the main thread. The
 * file calls first pass each URL through existingFile(), which drops missing files and makes paths
 * absolute, then build the MIME data and record the copy. Every write ends in writeClipboard(),
 * which settles who owns the data and reports whether the clipboard kept it.
 */
#include "core/pasteboard_helper.h"

#include "core/analytics_service.h"
#include "core/service_keys.h"
#include "platform/dispatch/main_queue.h"
#include "platform/files/native_path.h"
#include "platform/files/regular_file.h"
#include "platform/logging/log.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>

#include <sys/stat.h>

#include <optional>

namespace kelvo {
namespace {

const QString gnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
const QString pngType = QStringLiteral("image/png");

// The PNG form of an image file: its own bytes when it is a PNG already.
QByteArray pngData(const QUrl& fileURL) {
  QFile file;
  if (RegularFile::openForReading(NativePath::fromURL(fileURL), file)) return {};
  QImageReader reader(&file);
  const QByteArray format = reader.format();
  if (format == "png") {
    // The format check may have read from the file, so go back to get the bytes from the start.
    file.seek(0);
    return file.readAll();
  }
  // Other formats give no bytes, and fileMimeData() then offers the file without image data.
  if (format != "jpeg" && format != "jpg") return {};
  // Turns the pixels by the orientation stored in the JPEG, which the PNG written below would
  // otherwise lose.
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The absolute file URL of an existing local file, by its name's own bytes.
std::optional<QUrl> existingFile(const QUrl& fileURL) {
  const QByteArray path = NativePath::fromURL(fileURL);
  struct stat info {};
  // stat() follows links, so a dangling link counts as missing, while a directory passes.
  if (path.isEmpty() || ::stat(path.constData(), &info) != 0) return std::nullopt;
  if (path.startsWith('/')) return NativePath::fileURL(path);
  // With /home/u as the current directory, "a.png" becomes /home/u/a.png.
  return NativePath::fileURL(QFile::encodeName(QDir::currentPath()) + '/' + path);
}

// Hands `data` to the clipboard on the main thread; the clipboard owns it.
bool writeClipboard(QMimeData* data) {
  bool written = false;
  // Kept apart from `written`: once setMimeData() has run, the clipboard owns the data even if the
  // copy is then found refused, so only data never handed over is deleted here.
  bool taken = false;
  // The captured references stay valid because sync() returns only after the block has run.
  MainQueue::sync([data, &written, &taken] {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data, QClipboard::Clipboard);
    taken = true;
    // X11 refuses when another program took the clipboard later than the
    // last event this program has seen. Asking for the contents asks the
    // server who owns the clipboard: our own data comes back only when we do.
    written = QGuiApplication::platformName() != QLatin1String("xcb") ||
              clipboard->mimeData(QClipboard::Clipboard) == data;
    if (!written) Log::error(QStringLiteral("The clipboard did not take the copy"));
  });
  if (!taken) {
    Log::error(QStringLiteral("Can't write to the clipboard without a display"));
    delete data;
  }
  return written;
}

}  // namespace

PasteboardHelper::PasteboardHelper(Container& container)
    : analyticsService_(service_keys::analyticsService, container) {}

PasteboardHelper::~PasteboardHelper() = default;

QMimeData* PasteboardHelper::fileMimeData(const QUrl& fileURL) {
  auto* data = new QMimeData;
  data->setUrls({fileURL});
  data->setData(gnomeCopiedFiles, "copy\n" + fileURL.toEncoded());
  if (const QByteArray png = pngData(fileURL); !png.isEmpty()) data->setData(pngType, png);
  return data;
}

bool PasteboardHelper::copyFile(const QUrl& fileUrl) {
  bool copied = false;
  const std::optional<QUrl> file = existingFile(fileUrl);
  if (!file) {
    Log::error(QStringLiteral("Can't copy %1 to the clipboard: there is no such file")
                   .arg(fileUrl.toString(QUrl::PreferLocalFile)));
  } else {
    copied = writeClipboard(fileMimeData(*file));
  }
  analyticsService_->track(ActionType::copyScreenshot);
  return copied;
}

QMimeData* PasteboardHelper::filesMimeData(const QList<QUrl>& fileURLs) {
  if (fileURLs.size() == 1) return fileMimeData(fileURLs.first());
  auto* data = new QMimeData;
  // Two files give "copy", then one encoded URL on each following line, with no newline at the
  // end.
  QByteArray copied = "copy";
  for (const QUrl& url : fileURLs) copied += '\n' + url.toEncoded();
  data->setUrls(fileURLs);
  data->setData(gnomeCopiedFiles, copied);
  return data;
}

bool PasteboardHelper::copyFiles(const QList<QUrl>& fileUrls) {
  QList<QUrl> paths;
  for (const QUrl& url : fileUrls) {
    // Missing files are skipped, not fatal: of three with one missing, the other two are copied in
    // their order.
    if (const auto file = existingFile(url)) paths.append(*file);
  }
  bool copied = false;
  if (paths.isEmpty()) {
    Log::error(QStringLiteral("Can't copy files to the clipboard: there are no such files"));
  } else {
    copied = writeClipboard(filesMimeData(paths));
  }
  analyticsService_->track(ActionType::copyScreenshot);
  return copied;
}

bool PasteboardHelper::copyURLs(const QList<QUrl>& urls) {
  if (urls.isEmpty()) return false;
  QStringList lines;
  // Full encoding leaves no raw line break inside a link, so each line of the text is one link.
  for (const QUrl& url : urls) lines << url.toString(QUrl::FullyEncoded);
  auto* data = new QMimeData;
  data->setText(lines.join(QLatin1Char('\n')));
  return writeClipboard(data);
}

// Unlike copyURLs(), empty input is not turned away: it still replaces the clipboard's contents.
bool PasteboardHelper::copyText(const QString& text) {
  auto* data = new QMimeData;
  data->setText(text);
  return writeClipboard(data);
}

}  // namespace kelvo
