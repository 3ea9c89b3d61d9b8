/*
 * Builds the form in which each shortcut action has a row, and records, removes and restores the
 * stored combinations. The rows come from sections(); a row's tag links its model, its widgets and
 * the handlers of its buttons. A click on a combination button sets editingItemModel_, key presses
 * then go through event and keyPressEvent to recordKeyCombo, and refreshRow ends the recording and
 * shows what is stored. The settings service holds the combinations, so a change is stored first
 * and the row refreshed afterwards. While the pane is shown the global hot keys are unregistered,
 * and hiding or destroying it registers them again.
 */
#include "settings/settings_shortcuts_view_controller.h"

#include "core/analytics_service.h"
#include "core/global_hot_keys_service.h"
#include "core/hot_key_settings_service.h"
#include "core/hot_keys_controller.h"
#include "core/menu_item_with_shortcut_helper.h"
#include "core/service_keys.h"
#include "platform/hotkeys/key_press_reader.h"
#include "platform/logging/log.h"
#include "platform/notificationcenter/notification_center.h"
#include "settings/settings_shortcut_button.h"
#include "settings/settings_shortcut_headline_view.h"
#include "settings/settings_shortcuts_view_fabric.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace kelvo {
namespace {

using K = ShortcutKey;

// These three lists serve twice: as sections of the form and as the groups by which recordingScope
// and restoreScope look for conflicts. Moving a key to another list changes both its row and its
// conflict check.
const std::vector<ShortcutKey> pinnedWindowActions{K::closeImageEditorWindow, K::closeImageEditorWindowAndSave,
                                                   K::copyText, K::obfuscateEmails};
const std::vector<ShortcutKey> globalActions{K::selectShortcut,           K::captureWindow,       K::recordWindow,
                                             K::toggleMenuBar,            K::takeFullScreenScreenshot,
                                             K::capturePreviousArea,      K::selectScreenArea};
const std::vector<ShortcutKey> menuBarActions{K::editHoveredItem,       K::copyHoveredItem,       K::deleteHoveredItem,
                                              K::selectHoveredItem,     K::selectAllVisibleItems, K::deleteSelectedItems,
                                              K::pasteFromPasteboardToItems};

bool contains(const std::vector<ShortcutKey>& keys, ShortcutKey key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::vector<ShortcutKey> concatenated(const std::vector<ShortcutKey>& a, const std::vector<ShortcutKey>& b) {
  std::vector<ShortcutKey> result = a;
  result.insert(result.end(), b.begin(), b.end());
  return result;
}

// Starts from all cases of the enum, not from the rows, so an action without a row would still
// count in a conflict check.
std::vector<ShortcutKey> allExceptPinnedWindow() {
  std::vector<ShortcutKey> result;
  for (ShortcutKey key : allCases<ShortcutKey>()) {
    if (!contains(pinnedWindowActions, key)) result.push_back(key);
  }
  return result;
}

// The list is taken by value, so the caller's group stays as it is; a key that is not in it
// changes nothing.
std::vector<ShortcutKey> without(std::vector<ShortcutKey> keys, ShortcutKey key) {
  keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
  return keys;
}

// The button is made without a parent; adding it to the row's layout in setupViews gives it one.
// The fallback text stands in when the style has no icon, and without a focus policy a click
// leaves the keyboard focus where it was.
QToolButton* rowToolButton(const QIcon& icon, const QString& fallback, const QString& name) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedSize(20, 20);
  button->setIconSize(QSize(14, 14));
  if (icon.isNull()) {
    button->setText(fallback);
  } else {
    button->setIcon(icon);
  }
  return button;
}

}  // namespace

