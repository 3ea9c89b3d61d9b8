#pragma once

#include "cloud/upload_task.h"
#include "core/atomic_variable.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kelvo {

// The sizes of a screencast's files could not be read.
struct UploadScreencastTaskError final : LocalizedError {
  enum class Kind { screencastFileSizeUnknown, screencastThumbnailFileSizeUnknown, screencastHtmlFileSizeUnknown };
  explicit UploadScreencastTaskError(Kind errorKind) : kind(errorKind) {}
  QString localizedDescription() const override;
  Kind kind;
};

// One file of a screencast upload: its key and size.
struct SingleFileSize {
  qint64 fileSize = 0;
  QString remoteName;
  ShareResourceType type;
};

// Uploads a screencast's share page, thumbnail and video, in that order,
// each started once the one before has ended, and reports one progress
// weighted by the files' sizes. It stops after the first file that fails or
// is cancelled.
class UploadScreencastTask final : public UploadTask, public ScreenCaptureTask {
 public:
  // The public links of the video and the thumbnail (none when they can't
  // be formed), as the public-link helper gives them.
  struct Links {
    std::optional<QUrl> video;
    std::optional<QUrl> thumbnail;
  };

  // Reads the three file sizes: the first that can't be read gives its
  // UploadScreencastTaskError and no operation.
  static Result<std::shared_ptr<UploadScreencastTask>> make(std::shared_ptr<const Screencast> screencast,
                                                            Links links, QUrl htmlLocalURL, QUrl htmlPublicURL,
                                                            std::shared_ptr<APIService> apiService);

  qint64 fileSize() const override { return screencastFileSize_ + thumbnailFileSize_ + htmlFileSize_; }
  ScreenCapturePtr screenCapture() const override { return screencast_; }
  void cancelTask() override { cancel(); }

  // Page, thumbnail, video; raises ShareServiceError.shareURLisAbsent or
  // thumbnailShareURLisAbsent without those links.
  Result<std::vector<UploadTaskComponents>> makeComponents();
  // Main thread.
  void fileProgressDidChange(const QString& remoteName, double fraction);
  double aggregateProgress() const;

 protected:
  void begin() override;

 private:
  UploadScreencastTask(std::shared_ptr<const Screencast> screencast, Links links, QUrl htmlLocalURL,
                       QUrl htmlPublicURL, qint64 screencastFileSize, qint64 thumbnailFileSize, qint64 htmlFileSize,
                       std::shared_ptr<APIService> apiService);
  // Starts file `index` of files_; past the last, or once cancelled, ends.
  void uploadFile(size_t index);
  void fileDidEnd(size_t index, const QString& name, const UploadTaskResult& result);
  qint64 elapsed() const;
  void end(qint64 milliseconds);

  std::shared_ptr<const Screencast> screencast_;
  Links links_;
  QUrl htmlLocalURL_;
  QUrl htmlPublicURL_;
  qint64 screencastFileSize_;
  qint64 thumbnailFileSize_;
  qint64 htmlFileSize_;

  // Set in begin(), before the first file starts.
  QDateTime started_;
  std::vector<UploadTaskComponents> files_;

  AtomicVariable<ErrorRef> uploadError_{nullptr};
  AtomicVariable<bool> taskCancelled_{false};
  // Keyed by remote name: at most one entry per file.
  mutable std::mutex setsMutex_;
  std::map<QString, std::pair<double, qint64>> progressSet_;
  std::map<QString, SingleFileSize> commonFileSizeSet_;
};

}  // namespace kelvo
