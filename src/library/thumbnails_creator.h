#pragma once

#include "core/thumbnails_service.h"
#include "library/thumbnails_creator_new.h"

#include <memory>

namespace kelvo {

// The thumbnail service: the backing creator's thumbnail, else the file's
// type icon at the requested size in points, delivered on the main thread.
// Requests are made and cancelled on the main thread. It owns the generator
// that makes the pictures and ends it when it goes: what is still queued is
// dropped (it can be asked for again), and answers not delivered yet come
// as cancelled.
class ThumbnailsCreator final : public ThumbnailsService {
 public:
  ThumbnailsCreator();
  ~ThumbnailsCreator() override;

  std::shared_ptr<ThumbnailCreatorRequest> requestThumbnail(const QUrl& fileURL, QSizeF size, double scale,
                                                            Completion completion) override;
  QFuture<ThumbnailImageResult> thumbnailForFileWithFallback(const QUrl& fileURL, QSizeF size, double scale) override;
  void cancelRequest(const std::shared_ptr<ThumbnailCreatorRequest>& request) override;

 private:
  const std::unique_ptr<ThumbnailGenerator> generator_;
  const ThumbnailsCreatorNew backingCreator_;
  // Expires when the service goes; a delivery after that answers cancelled.
  const std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace kelvo
