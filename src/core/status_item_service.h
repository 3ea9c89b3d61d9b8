#pragma once

#include "platform/statusitem/status_item.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

// Something that shows progress; its updates run on the main thread.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  // Runs `update` on the main thread: at once when called there, else queued.
  virtual void updateOnMainActor(std::function<void()> update);
};

// What the status item shows as text and how wide it is: the upload
// percentage while files upload, the elapsed time while the screen is
// recorded. Container key `statusItemService`. Main thread, except
// updateOnMainActor() and setTitle(), which may be called from anywhere.
class StatusItemService : public ProgressDisplay {
 public:
  // The text the share service shows for an overall upload fraction: the
  // fraction times 100, truncated to an integer, and "%" (0.5 gives "50%").
  static QString progressText(double fraction);

  // The status item, handed over once by the start-up service; none until
  // then, and every operation that needs it does nothing.
  virtual std::shared_ptr<StatusItem> statusItem() const = 0;
  virtual void setStatusItem(std::shared_ptr<StatusItem> statusItem) = 0;
  // The item's normal length; -1 (variable) until the start-up service sets
  // the item's own length.
  virtual double statusBarDefaultWidth() const = 0;
  virtual void setStatusBarDefaultWidth(double width) = 0;
  // The item's length while a progress text shows: the button's width plus
  // the width of "100%" in the button's font (the normal length without a
  // font). Measured on first use and kept.
  virtual double fullProgressWidth() = 0;
  // While true, progress texts are not shown: the recording timer owns the
  // title.
  virtual bool ignoreProgressUpdates() const = 0;

  // Shows the text as the title with the widened item; none ends the
  // progress display. Nothing while ignoreProgressUpdates().
  virtual void showProgress(const std::optional<QString>& text) = 0;
  // True also clears the title and returns the item to its normal length.
  virtual void setIgnoreProgressUpdates(bool ignore) = 0;
  // Sets the title later, on the main queue; none clears it. The length
  // stays.
  virtual void setTitle(const std::optional<QString>& text) = 0;
};

}  // namespace kelvo
