/*
 * Builds links from the configured domain, the capture's hash and an extension. Each link starts
 * with a domain that domainAddress accepts, and none is given when the domain or the file name
 * can't be formed. shareURL only chooses between page and file and leaves the joining to
 * publicURL, which fetchShareURL runs on the caller's queue.
 */
#include "cloud/public_link.h"

#include "core/service_keys.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/dispatch_queue.h"

namespace kelvo {

ShareURLHelper::ShareURLHelper(Container& container)
    : apiSettingsService_(service_keys::apiSettingsService, container),
      settingsService_(service_keys::settingsService, container) {}

std::optional<QUrl> ShareURLHelper::domainAddress(const QString& domain) {
  const QString text = domain.trimmed();
  const QUrl address(text, QUrl::StrictMode);
  if (text.isEmpty() || !address.isValid()) return std::nullopt;
  return address;
}

QUrl ShareURLHelper::appendingPathComponent(QUrl address, const QString& name) {
  QString path = address.path();
  if (!path.endsWith(u'/')) path += u'/';
  address.setPath(path + name);
  return address;
}

std::optional<QUrl> ShareURLHelper::publicURL(const ScreenCapture& item, bool page) const {
  const std::optional<QUrl> domain = domainAddress(apiSettingsService_->domain());
  if (!domain) return std::nullopt;
  const std::optional<QString> name = publicLinkFileName(item.hash(), item.fileExtension());
  if (!name) return std::nullopt;
  return appendingPathComponent(*domain, page ? u'v' + *name : *name);
}

std::optional<QUrl> ShareURLHelper::thumbnailURL(const ScreenCapture& item) const {
  const QString domain = apiSettingsService_->domain();
  if (!domainAddress(domain)) return std::nullopt;
  const std::optional<QString> name = publicLinkFileName(item.hash(), QStringLiteral("png"));
  if (!name) return std::nullopt;
  // Joined as text: a domain that ends in "/" gives "//" here.
  const QUrl link(domain.trimmed() + u'/' + *name, QUrl::StrictMode);
  if (!link.isValid()) return std::nullopt;
  return link;
}

std::optional<QUrl> ShareURLHelper::shareURL(const ScreenCapture& item) const {
  // Captures other than screencasts have no page, so the setting is not read for them.
  bool page = false;
  if (dynamic_cast<const Screencast*>(&item) != nullptr) {
    page = settingsService_->userDefaults().integerForKey(urlLinkTypeKey) != 1;
  }
  return publicURL(item, page);
}

void ShareURLHelper::fetchShareURL(const ScreenCapturePtr& item, DispatchQueue& queue, Completion completion) {
  queue.async([helper = weak_from_this(), item, completion = std::move(completion)] {
    const auto strong = helper.lock();
    if (!strong || !completion) return;
    // This is the file's link, for a screencast the video's and not its page. A null item still
    // completes, with none.
    completion(item ? strong->publicURL(*item, false) : std::nullopt);
  });
}

}  // namespace kelvo
