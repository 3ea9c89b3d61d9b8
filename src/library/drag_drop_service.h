#pragma once

#include "platform/container/container.h"
#include "platform/dispatch/dispatch_queue.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <Qt>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace kelvo {

class DirectoriesService;
class ScreenCaptureStoreService;
class ShareService;
class UserAccountStoreService;
struct User;

// Takes in files dropped on the status item: each is copied into the user
// files folder under a dated name and handed to the share service. Only
// internal accounts (isInternal()) may drop; for anyone else a drop does
// nothing. The drop arrives as QMimeData with file URLs. Main thread.
class DragDropService {
 public:
  using Clock = std::function<QDateTime()>;

  // Takes `userAccountStoreService`, `shareService`,
  // `screenCaptureStoreService` and `directoriesService` from `container`
  // eagerly.
  explicit DragDropService(Container& container = Container::shared(), Clock now = &QDateTime::currentDateTime);
  // A copy under way stops (its file is still where it was dropped from,
  // and nothing of the copy is left); the drops waiting behind it are not
  // taken in.
  ~DragDropService();

  // Always the copy operation.
  Qt::DropAction draggingEntered(const QMimeData* data) const;
  bool performDragOperation(const QMimeData* data) { return handleDrop(data); }

  // True when the drop holds regular local files to take in and the capture
  // folder is there. They are copied on the service's own queue, one drop
  // after another (the main thread never waits for a copy), and each copy
  // is shared on the main
  // thread once it is in; a copy that fails is logged and recorded. Entries
  // that are no regular local file (folders above all) are skipped; the
  // other files are still taken.
  bool handleDrop(const QMimeData* data);

  // Copies the file into the user files folder as droppedFileName() of now
  // (the folder is not created, a taken name fails), stamps the copy's
  // modification date with the same moment and shares it. False, logged and
  // recorded when the copy or the stamp fails; a copy whose stamp failed
  // stays unshared. Blocking.
  bool copyDroppedFile(const QUrl& fileURL);
  // The copy and the stamp alone, into `folder`; the copy's path. Any
  // thread. A copy `stopped` ends is no failure to report.
  static std::optional<QString> copyIn(const QUrl& fileURL, const QString& folder, const QDateTime& now,
                                       const std::function<bool()>& stopped = {});

  // "<name without extension> yyyy-MM-dd at HH.mm.ss.<extension>", e.g.
  // "photo 2025-03-05 at 14.07.09.jpg"; no dot and no extension for a name
  // without one.
  static QString droppedFileName(const QString& fileName, const QDateTime& date);

  // Whether the user's mail domain is one of the firm's own
  // (isInternalEmail() with EnvironmentHelper::internalMailDomains()).
  static bool isInternal(const User& user);

 private:
  QString userFilesFolder() const;

  Injected<UserAccountStoreService> userStore_;
  Injected<ShareService> shareService_;
  Injected<ScreenCaptureStoreService> screenCaptureStore_;
  Injected<DirectoriesService> directoriesService_;
  Clock now_;
  // Cleared with the service: a copy made later is not shared.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<std::atomic<bool>> ending_ = std::make_shared<std::atomic<bool>>(false);
  DispatchQueue copies_{QStringLiteral("com.kelvo.DragDropService.copies"), QoS::utility};
};

}  // namespace kelvo
