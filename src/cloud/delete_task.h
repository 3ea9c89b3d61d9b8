#pragma once

#include "core/api_service.h"
#include "core/atomic_variable.h"
#include "core/network_task.h"
#include "core/screen_capture.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace kelvo {

// The key of one remote file: the last path component of its public link.
struct DeleteTaskComponents {
  QString remoteName;
  static DeleteTaskComponents fromPublicURL(const QUrl& link) {
    return {link.path().section(QLatin1Char('/'), -1)};
  }
};

// Deletes one remote file with "upload/delete". It ends when the answer
// comes; only a success tells the delegate (deleteTaskDidComplete).
class DeleteSingleFileTask : public DeleteTask {
 public:
  DeleteSingleFileTask(DeleteTaskComponents components, std::shared_ptr<APIService> apiService);
  const DeleteTaskComponents& components() const { return components_; }

 protected:
  void begin() override;

 private:
  DeleteTaskComponents components_;
};

// Deletes the remote file of a screenshot, GIF or other item.
class DeleteSingleCaptureTask final : public DeleteSingleFileTask, public ScreenCaptureTask {
 public:
  // None when the item has no public link (`publicURL`, page flag off).
  static std::shared_ptr<DeleteSingleCaptureTask> make(ScreenCapturePtr screenCapture,
                                                       const std::optional<QUrl>& publicURL,
                                                       std::shared_ptr<APIService> apiService);

  ScreenCapturePtr screenCapture() const override { return screenCapture_; }
  void cancelTask() override { cancel(); }

 private:
  DeleteSingleCaptureTask(ScreenCapturePtr screenCapture, DeleteTaskComponents components,
                          std::shared_ptr<APIService> apiService);
  ScreenCapturePtr screenCapture_;
};

// Deletes several remote files strictly one after another, each asked once
// the answer to the one before has come. A failure doesn't stop the others;
// the delegate is told only when every one succeeded.
class DeleteMultipleFilesTask : public DeleteTask {
 public:
  DeleteMultipleFilesTask(std::vector<DeleteTaskComponents> componentsArray, std::shared_ptr<APIService> apiService);
  const std::vector<DeleteTaskComponents>& componentsArray() const { return componentsArray_; }

 protected:
  void begin() override;

 private:
  // Asks for the deletion of file `index`; past the last, ends.
  void deleteFile(size_t index);
  void end();

  std::vector<DeleteTaskComponents> componentsArray_;
  AtomicVariable<ErrorRef> uploadError_{nullptr};
};

// Deletes a screencast's video, thumbnail and share page, in that order.
class DeleteScreencastTask final : public DeleteMultipleFilesTask, public ScreenCaptureTask {
 public:
  struct Links {
    std::optional<QUrl> video;
    std::optional<QUrl> thumbnail;
    std::optional<QUrl> page;
  };

  // None without the video's link; a missing thumbnail or page link is
  // logged and that file left out.
  static std::shared_ptr<DeleteScreencastTask> make(std::shared_ptr<const Screencast> screencast, const Links& links,
                                                    std::shared_ptr<APIService> apiService);

  ScreenCapturePtr screenCapture() const override { return screencast_; }
  void cancelTask() override { cancel(); }

 private:
  DeleteScreencastTask(std::shared_ptr<const Screencast> screencast, std::vector<DeleteTaskComponents> components,
                       std::shared_ptr<APIService> apiService);
  std::shared_ptr<const Screencast> screencast_;
};

}  // namespace kelvo
