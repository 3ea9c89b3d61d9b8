/*
 * Holds the status item together with the widths and the flag that decide how progress is shown on
 * it. Until an item with a button is set, the calls that change its title or length have no
 * effect.
 */
#pragma once

#include "core/status_item_service.h"

#include <memory>
#include <optional>

namespace kelvo {

// Must be owned by a shared_ptr: setTitle takes a weak pointer to itself, which is otherwise
// empty.
class StatusItemManager final : public StatusItemService, public std::enable_shared_from_this<StatusItemManager> {
 public:
  // No status item yet, default width -1, the full-progress width not yet
  // measured, progress updates not ignored.
  StatusItemManager() = default;

  std::shared_ptr<StatusItem> statusItem() const override { return statusItem_; }
  void setStatusItem(std::shared_ptr<StatusItem> statusItem) override { statusItem_ = std::move(statusItem); }
  double statusBarDefaultWidth() const override { return statusBarDefaultWidth_; }
  void setStatusBarDefaultWidth(double width) override { statusBarDefaultWidth_ = width; }
  double fullProgressWidth() override;
  bool ignoreProgressUpdates() const override { return ignoreProgressUpdates_; }

  void showProgress(const std::optional<QString>& text) override;
  void setIgnoreProgressUpdates(bool ignore) override;
  void setTitle(const std::optional<QString>& text) override;

 private:
  // Null without an item or its button; the pointer is borrowed from statusItem_.
  StatusItem* button() const;

  std::shared_ptr<StatusItem> statusItem_;
  double statusBarDefaultWidth_ = variableStatusItemLength;
  // Empty until fullProgressWidth() is first called.
  std::optional<double> fullProgressWidth_;
  bool ignoreProgressUpdates_ = false;
};

}  // namespace kelvo
