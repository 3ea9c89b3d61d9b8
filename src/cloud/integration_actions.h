#pragma once

#include "cloud/http_requester.h"
#include "cloud/image_cache.h"
#include "core/pellig_actions_service.h"
#include "core/user_account_store_service.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace kelvo {

// The integration actions and the on-disk cache of their icons. The list is
// built in; none of its actions sends anything yet (share() only writes a
// line to the standard output), so the share menu offers none of them.
class PelligActionsManager final : public PelligActionsService,
                                   public std::enable_shared_from_this<PelligActionsManager> {
 public:
  using Download = std::function<void(const QUrl& address, ImageDownloader::Completion completion)>;
  using Print = std::function<void(const QString& line)>;

  // Icons larger than this, in bytes or in pixels on either side, are not
  // taken into the cache.
  static constexpr qint64 maxIconBytes = 1024 * 1024;
  static constexpr int maxIconSide = 1024;

  // `download` defaults to an ImageDownloader (https, or http to this
  // computer); `print` writes a line to the standard output. An icon that
  // can't be fetched or kept is told in the program's log.
  explicit PelligActionsManager(std::shared_ptr<UserAccountStoreService> userAccountStoreService,
                                ImageCache imageCache = ImageCache(), QList<PelligAction> builtIn = builtInActions(QString()),
                                Download download = {}, Print print = {});

  // The three built-in actions, their icons on the account service's own
  // host (`contentHost`, the web API's address by default), so that no
  // other host is ever asked.
  static QList<PelligAction> builtInActions(const QString& contentHost = {});

  void reloadActions() override;
  QList<PelligAction> actions() const override { return actions_; }
  QList<PelligAction> shareMenuActions() const override { return {}; }
  void share(const QUrl& itemURL, const PelligAction& action) override;

  const ImageCache& imageCache() const { return imageCache_; }

  // Whether `bytes` decode as an image within the size limits.
  static bool isAcceptableIcon(const QByteArray& bytes);

 private:
  void setActions();
  void downloadIcons();
  void didDownload(const QUrl& address, const Result<QByteArray>& result);

  std::shared_ptr<UserAccountStoreService> userAccountStoreService_;
  ImageCache imageCache_;
  QList<PelligAction> builtIn_;
  Download download_;
  Print print_;
  // Main thread only.
  QList<PelligAction> actions_;
};

}  // namespace kelvo
