#pragma once

#include "settings/setting_help.h"

#include <QWidget>

#include <functional>

namespace kelvo {

// The content of a help popover: the title (when there is one) in semibold
// 13, the message in 12, and a "Learn more" link button when the help has a
// page; 12 pixels of room on every side of a 280-wide column.
class SettingHelpPopoverViewController final : public QWidget {
  Q_OBJECT

 public:
  // Opens a page in the browser; answers whether it could.
  using OpenURL = std::function<bool(const QUrl& url)>;

  explicit SettingHelpPopoverViewController(SettingHelp help, QWidget* parent = nullptr);

  const SettingHelp& help() const { return help_; }
  // Opens the help's page; without one nothing happens.
  void openLearnMore();
  // For tests: where pages are opened (the desktop's browser by default).
  void setOpenURL(OpenURL openURL) { openURL_ = std::move(openURL); }

 private:
  const SettingHelp help_;
  OpenURL openURL_;
};

}  // namespace kelvo
