/*
 * Offers captures for dragging and writes a copy where a receiver asks for one. Each public method
 * asks the store about a capture anew through holds(), since it can leave the library between the
 * start of a drag and the drop.
 */
#include "menubar/menu_bar_file_promise_provider.h"

#include "core/alerts_presenter.h"
#include "core/capture_files.h"
#include "core/screen_capture_store_service.h"
#include "core/service_keys.h"
#include "platform/dispatch/main_queue.h"
#include "platform/files/native_path.h"
#include "platform/logging/log.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>

namespace kelvo {

MenuBarFilePromiseProviderHandler::MenuBarFilePromiseProviderHandler(Container& container) : container_(&container) {}

// Without a store service no capture counts as held, so nothing is offered or written.
bool MenuBarFilePromiseProviderHandler::holds(const QUrl& item) const {
  if (!container_->hasFactory(service_keys::screenCaptureStoreService)) return false;
  const auto store = container_->resolve<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService);
  return store->itemModel(item).has_value();
}

QMimeData* MenuBarFilePromiseProviderHandler::mimeData(const QList<QUrl>& items) const {
  QList<QUrl> urls;
  for (const QUrl& item : items) {
    if (item.isLocalFile() && holds(item)) urls.append(item);
  }
  if (urls.isEmpty()) return nullptr;
  // Made without a parent, so the caller takes ownership.
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}

QString MenuBarFilePromiseProviderHandler::fileName(const QUrl& item) const {
  return holds(item) ? item.fileName() : QString();
}

void MenuBarFilePromiseProviderHandler::writePromise(
    const QUrl& item, const QUrl& destination, const std::function<void(std::optional<QString> error)>& completion) const {
  // Stays empty on success; each failure below fills it, and the reporting and the completion
  // depend on it alone.
  std::optional<QString> error;
  if (!holds(item)) {
    error = QStringLiteral("The capture is no longer in the library");
  } else {
    const QString target = destination.toLocalFile();
    // Checked before copying so that the user is told the name that is taken.
    if (QFileInfo::exists(target)) {
      error = QStringLiteral("A file named \"%1\" already exists there").arg(QFileInfo(target).fileName());
    } else if (const auto failure = CaptureFiles::copyExclusive(NativePath::fromURL(item), target)) {
      error = failure->localizedDescription();
    }
  }
  if (error) {
    Log::error(QStringLiteral("Can't write the dragged capture: %1").arg(*error));
    if (container_->hasFactory(service_keys::alertsPresenterService)) {
      // The alert is shown later from the main queue, so the task holds its own copies of the
      // service and the text and needs neither this handler nor `error`.
      MainQueue::async([alerts = container_->resolve<AlertsPresenterService>(service_keys::alertsPresenterService),
                        text = *error] { alerts->presentError(text); });
    }
  }
  // Called once on success and on failure alike; an empty function is allowed.
  if (completion) completion(error);
}

}  // namespace kelvo
