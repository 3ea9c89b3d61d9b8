#pragma once

#include "core/screen_capture.h"
#include "core/localized_error.h"
#include "core/share_state.h"

#include <memory>
#include <optional>

namespace kelvo {

// Told about share-state and upload-progress changes, on the thread that
// made the change. The capture store is the delegate.
class ShareStatesServiceDelegate {
 public:
  virtual ~ShareStatesServiceDelegate() = default;
  virtual void shareStateDidChange(const ScreenCapturePtr& item, ShareState state) = 0;
  virtual void progressDidChange(const ScreenCapturePtr& item, qint64 fileSize, double progress) = 0;
};

// The share state and upload progress of every capture item, keyed by the
// item's file path. Container key `shareStatesService`.
class ShareStatesService {
 public:
  virtual ~ShareStatesService() = default;

  // `unknown` when the item has none.
  virtual ShareState state(const ScreenCapture& item) const = 0;
  // None when there is no upload progress for the item.
  virtual std::optional<ProgressModel> progress(const ScreenCapture& item) const = 0;
  // Stores the state and tells the delegate.
  virtual void setState(const ScreenCapturePtr& item, ShareState state) = 0;

  // Held weakly.
  virtual void setDelegate(std::weak_ptr<ShareStatesServiceDelegate> delegate) = 0;
};

// Where the share service reports what happens to an upload: the share
// states service. Any thread.
class ShareServiceScreenCaptureDelegate {
 public:
  virtual ~ShareServiceScreenCaptureDelegate() = default;
  // Stores the state; with an error, the user is shown it in one alert.
  virtual void setState(const ScreenCapturePtr& item, ShareState state, const ErrorRef& error) = 0;
  // Memory only: progress is never written to disk.
  virtual void setProgress(const ScreenCapturePtr& item, qint64 fileSize, double progress) = 0;
};

}  // namespace kelvo
