/*
 * Publishes a built-in list of actions and fills a disk cache with their icons. A reload needs a
 * signed-in user; it sets the list on the main queue and asks for each icon whose file isn't there
 * yet. Downloaded bytes come back to the main queue, are checked as an image and are then written
 * under the name ImageCache gives. The list is usable at once, whatever becomes of the downloads.
 */
#include "cloud/integration_actions.h"

#include "core/environment_helper.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include <cstdio>

namespace kelvo {
namespace {

void printToStandardOutput(const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

}  // namespace

PelligActionsManager::PelligActionsManager(std::shared_ptr<UserAccountStoreService> userAccountStoreService,
                                           ImageCache imageCache, QList<PelligAction> builtIn, Download download,
                                           Print print)
    : userAccountStoreService_(std::move(userAccountStoreService)),
      imageCache_(std::move(imageCache)),
      builtIn_(std::move(builtIn)),
      download_(std::move(download)),
      print_(print ? std::move(print) : Print(&printToStandardOutput)) {
  if (!download_) {
    // The function owns the downloader, and with it the queue its replies come through; were the
    // downloader to go at the end of this constructor, the answers would be dropped.
    download_ = [downloader = std::make_shared<ImageDownloader>()](const QUrl& address,
                                                                    ImageDownloader::Completion completion) {
      downloader->download(address, std::move(completion));
    };
  }
}

QList<PelligAction> PelligActionsManager::builtInActions(const QString& contentHost) {
  QString host = contentHost.isEmpty() ? EnvironmentHelper::apiUrl() : contentHost;
  while (host.endsWith(u'/')) host.chop(1);
  const auto icon = [&host](const char* name) { return host + QStringLiteral("/static/integrations/") + name; };
  return {
      {QStringLiteral("Send on Stripe"), QStringLiteral("Send to Stripe"), icon("stripe-128.png")},
      {QStringLiteral("Send on Trello"), QStringLiteral("Send on Trello"), icon("trello.png")},
      {QStringLiteral("Send on Instagram"), QStringLiteral("Send on Instagram"), icon("instagram-thumb.png")},
  };
}

void PelligActionsManager::reloadActions() {
  // Without a token the list stays as it was; it is not emptied.
  if (!userAccountStoreService_->authToken()) return;
  MainQueue::async([self = shared_from_this()] { self->setActions(); });
}

void PelligActionsManager::setActions() {
  actions_ = builtIn_;
  downloadIcons();
}

void PelligActionsManager::downloadIcons() {
  for (const PelligAction& action : actions_) {
    if (!action.image) continue;
    const QUrl address(*action.image, QUrl::StrictMode);
    // An address without a scheme, such as "/static/a.png", is a valid relative URL but can't be
    // fetched.
    if (!address.isValid() || address.scheme().isEmpty()) continue;
    const std::optional<QUrl> file = imageCache_.cachedFileURL(address);
    if (!file) continue;
    if (QFileInfo::exists(file->toLocalFile())) {
      print_(QStringLiteral("Already exists in url"));
      continue;
    }
    // The download doesn't keep the manager alive. Its completion may come on another thread or
    // before download_ returns, so the result goes through the main queue before the manager is
    // touched.
    download_(address, [weak = weak_from_this(), address](Result<QByteArray> result) {
      MainQueue::async([weak, address, result = std::move(result)] {
        if (const auto self = weak.lock()) self->didDownload(address, result);
      });
    });
  }
}

bool PelligActionsManager::isAcceptableIcon(const QByteArray& bytes) {
  if (bytes.isEmpty() || bytes.size() > maxIconBytes) return false;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // In megabytes: room for the largest accepted icon at four bytes a pixel.
  reader.setAllocationLimit(5);
  // The size is asked for before the pixels are decoded, so an image of 5000 by 5000 is turned
  // down without being unpacked. A format that can't tell its size is turned down too.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > maxIconSide || size.height() > maxIconSide) return false;
  return !reader.read().isNull();
}

void PelligActionsManager::didDownload(const QUrl& address, const Result<QByteArray>& result) {
  // An icon that can't be had is the program's own trouble: it goes to the
  // log, and the action keeps its stand-in image.
  const auto failed = [&address](const QString& description) {
    Log::error(QStringLiteral("Can't fetch the icon %1: %2")
                   .arg(address.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), description));
  };
  if (!result.isSuccess()) {
    failed(result.error()->localizedDescription());
    return;
  }
  if (!isAcceptableIcon(result.value())) {
    failed(ImageDownloaderError(ImageDownloaderError::Kind::dataIsntImage).localizedDescription());
    return;
  }
  // The file is looked for again because two reloads close together can both ask for the same
  // icon; the first to arrive is kept.
  const std::optional<QUrl> file = imageCache_.cachedFileURL(address);
  if (!file || QFileInfo::exists(file->toLocalFile())) return;
  QDir().mkpath(QFileInfo(file->toLocalFile()).absolutePath());
  // The target appears at commit(), once all bytes are written. A half-written file left there
  // would be taken for a cached icon by the next downloadIcons().
  QSaveFile out(file->toLocalFile());
  if (!out.open(QIODevice::WriteOnly) || out.write(result.value()) != result.value().size() || !out.commit()) {
    Log::error(QStringLiteral("Can't write \"%1\": %2").arg(file->toLocalFile(), out.errorString()));
  }
}

void PelligActionsManager::share(const QUrl& itemURL, const PelligAction& action) {
  print_(QStringLiteral("Share itemURL ") + QString::fromUtf8(itemURL.toEncoded()) +
         QStringLiteral(" with using action = ") + action.description());
}

}  // namespace kelvo