// The order of this table is the order of the rows and therefore of the tags. An action added here
// gets its row without further code, but its conflict check still depends on the three lists
// above.
const std::vector<SettingsShortcutsViewController::Section>& SettingsShortcutsViewController::sections() {
  static const std::vector<Section> table{
      {QStringLiteral("shorcuts_settings_global_title"), globalActions},
      {QStringLiteral("Menu Bar"), menuBarActions},
      {QStringLiteral("shortcuts_settings_pinned_window"), pinnedWindowActions},
      {QStringLiteral("shortcuts_settings_screencapture_config"),
       {K::makeScreencast, K::copyToPasteboard, K::pinWindow, K::screenshotMode, K::screencastMode, K::gifMode,
        K::webcamToggle, K::microphoneToggle, K::pauseScreencast, K::stopScreencast, K::stopScreencastAndTrim}},
      {QStringLiteral("shortcuts_settings_annotations"),
       {K::deleteAnnotation, K::undoAnnotation, K::redoAnnotation, K::annotationTypeArrow, K::annotationTypeRectangle,
        K::annotationTypePen, K::annotationTypeText, K::annotationTypeObfuscate, K::annotationTypeHightlight,
        K::annotationTypeNumber}},
  };
  return table;
}

// The other actions whose combinations the new one for `key` must not repeat. A pinned-window
// action is compared with its own group and the global one, a menu bar action with the global and
// menu bar groups, and the rest with everything outside the pinned-window group. `key` itself is
// left out, so recording the combination a row already has is not a conflict.
std::vector<ShortcutKey> SettingsShortcutsViewController::recordingScope(ShortcutKey key) {
  if (contains(pinnedWindowActions, key)) return without(concatenated(pinnedWindowActions, globalActions), key);
  if (contains(menuBarActions, key)) return without(concatenated(globalActions, menuBarActions), key);
  return without(allExceptPinnedWindow(), key);
}

// Differs from recordingScope for menu bar actions only: their default is compared with every
// action outside the pinned-window group, so also with the capture and annotation actions.
std::vector<ShortcutKey> SettingsShortcutsViewController::restoreScope(ShortcutKey key) {
  if (contains(pinnedWindowActions, key)) return without(concatenated(pinnedWindowActions, globalActions), key);
  return without(allExceptPinnedWindow(), key);
}

bool SettingsShortcutsViewController::isForbidden(const KeyCombo& combo) {
  const std::optional<HotKeyChar> key = combo.key();
  // Only bare keys are refused: 1 alone is forbidden, 1 with a modifier passes. A combination
  // without a named key gives false here, and recordKeyCombo turns it away before asking.
  if (!key || combo.carbonModifiers != 0) return false;
  switch (*key) {
    case HotKeyChar::one:
    case HotKeyChar::two:
    case HotKeyChar::three:
    case HotKeyChar::four:
    case HotKeyChar::five:
    case HotKeyChar::escape:
      return true;
    default:
      return false;
  }
}

SettingsShortcutsViewController::SettingsShortcutsViewController(Container& container, QWidget* parent)
    : SettingsChildViewController(container, parent),
      hotKeySettings_(service_keys::hotkeySettingsService, container),
      analyticsService_(service_keys::analyticsService, container),
      globalHotKeysService_(service_keys::globalHotKeysService, container),
      scrollView_(new ExtendedScrollView) {
  setObjectName(QStringLiteral("SettingsShortcutsViewController"));
  // Takes the keyboard focus while a row is recorded.
  setFocusPolicy(Qt::ClickFocus);
  // Tags count on across the sections: the first has 0 to 6, the second 7 to 13, and the 39 rows
  // end at 38. A tag therefore equals the row's index in allRows_, which the lookups by index rely
  // on.
  int tag = 0;
  for (const Section& section : sections()) {
    for (ShortcutKey key : section.actions) allRows_.push_back({tag++, key});
  }
  freeTag_ = tag;
}

SettingsShortcutsViewController::~SettingsShortcutsViewController() {
  // Destroyed while shown (the window went away with it): the hot keys come
  // back all the same.
  restoreHotKeys();
}

