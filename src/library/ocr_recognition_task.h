#pragma once

#include "core/localized_error.h"
#include "library/ocr_async_queue.h"
#include "library/text_recognizer.h"
#include "platform/thumbnails/video_frame_reader.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <utility>
#include <variant>

namespace kelvo {

class DispatchQueue;

// Why a recognition task gave no text.
class OCRTaskError : public LocalizedError {
 public:
  enum class Kind {
    cancelled,        // the job's cancellation was set when the task looked
    recognizer,       // the recogniser's error (see recognizerError())
    cantOpenGifFile,  // OCRGIFRecognizerError
    movie,            // the movie cannot be opened or has no duration
  };

  static OCRTaskError cancelled() { return OCRTaskError(Kind::cancelled, QStringLiteral("Cancelled")); }
  static OCRTaskError recognizer(const TextRecognizerError& error) {
    OCRTaskError result(Kind::recognizer, error.localizedDescription());
    result.recognizerError_ = error.kind();
    return result;
  }
  static OCRTaskError cantOpenGifFile(QString detail) { return OCRTaskError(Kind::cantOpenGifFile, std::move(detail)); }
  static OCRTaskError movie(QString detail) { return OCRTaskError(Kind::movie, std::move(detail)); }

  Kind kind() const { return kind_; }
  std::optional<TextRecognizerError::Kind> recognizerError() const { return recognizerError_; }
  QString localizedDescription() const override { return description_; }

 private:
  OCRTaskError(Kind kind, QString description) : kind_(kind), description_(std::move(description)) {}

  Kind kind_;
  QString description_;
  std::optional<TextRecognizerError::Kind> recognizerError_;
};

using OCRTaskResult = std::variant<QString, OCRTaskError>;

// Turns one capture file into its text. A GIF's or a video's text is, for
// every frame recognised, a line feed followed by that frame's text.
class OCRRecognitionTask {
 public:
  virtual ~OCRRecognitionTask() = default;
  // Blocking; `cancellation` is the calling job's.
  virtual OCRTaskResult recognize(const QUrl& url, const OCRCancellation& cancellation) = 0;
};

// "png", "jpeg", "jpg": the file's text as the recogniser gives it.
class OCRScreenshotTask final : public OCRRecognitionTask {
 public:
  explicit OCRScreenshotTask(std::shared_ptr<TextRecognizerService> textRecognitionService)
      : textRecognitionService_(std::move(textRecognitionService)) {}
  OCRTaskResult recognize(const QUrl& url, const OCRCancellation& cancellation) override;

 private:
  std::shared_ptr<TextRecognizerService> textRecognitionService_;
};

// "gif": every gifSamplingStep()-th frame from the first, the cancellation
// tested before each; a frame that cannot be decoded or recognised is
// skipped.
class OCRGIFTask final : public OCRRecognitionTask {
 public:
  explicit OCRGIFTask(std::shared_ptr<TextRecognizerService> textRecognitionService)
      : textRecognitionService_(std::move(textRecognitionService)) {}
  OCRTaskResult recognize(const QUrl& url, const OCRCancellation& cancellation) override;

  // 15 up to 1814 frames, else ceil((frameCount / 15) / 120.0 × 15.0), so at
  // most 121 frames are recognised.
  static int gifSamplingStep(int frameCount);

 private:
  std::shared_ptr<TextRecognizerService> textRecognitionService_;
};

enum class OCRVideoTaskPriority { background, normal };

// "mp4": the frames at videoFrameTimes(), the cancellation tested before
// each. A frame that cannot be decoded or recognised is skipped (logged);
// a movie that cannot be opened, or has no usable duration, fails.
// `background` work runs on the calling (low-priority) thread; `normal`
// work on `normalPriorityFrames`, a long-lived queue of normal priority its
// owner ends, while the caller waits (without one, on the calling thread).
// Either way the cancellation also stops the engine inside a frame.
class OCRVideoTask final : public OCRRecognitionTask {
 public:
  OCRVideoTask(std::shared_ptr<TextRecognizerService> textRecognitionService, OCRVideoTaskPriority videoTaskPriority,
               qint64 maxSecondsToRecognize = 120, DispatchQueue* normalPriorityFrames = nullptr)
      : textRecognitionService_(std::move(textRecognitionService)),
        videoTaskPriority_(videoTaskPriority),
        maxSecondsToRecognize_(maxSecondsToRecognize),
        normalPriorityFrames_(normalPriorityFrames) {}
  OCRTaskResult recognize(const QUrl& url, const OCRCancellation& cancellation) override;

  // The times sampled from a movie of `duration`. Longer than the maximum
  // (whole seconds): one tick, then every duration / (maximum − 3) ticks,
  // then the duration. Otherwise one tick, the whole seconds 1 … S − 1, then
  // the duration. Empty for a duration that is not positive or a maximum
  // of 3 or less with a long movie. The duration itself stands for the
  // movie's last frame.
  static QList<MediaTime> videoFrameTimes(const MediaTime& duration, qint64 maxSecondsToRecognize);

 private:
  OCRTaskResult recognizeFrames(const QUrl& url, const OCRCancellation& cancellation);

  std::shared_ptr<TextRecognizerService> textRecognitionService_;
  OCRVideoTaskPriority videoTaskPriority_;
  qint64 maxSecondsToRecognize_;
  DispatchQueue* normalPriorityFrames_;
};

}  // namespace kelvo
