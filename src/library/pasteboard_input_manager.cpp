/*
 * Brings the clipboard's contents into the capture store. A paste asks the items source for
 * entries, copies files and encodes images as PNG, and hands each stored capture to the share
 * service when a user is signed in. A single-shot timer then closes the gate for a while, so
 * pasting relies on a running Qt event loop to open it again.
 */
#include "library/pasteboard_input_manager.h"

#include "core/file_storage.h"
#include "core/service_keys.h"
#include "core/share_service.h"
#include "core/user_account_store_service.h"
#include "core/screen_capture_store_service.h"
#include "platform/logging/log.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

namespace kelvo {

namespace {

constexpr int kLimitMilliseconds = 1000;

// Tries Qt's own conversion first, then the image formats in the order the clipboard lists them;
// the first that decodes wins. A null image means that none did.
QImage decodeImage(const QMimeData& data) {
  if (data.hasImage()) {
    const QImage image = qvariant_cast<QImage>(data.imageData());
    if (!image.isNull()) return image;
  }
  // Formats Qt does not turn into an image by itself (image/tiff from some
  // programs): decode the bytes with the image plugins.
  for (const QString& format : data.formats()) {
    if (!format.startsWith(QLatin1String("image/"))) continue;
    const QImage image = QImage::fromData(data.data(format));
    if (!image.isNull()) return image;
  }
  return {};
}

}  // namespace

// An empty `itemsSource` falls back to the system clipboard.
PasteboardInputManager::PasteboardInputManager(Container& container, ItemsSource itemsSource)
    : store_(service_keys::screenCaptureStoreService, container),
      userStore_(service_keys::userAccountStoreService, container),
      shareService_(service_keys::shareService, container),
      itemsSource_(itemsSource ? std::move(itemsSource) : ItemsSource(&PasteboardInputManager::systemClipboardItems)) {}

// Defined here, where QTimer is a complete type: the header only declares it, and the `unique_ptr`
// needs the full type to delete it.
PasteboardInputManager::~PasteboardInputManager() = default;

QList<PasteboardItem> PasteboardInputManager::items(const QMimeData& data) {
  QList<PasteboardItem> result;
  if (data.hasUrls()) {
    for (const QUrl& url : data.urls()) {
      if (url.isLocalFile()) {
        result.push_back({url, {}});
      } else {
        Log::debug(QStringLiteral("Pasted URL \"%1\" is not a local file").arg(url.toString()));
      }
    }
    // URLs settle the matter even when none is local: a web link copied together with its picture
    // gives an empty list, and the picture is not looked at.
    return result;
  }
  const QImage image = decodeImage(data);
  if (!image.isNull()) result.push_back({std::nullopt, image});
  return result;
}

// No data at all gives none, which differs from an empty list: `paste()` starts its pause after an
// empty list but not after none.
std::optional<QList<PasteboardItem>> PasteboardInputManager::systemClipboardItems() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
  if (!data) return std::nullopt;
  return items(*data);
}

void PasteboardInputManager::paste() {
  // A paste during the pause is dropped, not queued. `timerFired_` starts as true, so the first
  // one passes.
  if (enableLimitTimer_ && !timerFired_) return;
  const std::optional<QList<PasteboardItem>> pasted = itemsSource_();
  if (!pasted) return;
  // Entries are handled independently: the results are ignored, so a file that fails does not stop
  // those after it.
  for (const PasteboardItem& item : *pasted) {
    if (item.fileURL) {
      copyFileToStore(*item.fileURL);
    } else if (!item.image.isNull()) {
      pasteImageData(item.image);
    }
  }
  if (!enableLimitTimer_) return;
  if (!timer_) {
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    timer_->setInterval(kLimitMilliseconds);
    // Capturing `this` is sound because the manager owns the timer, and the connection goes when
    // the timer is destroyed.
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { timerFired_ = true; });
  }
  // The pause is counted from the end of the copying, so a slow paste does not use it up.
  timer_->stop();
  timerFired_ = false;
  timer_->start();
}

bool PasteboardInputManager::copyFileToStore(const QUrl& source) {
  const QString path = source.toLocalFile();
  // The user pasted it: a readable file is taken through a link and
  // whoever owns it.
  if (auto refusal = FileStorage::chosenFileRefusal(path)) {
    Log::error(QStringLiteral("Error copying pasteboard file to store: %1")
                   .arg(QStringLiteral("\"%1\" is not taken: %2").arg(path, *refusal)));
    return false;
  }
  const StoreURLResult copied = store_->copyItemToStore(source);
  if (!copied) {
    Log::error(QStringLiteral("Error copying pasteboard file to store: %1").arg(copied.error()->localizedDescription()));
    return false;
  }
  // Built from the URL the store returned, so the stored copy is shared and not the user's source
  // file.
  const ScreenCapturePtr item = store_->screenCapture(copied.value());
  if (userStore_->user()) shareService_->share(item);
  Log::debug(QStringLiteral("File from the pasteboard with url \"%1\" is copied to store").arg(source.toString()));
  return true;
}

bool PasteboardInputManager::pasteImageData(const QImage& image) {
  // Whatever format the clipboard offered, the file is real PNG.
  QByteArray png;
  QBuffer buffer(&png);
  // `QImage::save` needs a device open for writing; the bytes land in `png`, which the buffer only
  // points to.
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) {
    Log::error(QStringLiteral("Can't encode pasted image data as PNG"));
    return false;
  }
  const std::optional<QUrl> stored = store_->saveImage(png, ImageFormat::png);
  // Nothing is logged here, as `ScreenCaptureStore::saveImage` logs and records its own failures.
  if (!stored) return false;
  const ScreenCapturePtr item = store_->screenCapture(*stored);
  if (userStore_->user()) shareService_->share(item);
  Log::debug(QStringLiteral("Image data from the pasteboard is pasted to store."));
  return true;
}

}  // namespace kelvo
