#pragma once

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kelvo {

// Why a thumbnail request gave no image.
enum class ThumbnailGeneratorFailure {
  // The file could not be read or decoded; `message` says why.
  failed,
  // The request was cancelled before it was answered.
  cancelled,
  // The file is of a type that has no picture of its own.
  noImage,
};

struct ThumbnailGeneratorResult {
  QImage image;
  std::optional<ThumbnailGeneratorFailure> failure;
  QString message;

  bool ok() const { return !failure.has_value(); }
};

// A handle of one submitted request.
class ThumbnailGenerationRequest {
 public:
  bool isCancelled() const { return cancelled_.load(); }

 private:
  friend class ThumbnailGenerator;
  std::atomic<bool> cancelled_{false};
};

// Makes small pictures of files on a thread pool: still images decoded at
// the reduced size, the first frame of GIFs and of videos (libavcodec).
// Results are kept by path, modification time, file size and pixel size,
// so a picture of an unchanged file is made once. Safe from any thread.
// Its owner ends it: end() or the destructor drops what is still queued and
// waits only for the pictures being made.
class ThumbnailGenerator {
 public:
  using Completion = std::function<void(ThumbnailGeneratorResult)>;

  explicit ThumbnailGenerator(int maxThreads = 2);
  ~ThumbnailGenerator();
  ThumbnailGenerator(const ThumbnailGenerator&) = delete;
  ThumbnailGenerator& operator=(const ThumbnailGenerator&) = delete;

  // Answers every request not begun yet as `cancelled`, on the calling
  // thread, and waits for those being worked on; requests submitted later
  // are answered `cancelled` at once. Nothing of the generator runs after
  // it returns. Any thread but a pool thread; once is enough.
  void end();

  // Submits a request for a picture of `path` that fits in `pixelSize`
  // (aspect kept). The completion runs exactly once: on a pool thread, or
  // as `cancelled` on the thread that ends the generator.
  std::shared_ptr<ThumbnailGenerationRequest> generate(const QString& path, QSize pixelSize, Completion completion);
  // The same for a path given as the file system's bytes.
  std::shared_ptr<ThumbnailGenerationRequest> generate(const QByteArray& nativePath, QSize pixelSize,
                                                       Completion completion);
  // Marks the request cancelled; when it has not been answered yet its
  // completion receives `cancelled`.
  void cancel(const std::shared_ptr<ThumbnailGenerationRequest>& request);

  // Blocking form of the work of one request (no cache, no cancel).
  static ThumbnailGeneratorResult makeThumbnail(const QString& path, QSize pixelSize);
  static ThumbnailGeneratorResult makeThumbnail(const QByteArray& nativePath, QSize pixelSize);

  // The icon of the file's type at exactly `size`: the icon theme's icon for
  // its MIME type when a GUI application runs and the theme has one, else a
  // built-in generic document picture.
  static QImage fileIcon(const QString& path, QSize size);

 private:
  struct Job {
    std::shared_ptr<ThumbnailGenerationRequest> request;
    QByteArray nativePath;
    QSize pixelSize;
    Completion completion;
  };

  // On a pool thread: the oldest queued job, if the end has not taken it.
  void runNext();
  ThumbnailGeneratorResult work(const Job& job);

  std::mutex queueMutex_;
  std::deque<Job> queue_;
  bool ended_ = false;
  std::mutex cacheMutex_;
  QCache<QString, QImage> cache_;
  // Last: destroyed first, so no pool thread outlives the members above.
  QThreadPool pool_;
};

}  // namespace kelvo