// Creates the widgets once, in the order of allRows_, and places them at the end, when the lists
// that placeDocument walks are filled.
void SettingsShortcutsViewController::setupViews() {
  SettingsShortcutsViewFabric::embedScrollView(this, scrollView_, -35);
  documentView_ = new QWidget;
  documentView_->setObjectName(QStringLiteral("shortcutsDocumentView"));
  SettingsShortcutsViewFabric::embedDocumentView(documentView_, scrollView_);
  // A resize of the document reaches eventFilter, which places the rows anew; resizeEvent sees
  // only the pane's own size.
  documentView_->installEventFilter(this);

  // The row index is not restarted for a section, so sectionFirstRow_ becomes 0, 7, 14, 18, 29.
  std::size_t row = 0;
  for (const Section& section : sections()) {
    auto* headline = new SettingsShortcutHeadlineView(qtTrId(section.headlineKey.toUtf8().constData()), documentView_);
    headlines_.push_back(headline);
    sectionFirstRow_.push_back(row);
    for (std::size_t i = 0; i < section.actions.size(); ++i, ++row) {
      const ShortcutItemModel& model = allRows_[row];
      auto* label = new QLabel(shortcut_key::title(model.shortcutKey) + QStringLiteral(":"), documentView_);
      label->setTextFormat(Qt::PlainText);

      auto* button = new SettingsShortcutButton(documentView_);
      button->setTag(model.tag);
      button->setObjectName(QStringLiteral("shortcutButton_%1").arg(rawValue(model.shortcutKey)));
      connect(button, &QPushButton::clicked, this, [this, tag = model.tag] { takeScreenshotEditHotKeyButtonTapped(tag); });

      auto* remove = rowToolButton(style()->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("✕"),
                                   QStringLiteral("removeShortcutButton_%1").arg(rawValue(model.shortcutKey)));
      connect(remove, &QToolButton::clicked, this, [this, tag = model.tag] { removeShortcutHotKeyButtonTapped(tag); });
      auto* restore = rowToolButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("↺"),
                                    QStringLiteral("restoreDefaultButton_%1").arg(rawValue(model.shortcutKey)));
      connect(restore, &QToolButton::clicked, this, [this, tag = model.tag] { restoreDefaultHotKey(tag); });

      auto* stack = new QWidget(documentView_);
      auto* stackLayout = new QHBoxLayout(stack);
      stackLayout->setContentsMargins(0, 0, 0, 0);
      stackLayout->setSpacing(1);
      stackLayout->addWidget(remove);
      stackLayout->addWidget(restore);
      // A hidden button takes no room in the layout, and the stretch takes up what is free, so a
      // restore button shown alone moves to the left edge.
      stackLayout->addStretch(1);

      // Each list gets exactly one entry per row; skipping one would shift the later rows against
      // their tags.
      labels_.push_back(label);
      buttons_.push_back(button);
      removeShortcutButtons_.push_back(remove);
      resetDefaultsButtons_.push_back(restore);
      rowButtonStacks_.push_back(stack);
    }
  }

  bottomSeparator_ = new QFrame(this);
  bottomSeparator_->setFrameShape(QFrame::HLine);
  bottomSeparator_->setFrameShadow(QFrame::Sunken);
  resetAllButton_ = makeButton(qtTrId("shortcuts_settings_reset_all"), [this] { resetAllPressed(); });
  resetAllButton_->setObjectName(QStringLiteral("resetAllButton"));
  deleteAllButton_ = makeButton(qtTrId("shortcuts_settings_delete_all"), [this] { deleteAllShortcuts(); });
  deleteAllButton_->setObjectName(QStringLiteral("deleteAllButton"));
  for (QPushButton* button : {resetAllButton_, deleteAllButton_}) button->setFocusPolicy(Qt::NoFocus);
  messageLabel_ = new QLabel(this);
  messageLabel_->setObjectName(QStringLiteral("shortcutsMessageLabel"));
  messageLabel_->setTextFormat(Qt::PlainText);
  messageLabel_->setAlignment(Qt::AlignCenter);
  // Hidden explicitly, because showMessage and placeBottomBand ask isHidden(), which also gives
  // the right answer while the pane itself is not yet visible.
  messageLabel_->hide();
  bottomButtons_ = new QWidget(this);
  auto* bottomLayout = new QHBoxLayout(bottomButtons_);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  bottomLayout->setSpacing(10);
  bottomLayout->addWidget(resetAllButton_);
  bottomLayout->addWidget(deleteAllButton_);
  placeDocument();
  placeBottomBand();
}

