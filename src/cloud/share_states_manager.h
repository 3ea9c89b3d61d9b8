#pragma once

#include "core/atomic.h"
#include "core/share_state.h"
#include "core/share_states_service.h"
#include "platform/container/container.h"
#include "platform/dispatch/dispatch_queue.h"

#include <QHash>
#include <QIODevice>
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
// It is decoded while it is read, so a large file is never held whole.
// When it is read at start:
// - an entry whose state is unknown, or that lacks a key, is skipped and the
//   others are kept; since the next save leaves out what was skipped (and
//   members other than "id" and "state"), the file as it was is kept first
//   as "share_states.json.bad";
// - a file that is not a JSON array at all, is no regular file (a FIFO, a
//   device) or is far larger than any list of states is moved aside to
//   "share_states.json.bad" (never deleted) and the program starts with no
//   states;
// - an aside copy never replaces an earlier one: the next is ".bad-2",
//   ".bad-3", ...;
// - `uploading` and `preparingForUploading` come back as `error`, since
//   nothing resumes an upload across a restart.
class ShareStatesManager final : public ShareStatesService,
                                 public ShareServiceScreenCaptureDelegate {
 public:
  static constexpr const char* fileName = "share_states.json";
  static constexpr const char* badFileSuffix = ".bad";
  // A states file larger than this is kept aside unread.
  static constexpr qint64 maximumFileSize = qint64(256) * 1024 * 1024;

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

  struct Decoded {
    // None when the content is no JSON array at all (`failure` says why).
    std::optional<QHash<QString, ShareState>> states;
    QString failure;
    // Entries that are not {"id": string, "state": known state}: skipped.
    int skipped = 0;
    // Members other than "id" and "state" of the entries kept.
    int unknownMembers = 0;
  };
  // The states of a file's content, read from `device` as it comes.
  static Decoded decode(QIODevice& device);
  static Decoded decode(const QByteArray& data);

 private:
  // The file and the states it holds: shared with the queued saves, so a
  // save scheduled before the manager goes still writes the newest states.
  struct Storage {
    std::optional<QString> filePath;
    // Set when the file held what a save would leave out: the file as it
    // was is kept aside before the first save (saves queue only).
    bool keepBeforeSave = false;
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
