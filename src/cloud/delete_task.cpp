/*
 * Asks the account service to delete uploaded files, named from their public links. The make
 * functions turn links into remote names, and give no task when the main link is missing. A
 * started task sends its requests through the APIService; the multi-file kind chains them, each
 * answer asking for the next index, and closes in end(). The callbacks hold the task weakly, so
 * once its owners let go of it, a late answer is ignored and no further file is asked for.
 * Failures are logged and leave the delegate untold.
 */
#include "cloud/delete_task.h"

#include "core/share_service_error.h"
#include "platform/logging/log.h"

namespace kelvo {

DeleteSingleFileTask::DeleteSingleFileTask(DeleteTaskComponents components, std::shared_ptr<APIService> apiService)
    : DeleteTask(std::move(apiService)), components_(std::move(components)) {}

void DeleteSingleFileTask::begin() {
  DeleteTask::begin();
  // shared_from_this() needs a shared_ptr to own the task already, so begin() can't run on a task
  // held in another way. It gives a pointer to the base, hence the cast.
  std::weak_ptr<DeleteSingleFileTask> weak = std::static_pointer_cast<DeleteSingleFileTask>(shared_from_this());
  apiService()->request<DeleteUploadResponse>(
      DeleteUploadRequest{components_.remoteName}.encode(), Endpoint::delete_(), HTTPMethod::post,
      [weak](Result<DeleteUploadResponse> result) {
        auto self = weak.lock();
        if (!self) return;
        // The state changes before the result is looked at, so a failed deletion ends the task as
        // well, and the delegate finds it already finished.
        self->setExecuting(false);
        self->setFinished(true);
        if (!result.isSuccess()) {
          Log::debug(QStringLiteral("Delete task error. Error = %1").arg(result.error()->localizedDescription()));
          return;
        }
        Log::debug(QStringLiteral("Delete task result = %1").arg(QStringLiteral("DeleteUploadResponse()")));
        if (auto target = self->delegate()) target->deleteTaskDidComplete(*self);
      });
}

DeleteSingleCaptureTask::DeleteSingleCaptureTask(ScreenCapturePtr screenCapture, DeleteTaskComponents components,
                                                 std::shared_ptr<APIService> apiService)
    : DeleteSingleFileTask(std::move(components), std::move(apiService)), screenCapture_(std::move(screenCapture)) {}

std::shared_ptr<DeleteSingleCaptureTask> DeleteSingleCaptureTask::make(ScreenCapturePtr screenCapture,
                                                                       const std::optional<QUrl>& publicURL,
                                                                       std::shared_ptr<APIService> apiService) {
  if (!publicURL) return nullptr;
  // The constructor is private, out of reach of std::make_shared, so the object is made with new.
  // A link to "/files/shot.png" gives the remote name "shot.png".
  return std::shared_ptr<DeleteSingleCaptureTask>(new DeleteSingleCaptureTask(
      std::move(screenCapture), DeleteTaskComponents::fromPublicURL(*publicURL), std::move(apiService)));
}

DeleteMultipleFilesTask::DeleteMultipleFilesTask(std::vector<DeleteTaskComponents> componentsArray,
                                                 std::shared_ptr<APIService> apiService)
    : DeleteTask(std::move(apiService)), componentsArray_(std::move(componentsArray)) {}

void DeleteMultipleFilesTask::begin() {
  DeleteTask::begin();
  // Each deletion is asked once the answer to the one before has come: no
  // thread waits for the answers.
  deleteFile(0);
}

// Works as a loop whose steps are joined by answers. With three files it runs for 0, 1 and 2, and
// the call with 3 goes to end(). With an empty list the first call already ends the task, and the
// delegate is told of a success.
void DeleteMultipleFilesTask::deleteFile(size_t index) {
  if (index >= componentsArray_.size()) {
    end();
    return;
  }
  std::weak_ptr<DeleteMultipleFilesTask> weak = std::static_pointer_cast<DeleteMultipleFilesTask>(shared_from_this());
  apiService()->request<DeleteUploadResponse>(
      DeleteUploadRequest{componentsArray_[index].remoteName}.encode(), Endpoint::delete_(), HTTPMethod::post,
      [weak, index](Result<DeleteUploadResponse> result) {
        auto self = weak.lock();
        if (!self) return;
        Log::debug(QStringLiteral("Delete task result = %1")
                       .arg(result.isSuccess() ? QStringLiteral("DeleteUploadResponse()")
                                               : result.error()->localizedDescription()));
        if (!result.isSuccess()) {
          // One failure marks the whole task, and a later success doesn't clear the mark. If the
          // second of three files fails, the third is still asked for and end() then finds the
          // error.
          self->uploadError_.setValue(makeError<ShareServiceError>(ShareServiceError::Kind::failedDeleteOperation));
        }
        self->deleteFile(index + 1);
      });
}

void DeleteMultipleFilesTask::end() {
  // Both outcomes pass through here, so the task counts as finished even when some files could not
  // be deleted.
  setExecuting(false);
  setFinished(true);
  if (const ErrorRef error = uploadError_.value()) {
    Log::debug(QStringLiteral("Delete task error. Error = %1").arg(error->localizedDescription()));
    return;
  }
  if (auto target = delegate()) target->deleteTaskDidComplete(*this);
}

DeleteScreencastTask::DeleteScreencastTask(std::shared_ptr<const Screencast> screencast,
                                           std::vector<DeleteTaskComponents> components,
                                           std::shared_ptr<APIService> apiService)
    : DeleteMultipleFilesTask(std::move(components), std::move(apiService)), screencast_(std::move(screencast)) {}

std::shared_ptr<DeleteScreencastTask> DeleteScreencastTask::make(std::shared_ptr<const Screencast> screencast,
                                                                 const Links& links,
                                                                 std::shared_ptr<APIService> apiService) {
  // The video is the one link the task can't do without. The order of the pushes below is the
  // order of deletion, as deleteFile() walks the vector from the front.
  if (!links.video) return nullptr;
  std::vector<DeleteTaskComponents> components{DeleteTaskComponents::fromPublicURL(*links.video)};
  if (links.thumbnail) {
    components.push_back(DeleteTaskComponents::fromPublicURL(*links.thumbnail));
  } else {
    Log::error(QStringLiteral("Can't get thumbnailURL for delete screencast task"));
  }
  if (links.page) {
    components.push_back(DeleteTaskComponents::fromPublicURL(*links.page));
  } else {
    Log::error(QStringLiteral("Can't get html url for delete screencast task"));
  }
  return std::shared_ptr<DeleteScreencastTask>(
      new DeleteScreencastTask(std::move(screencast), std::move(components), std::move(apiService)));
}

}  // namespace kelvo
