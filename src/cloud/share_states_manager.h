#pragma once

#include "core/atomic.h"
#include "core/share_state.h"
#include "core/share_states_service.h"
#include "platform/container/container.h"
#include "platform/dispatch/dispatch_queue.h"

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace kelvo {

class AlertsPresenterService;
class DirectoriesService;

// The upload state of every item ever shared, kept in "share_states.json" in
// the internal folder, and the progress of the uploads running now, kept in
// memory only. Container key `shareStatesService`.
//
// The file is a compact JSON array of {"id": <file path>, "state": <state>},
// written whole and atomically on a serial queue after every state change.
// When it is read at start:
// - an entry whose state is unknown, or that lacks a key, is skipped and the
//   others are kept;
// - a file that is not a JSON array at all is moved aside to
//   "share_states.json.bad" (never deleted) and the program starts with no
//   states;
// - `uploading` and `preparingForUploading` come back as `error`, since
//   nothing resumes an upload across a restart.
class ShareStatesManager final : public ShareStatesService,
                                 public ShareServiceScreenCaptureDelegate {
 public:
  static constexpr const char* fileName = "share_states.json";
  static constexpr const char* badFileSuffix = ".bad";

  // Takes `directoriesService` at once and `alertsPresenterService` when an
  // alert is shown; loads the file at once.
  explicit ShareStatesManager(Container& container = Container::shared());
  // Saves still queued are written before it returns.
  ~ShareStatesManager() override;

  ShareState state(const ScreenCapture& item) const override;
  std::optional<ProgressModel> progress(const ScreenCapture& item) const override;
  void setState(const ScreenCapturePtr& item, ShareState state) override { setState(item, state, nullptr); }
  void setDelegate(std::weak_ptr<ShareStatesServiceDelegate> delegate) override;

  void setState(const ScreenCapturePtr& item, ShareState state, const ErrorRef& error) override;
  void setProgress(const ScreenCapturePtr& item, qint64 fileSize, double progress) override;

  // The file's location, or none when the internal folder is unknown.
  std::optional<QString> statesFilePath() const;
  // Waits until every save scheduled so far has run.
  void waitForSaves();

  // The file's content for `states`.
  static QByteArray encode(const QHash<QString, ShareState>& states);
  // The states of a file's content: none when it is no JSON array at all;
  // entries that are not {"id": string, "state": known state} are skipped.
  static std::optional<QHash<QString, ShareState>> decode(const QByteArray& data, int* skipped = nullptr);

 private:
  // The file and the states it holds: shared with the queued saves, so a
  // save scheduled before the manager goes still writes the newest states.
  struct Storage {
    std::optional<QString> filePath;
    Atomic<QHash<QString, ShareState>> statesSet{{}, QStringLiteral("com.kelvo.statesSetQueue")};
    void save();
  };

  static std::optional<QString> computeStatesFilePath(Container& container);
  void loadOrCreate();
  bool loadStates();
  void scheduleSave();

  Container& container_;
  std::shared_ptr<Storage> storage_ = std::make_shared<Storage>();
  mutable Atomic<QHash<QString, ProgressModel>> progressSet_{{}, QStringLiteral("com.kelvo.progressSetQueue")};
  mutable std::mutex delegateMutex_;
  std::weak_ptr<ShareStatesServiceDelegate> delegate_;
  // Last: it is stopped first, while the sets are still there.
  DispatchQueue statesQueue_{QStringLiteral("com.tessmarkworks.Kelvo.ShareStatesServiceQueue")};
};

}  // namespace kelvo