// Places headlines and rows from top to bottom for the document's present width, each measured
// from the one above it, and then sets the height the scroll view has to scroll.
void SettingsShortcutsViewController::placeDocument() {
  if (!documentView_) return;
  const int width = documentView_->width();
  int lastButtonBottom = 0;
  QWidget* previousLabel = nullptr;
  for (std::size_t section = 0; section < headlines_.size(); ++section) {
    QWidget* headline = headlines_[section];
    const int headlineTop = section == 0 ? 0 : lastButtonBottom + 13;
    headline->setGeometry(5, headlineTop, std::max(0, width - 10), headline->sizeHint().height());
    const std::size_t first = sectionFirstRow_[section];
    // A section ends where the next begins, the last one at the number of labels: the second
    // covers rows 7 to 13, the last 29 to 38.
    const std::size_t end = section + 1 < sectionFirstRow_.size() ? sectionFirstRow_[section + 1] : labels_.size();
    for (std::size_t row = first; row < end; ++row) {
      QLabel* label = labels_[row];
      const int labelHeight = label->sizeHint().height();
      // QRect's bottom() is the last pixel inside, hence the added 1. Under a headline at 0 with a
      // height of 15, bottom() is 14 and the first label starts at 30.
      const int top = row == first ? headline->geometry().bottom() + 1 + 15 : previousLabel->geometry().bottom() + 1 + 10;
      // The label runs to the document's trailing edge, under the buttons.
      label->setGeometry(16, top, std::max(0, std::min(width, 266 - 4) - 16), labelHeight);
      // The label ends at 262 at the latest, 4 pixels before the button, so a long title can be
      // cut off; the tooltip shows it whole.
      label->setToolTip(label->text());
      SettingsShortcutButton* button = buttons_[row];
      // Button and tool buttons are centred on the label's line. With a label at 30 and 17 high
      // the centre is 38, the 25 high button starts at 26 and the stack at 28. The stack's 41
      // pixels are two buttons of 20 and the spacing of 1.
      const int centre = top + labelHeight / 2;
      button->move(266, centre - button->height() / 2);
      QWidget* stack = rowButtonStacks_[row];
      stack->setGeometry(266 + button->width() + 5, button->y() + (button->height() - 20) / 2, 41, 20);
      lastButtonBottom = button->geometry().bottom() + 1;
      previousLabel = label;
    }
  }
  documentView_->setMinimumHeight(lastButtonBottom + 10);
}

void SettingsShortcutsViewController::placeBottomBand() {
  // A resize can come before setupViews has made the widgets.
  if (!bottomSeparator_) return;
  // A message takes a line of its own between the form and the band.
  const int messageHeight = messageLabel_->isHidden() ? 0 : messageLabel_->sizeHint().height() + 8;
  const int scrollBottom = std::max(0, height() - 35);
  // At a height of 400 scrollBottom is 365. A message 16 high makes messageHeight 24: the scroll
  // view ends at 341 and the text takes 345 to 361, with 4 pixels free above and below.
  scrollView_->setGeometry(0, 0, width(), std::max(0, scrollBottom - messageHeight));
  if (messageHeight > 0) messageLabel_->setGeometry(5, scrollBottom - messageHeight + 4, std::max(0, width() - 10), messageHeight - 8);
  bottomSeparator_->setGeometry(5, scrollBottom + 1, std::max(0, width() - 10), 1);
  const QSize buttons = bottomButtons_->sizeHint();
  // Centred in the band under the separator.
  const int bandTop = scrollBottom + 2;
  const int top = bandTop + std::max(0, (height() - bandTop - buttons.height()) / 2);
  bottomButtons_->setGeometry((width() - buttons.width()) / 2, top, buttons.width(), buttons.height());
}

