#pragma once

#include "core/thumbnails_service.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class ThumbnailGenerationRequest;
class ThumbnailGenerator;

enum class ThumbnailCreatorNewError {
  // The generator could not make a picture (the message says why).
  QLError,
  imageGenerationCancelled,
  // The generator answered with neither an image nor an error: the file's
  // type has no picture of its own.
  imageIsNilErrorIsNil,
};

struct ThumbnailCreatorNewResult {
  QImage image;
  std::optional<ThumbnailCreatorNewError> error;
  QString message;

  bool ok() const { return !error.has_value(); }
};

// The handle of one request submitted to the thumbnail generator.
struct ThumbnailCreatorNewRequest final : ThumbnailCreatorRequest {
  explicit ThumbnailCreatorNewRequest(std::shared_ptr<ThumbnailGenerationRequest> request)
      : request(std::move(request)) {}
  std::shared_ptr<ThumbnailGenerationRequest> request;
};

// Asks a thumbnail generator, which its owner keeps and ends, for the full
// thumbnail of a file. Holds no state of its own.
class ThumbnailsCreatorNew {
 public:
  using Completion = std::function<void(ThumbnailCreatorNewResult)>;

  explicit ThumbnailsCreatorNew(ThumbnailGenerator& generator);

  // The completion runs once, on a generator thread, or as cancelled on
  // the thread that ends the generator.
  std::shared_ptr<ThumbnailCreatorNewRequest> generateThumbnail(const QUrl& fileURL, QSizeF size, double scale,
                                                                Completion completion) const;
  void cancelRequest(const ThumbnailCreatorNewRequest& request) const;

 private:
  ThumbnailGenerator& generator_;
};

}  // namespace kelvo
