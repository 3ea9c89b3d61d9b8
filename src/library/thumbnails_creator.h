#pragma once

#include "core/thumbnails_service.h"
#include "library/thumbnails_creator_new.h"

#include <memory>

namespace kelvo {

// The thumbnail service: the backing creator's thumbnail, else the file's
// type icon at the requested size in points, delivered on the main thread.
// Requests are made and cancelled on the main thread.
class ThumbnailsCreator final : public ThumbnailsService {
 public:
  explicit ThumbnailsCreator(ThumbnailsCreatorNew backingCreator = ThumbnailsCreatorNew());

  std::shared_ptr<ThumbnailCreatorRequest> requestThumbnail(const QUrl& fileURL, QSizeF size, double scale,
                                                            Completion completion) override;
  QFuture<ThumbnailImageResult> thumbnailForFileWithFallback(const QUrl& fileURL, QSizeF size, double scale) override;
  void cancelRequest(const std::shared_ptr<ThumbnailCreatorRequest>& request) override;

 private:
  const ThumbnailsCreatorNew backingCreator_;
};

}  // namespace kelvo