void SettingsShortcutsViewController::resizeEvent(QResizeEvent* event) {
  SettingsChildViewController::resizeEvent(event);
  placeBottomBand();
}

// Goes through refreshRow, so loading the values also ends a recording in progress.
void SettingsShortcutsViewController::loadValues() {
  for (const ShortcutItemModel& row : allRows_) refreshRow(row.tag, row.shortcutKey);
}

// Gives a copy of the row's model, or nothing for a tag no row has; the button handlers then
// return without a change.
std::optional<ShortcutItemModel> SettingsShortcutsViewController::itemModel(int tag) const {
  for (const ShortcutItemModel& row : allRows_) {
    if (row.tag == tag) return row;
  }
  return std::nullopt;
}

SettingsShortcutButton* SettingsShortcutsViewController::button(int tag) const {
  for (SettingsShortcutButton* button : buttons_) {
    if (button->tag() == tag) return button;
  }
  return nullptr;
}

// The tag is used directly as the index. The range check also covers the time before setupViews,
// when the list is empty.
QToolButton* SettingsShortcutsViewController::removeShortcutButton(int tag) const {
  if (tag < 0 || std::size_t(tag) >= removeShortcutButtons_.size()) return nullptr;
  return removeShortcutButtons_[std::size_t(tag)];
}

QToolButton* SettingsShortcutsViewController::resetDefaultsButton(int tag) const {
  if (tag < 0 || std::size_t(tag) >= resetDefaultsButtons_.size()) return nullptr;
  return resetDefaultsButtons_[std::size_t(tag)];
}

QLabel* SettingsShortcutsViewController::label(int tag) const {
  if (tag < 0 || std::size_t(tag) >= labels_.size()) return nullptr;
  return labels_[std::size_t(tag)];
}

// Ends a recording and shows the stored combination. Callers must have written the new value
// before, since the text and the visibility of both tool buttons are read back from the settings.
void SettingsShortcutsViewController::refreshRow(int tag, ShortcutKey action) {
  // A set editingItemModel_ is the sign that the keyboard may be grabbed, so the grab is released
  // before the model is cleared.
  if (editingItemModel_) releaseKeyboard();
  editingItemModel_.reset();
  const std::optional<KeyCombo> stored = hotKeySettings_->shortcut(action);
  if (SettingsShortcutButton* shown = button(tag)) {
    shown->setRecording(false);
    shown->setText(stored ? MenuItemWithShortcutHelper::nativeText(*stored) : qtTrId("shortcuts_settings_not_set"));
  }
  // Posted on every refresh, whether or not the combination changed.
  NotificationCenter::defaultCenter().post(notifications::hotKeysSettingsWereUpdated);
  if (QToolButton* remove = removeShortcutButton(tag)) remove->setVisible(stored.has_value());
  if (QToolButton* restore = resetDefaultsButton(tag)) {
    // Restoring is offered only where there is a default and the row differs from it. With a
    // default and nothing stored the button shows; with the default stored, or no default at all,
    // it is hidden.
    const std::optional<KeyCombo> defaultCombo = shortcut_key::defaultKeyCombo(action);
    bool shown = false;
    if (defaultCombo) shown = !stored || *stored != *defaultCombo;
    restore->setVisible(shown);
  }
}

void SettingsShortcutsViewController::refreshAllRows() {
  for (const ShortcutItemModel& row : allRows_) refreshRow(row.tag, row.shortcutKey);
  NotificationCenter::defaultCenter().post(notifications::hotKeysSettingsWereUpdated);
}

