/*
 * Translates between the service's terms and the generator's: a URL becomes native path bytes, a
 * size in points becomes pixels, and the outcome becomes an image or one of three errors. The
 * answer is mapped and passed on in whatever thread the generator calls back on.
 */
#include "library/thumbnails_creator_new.h"

#include "platform/files/native_path.h"
#include "platform/thumbnails/thumbnail_generator.h"

#include <cmath>

namespace kelvo {

namespace {

ThumbnailCreatorNewResult mapResult(ThumbnailGeneratorResult result) {
  if (result.ok()) {
    // Success without a picture counts as an error, so ok() on the mapped result implies an image
    // that is not null.
    if (result.image.isNull()) return {QImage(), ThumbnailCreatorNewError::imageIsNilErrorIsNil, {}};
    return {std::move(result.image), std::nullopt, {}};
  }
  switch (*result.failure) {
    case ThumbnailGeneratorFailure::cancelled:
      return {QImage(), ThumbnailCreatorNewError::imageGenerationCancelled, {}};
    case ThumbnailGeneratorFailure::noImage:
      return {QImage(), ThumbnailCreatorNewError::imageIsNilErrorIsNil, result.message};
    case ThumbnailGeneratorFailure::failed:
      break;
  }
  return {QImage(), ThumbnailCreatorNewError::QLError, result.message};
}

}  // namespace

ThumbnailsCreatorNew::ThumbnailsCreatorNew(ThumbnailGenerator& generator) : generator_(generator) {}

std::shared_ptr<ThumbnailCreatorNewRequest> ThumbnailsCreatorNew::generateThumbnail(const QUrl& fileURL, QSizeF size,
                                                                                    double scale,
                                                                                    Completion completion) const {
  // Rounded to the nearest pixel, at least 1 a side: 44 x 33 points at scale 1.5 is 66 x 49.5, so
  // 66 x 50 pixels; an empty size gives 1 x 1.
  const QSize pixelSize(qMax(1, int(std::lround(size.width() * scale))),
                        qMax(1, int(std::lround(size.height() * scale))));
  auto request = generator_.generate(NativePath::fromURL(fileURL), pixelSize,
                                     [completion = std::move(completion)](ThumbnailGeneratorResult result) {
                                       completion(mapResult(std::move(result)));
                                     });
  return std::make_shared<ThumbnailCreatorNewRequest>(std::move(request));
}

void ThumbnailsCreatorNew::cancelRequest(const ThumbnailCreatorNewRequest& request) const {
  generator_.cancel(request.request);
}

}  // namespace kelvo
