/*
 * Gives each shortcut action a compile-time identity and ties it to a fixed string and, through
 * two functions, to a title and an optional first combination. Code passes the enum value around,
 * while the string from the table stands for the action wherever it has to outlive the process. A
 * new action therefore needs an enum case and a table row, and both functions must have an answer
 * for it. A caller of defaultKeyCombo() has to handle the empty optional, since an action may
 * start without a combination.
 */
#pragma once

#include "core/key_combo.h"
#include "core/raw_value.h"

#include <QString>

#include <optional>

namespace kelvo {

// The shortcut actions; each keeps its key combination in the user defaults
// under its raw value (the case name).
enum class ShortcutKey {
  // The cases number themselves from 0, so inserting one shifts the number of those after it. That
  // does no harm to saved combinations, which go by name, but the numbers themselves should not be
  // stored.
  selectShortcut,
  toggleMenuBar,
  makeScreencast,
  copyToPasteboard,
  pinWindow,
  captureWindow,
  recordWindow,
  capturePreviousArea,
  selectScreenArea,
  editHoveredItem,
  copyHoveredItem,
  deleteHoveredItem,
  selectHoveredItem,
  selectAllVisibleItems,
  deleteSelectedItems,
  pasteFromPasteboardToItems,
  closeImageEditorWindow,
  closeImageEditorWindowAndSave,
  closeImageEditorWindowWithoutSaving,
  copyText,
  obfuscateEmails,
  screenshotMode,
  screencastMode,
  gifMode,
  webcamToggle,
  microphoneToggle,
  stopScreencast,
  stopScreencastAndTrim,
  pauseScreencast,
  takeFullScreenScreenshot,
  deleteAnnotation,
  undoAnnotation,
  redoAnnotation,
  annotationTypeArrow,
  annotationTypeRectangle,
  annotationTypePen,
  annotationTypeText,
  annotationTypeObfuscate,
  annotationTypeHightlight,
  annotationTypeNumber,
};

// This specialization has to be seen before anything uses the table for ShortcutKey, so it sits in
// the same header as the enum.
template <>
struct RawValueTable<ShortcutKey> {
  // The size is written by hand and must equal the number of rows. One row too many fails to
  // compile, but one too few does not: with 41 here and 40 rows, the last element would be
  // value-initialised to selectShortcut with an empty name. Changing a string cuts users off from
  // the combination saved under the old one.
  static constexpr std::array<std::pair<ShortcutKey, std::string_view>, 40> cases{{
      {ShortcutKey::selectShortcut, "selectShortcut"},
      {ShortcutKey::toggleMenuBar, "toggleMenuBar"},
      {ShortcutKey::makeScreencast, "makeScreencast"},
      {ShortcutKey::copyToPasteboard, "copyToPasteboard"},
      {ShortcutKey::pinWindow, "pinWindow"},
      {ShortcutKey::captureWindow, "captureWindow"},
      {ShortcutKey::recordWindow, "recordWindow"},
      {ShortcutKey::capturePreviousArea, "capturePreviousArea"},
      {ShortcutKey::selectScreenArea, "selectScreenArea"},
      {ShortcutKey::editHoveredItem, "editHoveredItem"},
      {ShortcutKey::copyHoveredItem, "copyHoveredItem"},
      {ShortcutKey::deleteHoveredItem, "deleteHoveredItem"},
      {ShortcutKey::selectHoveredItem, "selectHoveredItem"},
      {ShortcutKey::selectAllVisibleItems, "selectAllVisibleItems"},
      {ShortcutKey::deleteSelectedItems, "deleteSelectedItems"},
      {ShortcutKey::pasteFromPasteboardToItems, "pasteFromPasteboardToItems"},
      {ShortcutKey::closeImageEditorWindow, "closeImageEditorWindow"},
      {ShortcutKey::closeImageEditorWindowAndSave, "closeImageEditorWindowAndSave"},
      {ShortcutKey::closeImageEditorWindowWithoutSaving, "closeImageEditorWindowWithoutSaving"},
      {ShortcutKey::copyText, "copyText"},
      {ShortcutKey::obfuscateEmails, "obfuscateEmails"},
      {ShortcutKey::screenshotMode, "screenshotMode"},
      {ShortcutKey::screencastMode, "screencastMode"},
      {ShortcutKey::gifMode, "gifMode"},
      {ShortcutKey::webcamToggle, "webcamToggle"},
      {ShortcutKey::microphoneToggle, "microphoneToggle"},
      {ShortcutKey::stopScreencast, "stopScreencast"},
      {ShortcutKey::stopScreencastAndTrim, "stopScreencastAndTrim"},
      {ShortcutKey::pauseScreencast, "pauseScreencast"},
      {ShortcutKey::takeFullScreenScreenshot, "takeFullScreenScreenshot"},
      {ShortcutKey::deleteAnnotation, "deleteAnnotation"},
      {ShortcutKey::undoAnnotation, "undoAnnotation"},
      {ShortcutKey::redoAnnotation, "redoAnnotation"},
      {ShortcutKey::annotationTypeArrow, "annotationTypeArrow"},
      {ShortcutKey::annotationTypeRectangle, "annotationTypeRectangle"},
      {ShortcutKey::annotationTypePen, "annotationTypePen"},
      {ShortcutKey::annotationTypeText, "annotationTypeText"},
      {ShortcutKey::annotationTypeObfuscate, "annotationTypeObfuscate"},
      {ShortcutKey::annotationTypeHightlight, "annotationTypeHightlight"},
      {ShortcutKey::annotationTypeNumber, "annotationTypeNumber"},
  }};
};

namespace shortcut_key {

// The action's title as the user reads it.
QString title(ShortcutKey key);

// The combination a first start writes for the action; none for
// `toggleMenuBar`, `capturePreviousArea` and `takeFullScreenScreenshot`.
std::optional<KeyCombo> defaultKeyCombo(ShortcutKey key);

}  // namespace shortcut_key
}  // namespace kelvo