// Starts recording for the row, or keeps it going when the same row is clicked again. Nothing is
// stored here; the next accepted key press does that.
void SettingsShortcutsViewController::takeScreenshotEditHotKeyButtonTapped(int tag) {
  setFocus(Qt::OtherFocusReason);
  const std::optional<ShortcutItemModel> row = itemModel(tag);
  if (!row) return;
  // Clicking another row while recording moves the recording there.
  if (editingItemModel_ && editingItemModel_->tag != tag) {
    // The row left behind gets back its stored text and thin border directly. refreshRow is not
    // used, as it would release the keyboard and post a notification between the two rows.
    if (const std::optional<KeyCombo> stored = hotKeySettings_->shortcut(editingItemModel_->shortcutKey);
        SettingsShortcutButton* previous = button(editingItemModel_->tag)) {
      previous->setRecording(false);
      previous->setText(stored ? MenuItemWithShortcutHelper::nativeText(*stored) : qtTrId("shortcuts_settings_not_set"));
    }
  }
  editingItemModel_ = row;
  if (SettingsShortcutButton* shown = button(tag)) {
    shown->setText(qtTrId("shortcuts_settings_press_combination"));
    shown->setRecording(true);
  }
  // A message from an earlier attempt no longer applies.
  showMessage(QString());
  // The whole keyboard, also the combinations other programs have grabbed
  // from the desktop: those would never reach the pane otherwise.
  if (isVisible()) grabKeyboard();
}

// An unfinished recording has stored nothing, so refreshing the row brings back its previous
// combination. Without a recording the call does nothing, so event and hideEvent need not check
// first.
void SettingsShortcutsViewController::stopRecording() {
  if (!editingItemModel_) return;
  const ShortcutItemModel editing = *editingItemModel_;
  refreshRow(editing.tag, editing.shortcutKey);
}

void SettingsShortcutsViewController::showMessage(const QString& message) {
  // Clearing a message that is not shown needs no new placing; before setupViews there is no label
  // to write to.
  if (!messageLabel_ || (message.isEmpty() && messageLabel_->isHidden())) return;
  messageLabel_->setText(message);
  messageLabel_->setVisible(!message.isEmpty());
  // The label's visibility decides how much height the scroll view gives up, so the band is placed
  // after it has changed.
  placeBottomBand();
}

bool SettingsShortcutsViewController::usedInScope(const KeyCombo& combo, const std::vector<ShortcutKey>& scope) const {
  for (ShortcutKey key : scope) {
    const std::optional<KeyCombo> stored = hotKeySettings_->shortcut(key);
    // Actions without a combination never conflict, so any number of them can be unset at once.
    if (stored && *stored == combo) return true;
  }
  return false;
}

// Tests the combination from the cheapest check on and stores it only if all pass. After
// noNamedKey, forbiddenKey and alreadyUsed the row keeps recording, so the user can press
// something else; heldByAnotherProgram and stored end the recording.
SettingsShortcutsViewController::RecordResult SettingsShortcutsViewController::recordKeyCombo(const KeyCombo& combo) {
  if (!editingItemModel_) return RecordResult::notRecording;
  const std::optional<HotKeyChar> key = combo.key();
  if (!key) return RecordResult::noNamedKey;
  if (isForbidden(combo)) {
    Log::debug(QStringLiteral("Key \"%1\" in forbidden codes").arg(rawValue(*key)));
    return RecordResult::forbiddenKey;
  }
  const ShortcutItemModel editing = *editingItemModel_;
  if (usedInScope(combo, recordingScope(editing.shortcutKey))) {
    Log::debug(QStringLiteral("The combination already exists = %1").arg(combo.description()));
    return RecordResult::alreadyUsed;
  }
  if (HotKeysController::isHeldByAnotherProgram(combo)) {
    // It would never reach this program: the row keeps what it has.
    const QString text = MenuItemWithShortcutHelper::nativeText(combo);
    Log::info(QStringLiteral("The combination %1 is held by another program").arg(text));
    refreshRow(editing.tag, editing.shortcutKey);
    showMessage(qtTrId("shortcuts_settings_held_by_another_program").arg(text));
    return RecordResult::heldByAnotherProgram;
  }
  // Stored before refreshRow, which reads the settings again to show the row.
  hotKeySettings_->setShortcut(combo, editing.shortcutKey);
  Log::info(QStringLiteral("The shortcut %1 is recorded for %2")
                .arg(MenuItemWithShortcutHelper::nativeText(combo), rawValue(editing.shortcutKey)));
  sendSuperProperties();
  refreshRow(editing.tag, editing.shortcutKey);
  return RecordResult::stored;
}

