#pragma once

#include <QFuture>
#include <QImage>
#include <QSizeF>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

// A handle of a thumbnail request in progress, given back to cancel it.
class ThumbnailCreatorRequest {
 public:
  virtual ~ThumbnailCreatorRequest() = default;
};

enum class ThumbnailCreatorError {
  imageGenerationCancelled,
  // A fallback icon that cannot be made (the built-in icon always can).
  cantGenerateFallbackImage,
};

// An image, or the error of a request that gave none.
struct ThumbnailImageResult {
  QImage image;
  std::optional<ThumbnailCreatorError> error;

  bool ok() const { return !error.has_value(); }
};

// Small previews of capture files. Container key `thumbnailsService`.
//
// Whenever no thumbnail can be made, except when the request was cancelled,
// the icon of the file's type at the requested size stands in, so a caller
// always gets an image unless it cancelled.
class ThumbnailsService {
 public:
  using Completion = std::function<void(ThumbnailImageResult)>;

  virtual ~ThumbnailsService() = default;

  // A thumbnail of the file that fits in `size` points at `scale` pixels
  // per point. The completion runs exactly once, on the main thread.
  virtual std::shared_ptr<ThumbnailCreatorRequest> requestThumbnail(const QUrl& fileURL, QSizeF size, double scale,
                                                                    Completion completion) = 0;
  // The same outcome as a future that finishes on the main thread; await
  // it with QFuture::then(context, ...).
  virtual QFuture<ThumbnailImageResult> thumbnailForFileWithFallback(const QUrl& fileURL, QSizeF size, double scale) = 0;
  // Cancels a request made by this service; other handles are ignored.
  virtual void cancelRequest(const std::shared_ptr<ThumbnailCreatorRequest>& request) = 0;
};

}  // namespace kelvo
