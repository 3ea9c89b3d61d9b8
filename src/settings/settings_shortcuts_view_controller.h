#pragma once

#include "controls/extended_scroll_view.h"
#include "core/key_combo.h"
#include "core/optional_injected.h"
#include "core/shortcut_key.h"
#include "settings/settings_child_view_controller.h"
#include "settings/shortcut_item_model.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class QPushButton;
class QFrame;

namespace kelvo {

class AnalyticsService;
class GlobalHotKeysService;
class HotKeySettingsService;
class SettingsShortcutButton;

// The Shortcuts tab: every shortcut action but one in five titled sections,
// each row with the action's combination, a button that removes it and one
// that restores its default; below the form, "reset all" and "delete all".
// Clicking a combination records the next combination pressed. Every change
// is stored at once and announced with "hotKeysSettingsWereUpdated".
//
// While the pane is on screen the global hot keys are released, so a
// combination pressed is recorded instead of acted on; they are registered
// again once, when the pane leaves the screen. While a row is recorded the
// pane holds the whole keyboard, so that a combination another program has
// grabbed reaches it too: such a combination is refused with a word in the
// pane, and the row keeps its combination.
class SettingsShortcutsViewController final : public SettingsChildViewController {
  Q_OBJECT

 public:
  // A modal question; answers whether the user chose `confirm`.
  struct Alert {
    QString message;
    QString informativeText;
    QString confirm;
    QString cancel;
  };
  using Confirm = std::function<bool(const Alert& alert)>;

  // What became of a combination pressed while recording.
  enum class RecordResult { notRecording, noNamedKey, forbiddenKey, alreadyUsed, heldByAnotherProgram, stored };

  struct Section {
    QString headlineKey;
    std::vector<ShortcutKey> actions;
  };
  // The five sections in display order.
  static const std::vector<Section>& sections();

  // The actions whose combinations a new combination of `key` may not
  // repeat, and those its default may not repeat; `key` itself left out.
  static std::vector<ShortcutKey> recordingScope(ShortcutKey key);
  static std::vector<ShortcutKey> restoreScope(ShortcutKey key);
  // 1 to 5 of the main keyboard and Escape, refused without a modifier.
  static bool isForbidden(const KeyCombo& combo);

  explicit SettingsShortcutsViewController(Container& container = Container::shared(), QWidget* parent = nullptr);
  ~SettingsShortcutsViewController() override;

  // For tests and other front ends: the questions before restoring,
  // resetting and deleting (a modal message box by default).
  void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

  // The list of all rows: the five sections' rows in display order.
  const std::vector<ShortcutItemModel>& allRows() const { return allRows_; }
  std::optional<ShortcutItemModel> itemModel(int tag) const;
  const std::optional<ShortcutItemModel>& editingItemModel() const { return editingItemModel_; }
  SettingsShortcutButton* button(int tag) const;
  QToolButton* removeShortcutButton(int tag) const;
  QToolButton* resetDefaultsButton(int tag) const;
  QLabel* label(int tag) const;
  QPushButton* resetAllButton() const { return resetAllButton_; }
  QPushButton* deleteAllButton() const { return deleteAllButton_; }
  // The line above the bottom buttons that says why a combination was
  // refused; hidden until one is.
  QLabel* messageLabel() const { return messageLabel_; }
  ExtendedScrollView* scrollView() const { return scrollView_; }
  // Whether the pane holds the global hot keys released.
  bool holdsHotKeysReleased() const { return hotKeysReleased_; }

  // The row actions (what its buttons do).
  void takeScreenshotEditHotKeyButtonTapped(int tag);
  RecordResult recordKeyCombo(const KeyCombo& combo);
  void removeShortcutHotKeyButtonTapped(int tag);
  void restoreDefaultHotKey(int tag);
  void resetAllPressed();
  void deleteAllShortcuts();

 protected:
  void setupViews() override;
  void loadValues() override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshRow(int tag, ShortcutKey action);
  // Ends a recording, if one runs, showing the row's stored combination.
  void stopRecording();
  void showMessage(const QString& message);
  void refreshAllRows();
  void placeDocument();
  void placeBottomBand();
  void releaseHotKeys();
  void restoreHotKeys();
  bool usedInScope(const KeyCombo& combo, const std::vector<ShortcutKey>& scope) const;
  bool confirm(const Alert& alert);
  void sendSuperProperties();

  Injected<HotKeySettingsService> hotKeySettings_;
  OptionalInjected<AnalyticsService> analyticsService_;
  OptionalInjected<GlobalHotKeysService> globalHotKeysService_;

  ExtendedScrollView* scrollView_;
  QWidget* documentView_ = nullptr;
  QFrame* bottomSeparator_ = nullptr;
  QWidget* bottomButtons_ = nullptr;
  QPushButton* resetAllButton_ = nullptr;
  QPushButton* deleteAllButton_ = nullptr;
  QLabel* messageLabel_ = nullptr;

  std::optional<ShortcutItemModel> editingItemModel_;
  std::vector<ShortcutItemModel> allRows_;
  std::vector<QWidget*> headlines_;
  std::vector<QLabel*> labels_;
  std::vector<SettingsShortcutButton*> buttons_;
  std::vector<QToolButton*> removeShortcutButtons_;
  std::vector<QToolButton*> resetDefaultsButtons_;
  std::vector<QWidget*> rowButtonStacks_;
  std::vector<std::size_t> sectionFirstRow_;
  int freeTag_ = 0;
  bool hotKeysReleased_ = false;
  Confirm confirm_;
};

}  // namespace kelvo
