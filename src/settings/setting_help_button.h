#pragma once

#include "settings/setting_help.h"

#include <QFrame>
#include <QPointer>
#include <QToolButton>

namespace kelvo {

class SettingHelpPopoverViewController;

// The transient panel a help button opens: a popup frame that closes on a
// click anywhere outside it or on Escape. A click on its own help button
// only closes it, so that the button toggles it.
class SettingHelpPopover final : public QFrame {
  Q_OBJECT

 public:
  SettingHelpPopover(QWidget* anchor, SettingHelp help);

  SettingHelpPopoverViewController* contentViewController() const { return content_; }
  // Shows it above the anchor (its top edge), centred on it and kept on the
  // anchor's screen.
  void showRelativeToAnchor();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QPointer<QWidget> anchor_;
  SettingHelpPopoverViewController* content_;
};

// The small "?" button beside a settings row; a click toggles its help
// popover, made on the first click and reused.
class SettingHelpButton final : public QToolButton {
  Q_OBJECT

 public:
  explicit SettingHelpButton(SettingHelp help, QWidget* parent = nullptr);
  ~SettingHelpButton() override;

  const SettingHelp& help() const { return help_; }
  // Closes the popover when it is shown, else shows it.
  void togglePopover();
  // The popover; null before the first click.
  SettingHelpPopover* popover() const { return popover_; }

 private:
  const SettingHelp help_;
  QPointer<SettingHelpPopover> popover_;
};

}  // namespace kelvo