void SettingsShortcutsViewController::removeShortcutHotKeyButtonTapped(int tag) {
  const std::optional<ShortcutItemModel> row = itemModel(tag);
  if (!row) return;
  // An empty optional stands for no combination; the row then reads as not set and loses its
  // remove button.
  hotKeySettings_->setShortcut(std::nullopt, row->shortcutKey);
  sendSuperProperties();
  refreshRow(row->tag, row->shortcutKey);
}

// Asks only when a different combination would be lost: with B stored and A as default the user
// must confirm, with nothing stored the default is taken at once. A default already used within
// restoreScope leaves the row unchanged.
void SettingsShortcutsViewController::restoreDefaultHotKey(int tag) {
  const std::optional<ShortcutItemModel> row = itemModel(tag);
  if (!row) return;
  const std::optional<KeyCombo> stored = hotKeySettings_->shortcut(row->shortcutKey);
  const std::optional<KeyCombo> defaultCombo = shortcut_key::defaultKeyCombo(row->shortcutKey);
  if (stored && stored != defaultCombo) {
    const Alert alert{qtTrId("shortcuts_settings_restore_alert_title"), qtTrId("shortcuts_settings_restore_alert_text"),
                      qtTrId("shortcuts_settings_restore_confirm_btn"), qtTrId("shortcuts_settings_restore_cancel_btn")};
    if (!confirm(alert)) return;
  }
  if (defaultCombo && usedInScope(*defaultCombo, restoreScope(row->shortcutKey))) {
    Log::debug(QStringLiteral("The default hotkey already exists = %1").arg(defaultCombo->description()));
    return;
  }
  hotKeySettings_->setShortcut(defaultCombo, row->shortcutKey);
  sendSuperProperties();
  refreshRow(row->tag, row->shortcutKey);
}

void SettingsShortcutsViewController::resetAllPressed() {
  const Alert alert{qtTrId("shortcuts_settings_reset_alert_title"), qtTrId("shortcuts_settings_reset_alert_text"),
                    qtTrId("shortcuts_settings_reset_confirm_btn"), qtTrId("shortcuts_settings_reset_cancel_btn")};
  if (!confirm(alert)) return;
  // Covers all cases of the enum, not only the rows, and checks no conflicts, since all defaults
  // are put back together.
  for (ShortcutKey key : allCases<ShortcutKey>()) hotKeySettings_->setShortcut(shortcut_key::defaultKeyCombo(key), key);
  refreshAllRows();
}

void SettingsShortcutsViewController::deleteAllShortcuts() {
  const Alert alert{qtTrId("shortcuts_settings_delete_alert_title"), qtTrId("shortcuts_settings_delete_alert_text"),
                    qtTrId("shortcuts_settings_delete_confirm_btn"), qtTrId("shortcuts_settings_delete_cancel_btn")};
  if (!confirm(alert)) return;
  // As in resetAllPressed, the rows are refreshed once after the loop, when every action has its
  // new value.
  for (ShortcutKey key : allCases<ShortcutKey>()) hotKeySettings_->setShortcut(std::nullopt, key);
  refreshAllRows();
}

