/*
 * Turns one capture file into text: a still image goes to the recogniser whole, while a GIF or
 * movie is sampled and the texts of its frames are joined. Each task looks at the caller's
 * cancellation before its work and again after each recognition, and a cancelled job returns an
 * error instead of the text gathered so far. A file that cannot be opened fails the task, whereas
 * a single bad frame only leaves a gap. Movie frames may run on another queue while the caller
 * blocks.
 */
#include "library/ocr_recognition_task.h"

#include "platform/dispatch/dispatch_queue.h"
#include "platform/files/native_path.h"
#include "platform/logging/log.h"
#include "platform/ocr/ocr_engine.h"

#include <cmath>
#include <limits>

namespace kelvo {

OCRTaskResult OCRScreenshotTask::recognize(const QUrl& url, const OCRCancellation& cancellation) {
  if (cancellation.isCancelled()) return OCRTaskError::cancelled();
  const TextResult result = textRecognitionService_->recognizeTextInFile(url);
  // A recognition cut short is no result: the capture is recognised again.
  if (cancellation.isCancelled()) return OCRTaskError::cancelled();
  // Tested after the cancellation, so an error that comes with a cancelled job is reported as
  // cancelled and not as the recogniser's.
  if (!result.ok()) return OCRTaskError::recognizer(result.error());
  return result.value();
}

// The division by 15 drops the remainder, which makes the two branches meet: 1814 / 15 is 120 and
// still gives 15, while 1815 / 15 is 121, so 15.125 rounds up to 16. With 3600 frames the step is
// 30 and 120 frames are sampled.
int OCRGIFTask::gifSamplingStep(int frameCount) {
  if (frameCount <= 1814) return 15;
  return static_cast<int>(std::ceil(static_cast<double>(frameCount / 15) / 120.0 * 15.0));
}

OCRTaskResult OCRGIFTask::recognize(const QUrl& url, const OCRCancellation& cancellation) {
  const QByteArray path = NativePath::fromURL(url);
  QString error;
  // One pass counts the frames, a second decodes them in order (a GIF frame
  // may only paint over its predecessors, so every frame is decoded).
  int frameCount = 0;
  {
    // The counting reader ends with this block. The second pass needs a reader of its own, as this
    // one has been read through to count.
    const auto counter = VideoFrameReader::open(path, &error);
    if (!counter) return OCRTaskError::cantOpenGifFile(error);
    frameCount = counter->countFrames();
  }
  const auto reader = VideoFrameReader::open(path, &error);
  if (!reader) return OCRTaskError::cantOpenGifFile(error);

  const int step = gifSamplingStep(frameCount);
  QString text;
  int decoded = 0;
  for (int index = 0; index < frameCount; index += step) {
    if (cancellation.isCancelled()) return OCRTaskError::cancelled();
    DecodedFrame frame;
    // `decoded` is the number of frames taken so far, so the loop stops once frame `index` itself
    // is in hand. With a step of 15 the first round reads one frame and the second reads frames 1
    // to 15, keeping the last.
    while (decoded <= index) {
      frame = reader->nextFrame();
      ++decoded;
      if (frame.atEnd) break;
    }
    // The second pass may end before the counted number of frames; the text found until then is
    // still the result.
    if (frame.atEnd) break;
    if (!frame.ok()) continue;
    const TextResult result = textRecognitionService_->recognizeTextAsync(frame.image);
    if (cancellation.isCancelled()) return OCRTaskError::cancelled();
    if (!result.ok()) continue;
    text += QLatin1Char('\n');
    text += result.value();
  }
  // Empty text is a success too: a GIF without frames, or one whose sampled frames all failed,
  // ends here and not in an error.
  return text;
}

QList<MediaTime> OCRVideoTask::videoFrameTimes(const MediaTime& duration, qint64 maxSecondsToRecognize) {
  QList<MediaTime> times;
  if (duration.value <= 0 || duration.timescale <= 0) return times;
  const double seconds = duration.seconds();
  // Converting a double outside the range of qint64 is undefined, so such durations are turned
  // away before the cast below.
  if (!std::isfinite(seconds) || seconds >= static_cast<double>(std::numeric_limits<qint64>::max())) return times;
  const auto wholeSeconds = static_cast<qint64>(seconds);
  const MediaTime firstTick{1, duration.timescale};
  if (maxSecondsToRecognize < wholeSeconds) {
    // The divisor below is the maximum minus 3, which has to stay positive.
    if (maxSecondsToRecognize <= 3) return times;
    // Steps are in ticks of the movie's timescale. 200 seconds at 600 ticks are 120000 ticks; with
    // a maximum of 120 the step is 120000 / 117 = 1025. The lower bound of 1 keeps the loop moving
    // when there are fewer ticks than the divisor.
    const qint64 step = std::max<qint64>(1, duration.value / (maxSecondsToRecognize - 3));
    times.append(firstTick);
    for (qint64 value = 1; value < duration.value; value += step) times.append({value, duration.timescale});
  } else {
    times.append(firstTick);
    if (seconds >= 1.0) {
      // A movie of 10.5 seconds gets seconds 1 to 9 here, between the first tick and the full
      // duration.
      for (qint64 second = 1; second < wholeSeconds; ++second) times.append({second, 1});
    }
  }
  times.append(duration);
  return times;
}

OCRTaskResult OCRVideoTask::recognize(const QUrl& url, const OCRCancellation& cancellation) {
  // The engine asks the thread it runs on whether to stop.
  const auto framesOnThisThread = [&] {
    // Created inside the lambda so that it is set up on the thread that does the recognising,
    // whether that is the caller's or the queue's.
    const OcrCancellationScope whileWanted([&cancellation] { return cancellation.isCancelled(); });
    return recognizeFrames(url, cancellation);
  };
  if (videoTaskPriority_ == OCRVideoTaskPriority::background || !normalPriorityFrames_) return framesOnThisThread();
  // Normal priority: a thread whose priority was never lowered (a thread
  // cannot raise it again).
  OCRTaskResult result = OCRTaskError::cancelled();
  // Blocks until the frames are done, which keeps the references captured by the lambda valid.
  // `result` starts as cancelled because a default-constructed variant would hold an empty string
  // and pass for a success.
  normalPriorityFrames_->sync([&] { result = framesOnThisThread(); });
  return result;
}

OCRTaskResult OCRVideoTask::recognizeFrames(const QUrl& url, const OCRCancellation& cancellation) {
  QString error;
  const auto reader = VideoFrameReader::open(NativePath::fromURL(url), &error);
  if (!reader) return OCRTaskError::movie(error);
  const std::optional<MediaTime> duration = reader->duration();
  if (!duration) return OCRTaskError::movie(QStringLiteral("The duration of \"%1\" is unknown").arg(url.toLocalFile()));
  const QList<MediaTime> times = videoFrameTimes(*duration, maxSecondsToRecognize_);
  if (times.isEmpty()) {
    return OCRTaskError::movie(QStringLiteral("The duration of \"%1\" can't be sampled").arg(url.toLocalFile()));
  }

  QString text;
  for (const MediaTime& time : times) {
    if (cancellation.isCancelled()) return OCRTaskError::cancelled();
    const DecodedFrame frame = reader->frameAt(time);
    // Reaching the end counts as one more failed frame here, unlike in the GIF loop: the remaining
    // times are still tried.
    if (!frame.ok()) {
      Log::error(QStringLiteral("Error generating frame = %1. Skipping..").arg(frame.atEnd ? QStringLiteral("end of video") : frame.error));
      continue;
    }
    const TextResult result = textRecognitionService_->recognizeTextAsync(frame.image);
    // Comes before the error test, so a frame interrupted by the cancellation ends the job and is
    // not logged as a skipped one.
    if (cancellation.isCancelled()) return OCRTaskError::cancelled();
    if (!result.ok()) {
      Log::error(QStringLiteral("Error recognizing string = %1. Skipping..").arg(result.error().localizedDescription()));
      continue;
    }
    text += QLatin1Char('\n');
    text += result.value();
  }
  return text;
}

}  // namespace kelvo
