/*
 * Moves the backing creator's answers from the generator's threads to the main thread and settles
 * there what the caller gets. A failure becomes the file's type icon, so cancellation is the one
 * error passed on. The variant returning a future wraps the one with a callback. Requests have to
 * come from the main thread, since the handle is stored only after the generator has been asked.
 */
#include "library/thumbnails_creator.h"

#include "platform/dispatch/main_queue.h"
#include "platform/thumbnails/thumbnail_generator.h"

#include <QPromise>

#include <cmath>

namespace kelvo {

ThumbnailsCreator::ThumbnailsCreator()
    : generator_(std::make_unique<ThumbnailGenerator>()), backingCreator_(*generator_) {}

// Ends the generator while the members still exist; an answer delivered once they are gone finds
// alive_ expired.
ThumbnailsCreator::~ThumbnailsCreator() { generator_->end(); }

std::shared_ptr<ThumbnailCreatorRequest> ThumbnailsCreator::requestThumbnail(const QUrl& fileURL, QSizeF size,
                                                                            double scale, Completion completion) {
  // The handle is filled in before any answer can reach the main thread,
  // which checks it once more: a request cancelled by the time its answer
  // is delivered is answered as cancelled.
  auto handle = std::make_shared<std::shared_ptr<ThumbnailCreatorNewRequest>>();
  const QString path = fileURL.toLocalFile();
  // Not multiplied by the scale: 44 x 44 at scale 2 gives a 44 x 44 icon, while the thumbnail is
  // asked for at 88 x 88.
  const QSize iconSize(qMax(1, int(std::lround(size.width()))), qMax(1, int(std::lround(size.height()))));
  auto request = backingCreator_.generateThumbnail(
      fileURL, size, scale,
      [handle, path, iconSize, alive = std::weak_ptr<const bool>(alive_),
       completion = std::move(completion)](ThumbnailCreatorNewResult result) mutable {
        MainQueue::async([handle, path, iconSize, alive, completion = std::move(completion),
                          result = std::move(result)]() mutable {
          const bool cancelled = alive.expired() ||
                                 (*handle && (*handle)->request && (*handle)->request->isCancelled()) ||
                                 result.error == ThumbnailCreatorNewError::imageGenerationCancelled;
          if (cancelled) {
            completion({QImage(), ThumbnailCreatorError::imageGenerationCancelled});
          } else if (result.ok()) {
            completion({std::move(result.image), std::nullopt});
          } else {
            completion({ThumbnailGenerator::fileIcon(path, iconSize), std::nullopt});
          }
        });
      });
  *handle = request;
  return request;
}

QFuture<ThumbnailImageResult> ThumbnailsCreator::thumbnailForFileWithFallback(const QUrl& fileURL, QSizeF size,
                                                                         double scale) {
  // Shared because QPromise can only be moved, while a std::function has to be copyable.
  auto promise = std::make_shared<QPromise<ThumbnailImageResult>>();
  QFuture<ThumbnailImageResult> future = promise->future();
  promise->start();
  requestThumbnail(fileURL, size, scale, [promise](ThumbnailImageResult result) {
    promise->addResult(std::move(result));
    promise->finish();
  });
  return future;
}

void ThumbnailsCreator::cancelRequest(const std::shared_ptr<ThumbnailCreatorRequest>& request) {
  // A null handle, or one of another type, fails the cast and is ignored.
  if (auto own = std::dynamic_pointer_cast<ThumbnailCreatorNewRequest>(request)) backingCreator_.cancelRequest(*own);
}

}  // namespace kelvo