bool SettingsShortcutsViewController::confirm(const Alert& alert) {
  // A handler set in confirm_ answers instead of the dialog, so no window opens and nothing waits
  // for the user.
  if (confirm_) return confirm_(alert);
  QMessageBox box(window());
  box.setIcon(QMessageBox::Warning);
  box.setText(alert.message);
  box.setInformativeText(alert.informativeText);
  QPushButton* confirmButton = box.addButton(alert.confirm, QMessageBox::AcceptRole);
  box.addButton(alert.cancel, QMessageBox::RejectRole);
  box.setDefaultButton(confirmButton);
  box.exec();
  // Only the confirming button counts as consent; closing the box or pressing Escape gives false.
  // As that button is the default one, Enter confirms.
  return box.clickedButton() == confirmButton;
}

void SettingsShortcutsViewController::sendSuperProperties() {
  if (analyticsService_) analyticsService_->sendSuperProperties();
}

void SettingsShortcutsViewController::keyPressEvent(QKeyEvent* event) {
  if (!editingItemModel_) return SettingsChildViewController::keyPressEvent(event);
  // Accepted before it is read, so that a key which gives no combination does not travel on to the
  // parent widgets during a recording.
  event->accept();
  // Modifier keys alone and keys without a name are not combinations; the
  // recording goes on.
  const std::optional<StoredKeyPress> press = key_press_reader::read(*event);
  if (!press) return;
  recordKeyCombo(KeyCombo(press->carbonKeyCode, press->carbonModifiers));
}

bool SettingsShortcutsViewController::event(QEvent* event) {
  // The keyboard is held only while the user stays with the window.
  if (event->type() == QEvent::WindowDeactivate) stopRecording();
  if (editingItemModel_) {
    // While recording every key is the pane's: no menu shortcut, no focus
    // change by Tab, no window closing by Escape.
    if (event->type() == QEvent::ShortcutOverride) {
      // Accepting the override tells Qt to deliver the key as a KeyPress instead of triggering a
      // shortcut; the branch below then receives it.
      event->accept();
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      // Called directly because QWidget's own event() would use Tab and Backtab to move the focus.
      keyPressEvent(static_cast<QKeyEvent*>(event));
      return true;
    }
  }
  return SettingsChildViewController::event(event);
}

// Only watches: the event goes on to the base class, so the document still handles its own resize.
bool SettingsShortcutsViewController::eventFilter(QObject* watched, QEvent* event) {
  // The form follows the width the scroll view gives its document.
  if (watched == documentView_ && event->type() == QEvent::Resize) placeDocument();
  return SettingsChildViewController::eventFilter(watched, event);
}

void SettingsShortcutsViewController::showEvent(QShowEvent* event) {
  SettingsChildViewController::showEvent(event);
  releaseHotKeys();
}

// The recording ends and the keyboard is given back before the global hot keys are registered
// again.
void SettingsShortcutsViewController::hideEvent(QHideEvent* event) {
  stopRecording();
  showMessage(QString());
  SettingsChildViewController::hideEvent(event);
  restoreHotKeys();
}

void SettingsShortcutsViewController::releaseHotKeys() {
  // hotKeysReleased_ is set only after a real unregistering, so repeated show events release once
  // and restoreHotKeys acts only when there is something to bring back.
  if (hotKeysReleased_ || !globalHotKeysService_) return;
  globalHotKeysService_->unregisterHotKeys();
  hotKeysReleased_ = true;
  Log::info(QStringLiteral("The global hot keys are released while the shortcuts are edited"));
}

void SettingsShortcutsViewController::restoreHotKeys() {
  if (!hotKeysReleased_) return;
  // Cleared first, so that the destructor after a hideEvent does not register the hot keys a
  // second time.
  hotKeysReleased_ = false;
  if (globalHotKeysService_) globalHotKeysService_->registerHotKeys();
  Log::info(QStringLiteral("The global hot keys are registered again after editing the shortcuts"));
}

}  // namespace kelvo
