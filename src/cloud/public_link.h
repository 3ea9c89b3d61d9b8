#pragma once

#include "core/api_service.h"
#include "core/settings.h"
#include "core/share_service.h"
#include "platform/container/container.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace kelvo {

// The kind of link a screencast hands to the user, stored as the integer
// "urlLinkType": its share page (0, also when absent or any other number)
// or its video file (1).
inline const QString urlLinkTypeKey = QStringLiteral("urlLinkType");

// Forms every public link: the domain of public links, the file's MD5 and
// its extension. The last path component of a link is also the file's key
// on the account service. Links are computed without a network and before
// any upload, so they can be copied at once.
//
//   file (screenshot, GIF, video, other)   D/H.ext
//   screencast page                        D/vH.ext   (the video's ext)
//   screencast thumbnail                   D/H.png    (the video's H)
//
// An extension that is not 1 to 16 ASCII letters and digits is left out
// (D/H, D/vH): nothing of a file's folders or odd name reaches a link.
class ShareURLHelper final : public ShareURLHelperService, public std::enable_shared_from_this<ShareURLHelper> {
 public:
  // The API settings and the settings store are resolved from `container`
  // on first use, from whichever thread comes first.
  explicit ShareURLHelper(Container& container = Container::shared());

  std::optional<QUrl> publicURL(const ScreenCapture& item, bool page) const override;
  std::optional<QUrl> thumbnailURL(const ScreenCapture& item) const override;
  std::optional<QUrl> shareURL(const ScreenCapture& item) const override;
  // Nothing is called once the helper is gone.
  void fetchShareURL(const ScreenCapturePtr& item, DispatchQueue& queue, Completion completion) override;

  // The domain as an address ("https://kel.vo", or a bare "kel.vo"); none
  // when it is blank or doesn't parse.
  static std::optional<QUrl> domainAddress(const QString& domain);
  // `name` appended to the address's path as one component, with exactly
  // one "/" before it.
  static QUrl appendingPathComponent(QUrl address, const QString& name);

 private:
  LazyInjected<APISettingsService> apiSettingsService_;
  LazyInjected<SettingsService> settingsService_;
};

}  // namespace kelvo
