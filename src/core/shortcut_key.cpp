/*
 * Supplies two facts about each shortcut: the title shown to the user and the key combination it
 * has by default. Both functions are plain switches over the same enum with no shared state, so a
 * new shortcut needs a case in each of them. Neither reads the user's own shortcut choices; the
 * combinations are only the starting values.
 */
#include "core/shortcut_key.h"

namespace kelvo::shortcut_key {

// The text is looked up on each call and not cached, so it follows the translators installed at
// that moment. qtTrId() returns the id itself when it finds no translation, so a call made too
// early shows something like "hotkey_copy_text".
QString title(ShortcutKey key) {
  switch (key) {
    case ShortcutKey::selectShortcut: return qtTrId("hotkey_title_select_screen_area");
    case ShortcutKey::toggleMenuBar: return qtTrId("hotkey_title_toggle_menu_popover");
    case ShortcutKey::makeScreencast: return qtTrId("hotkey_title_make_screencapture");
    case ShortcutKey::copyToPasteboard: return qtTrId("hotkey_title_copy_to_pasteboard");
    case ShortcutKey::pinWindow: return qtTrId("hotkey_title_pin_window");
    case ShortcutKey::captureWindow: return qtTrId("hotkey_title_capture_window");
    case ShortcutKey::recordWindow: return qtTrId("hotkey_title_record_window");
    case ShortcutKey::capturePreviousArea: return qtTrId("hotkey_capture_previous_selection");
    // The only title that is a fixed English literal, so it stays the same in every language.
    case ShortcutKey::selectScreenArea: return QStringLiteral("Present screen selection area");
    case ShortcutKey::editHoveredItem: return qtTrId("hotkey_menubar_edit_hovered");
    case ShortcutKey::copyHoveredItem: return qtTrId("hotkey_menubar_copy_hovered");
    case ShortcutKey::deleteHoveredItem: return qtTrId("hotkey_menubar_delete_hovered");
    case ShortcutKey::selectHoveredItem: return qtTrId("hotkey_menubar_select_hovered");
    case ShortcutKey::selectAllVisibleItems: return qtTrId("hotkey_menubar_select_allvisibleItems");
    case ShortcutKey::deleteSelectedItems: return qtTrId("hotkey_menubar_delete_selectedItems");
    case ShortcutKey::pasteFromPasteboardToItems: return qtTrId("hotkey_menubar_paste_from_clipboard");
    // The ids of these three cases do not follow the case names: closeImageEditorWindow uses the
    // close-and-save text, closeImageEditorWindowAndSave the start-upload text. Go by the case,
    // not the wording of the id, when editing translations.
    case ShortcutKey::closeImageEditorWindow: return qtTrId("hotkey_title_close_and_save");
    case ShortcutKey::closeImageEditorWindowAndSave: return qtTrId("hotkey_title_close_start_upload");
    case ShortcutKey::closeImageEditorWindowWithoutSaving: return qtTrId("hotkey_title_close_window");
    case ShortcutKey::copyText: return qtTrId("hotkey_copy_text");
    case ShortcutKey::obfuscateEmails: return qtTrId("obfuscate_emails_hotkey");
    case ShortcutKey::screenshotMode: return qtTrId("hotkey_screenshot_mode");
    case ShortcutKey::screencastMode: return qtTrId("hotkey_screencast_mode");
    case ShortcutKey::gifMode: return qtTrId("hotkey_git_mode");
    case ShortcutKey::webcamToggle: return qtTrId("hotkey_toggle_webcam");
    case ShortcutKey::microphoneToggle: return qtTrId("hotkey_toggle_microphone");
    case ShortcutKey::stopScreencast: return qtTrId("hotkey_stop_screencast");
    case ShortcutKey::stopScreencastAndTrim: return qtTrId("hotkey_stop_trim_screencast");
    case ShortcutKey::pauseScreencast: return qtTrId("hotkey_pause_screencast");
    case ShortcutKey::takeFullScreenScreenshot: return qtTrId("hotkey_full_screen_screenshot");
    case ShortcutKey::deleteAnnotation: return qtTrId("hotkey_delete_annotation");
    case ShortcutKey::undoAnnotation: return qtTrId("hotkey_undo_annotation");
    case ShortcutKey::redoAnnotation: return qtTrId("hotkey_redo_annotation");
    case ShortcutKey::annotationTypeArrow: return qtTrId("hotkey_annotation_arrow");
    case ShortcutKey::annotationTypeRectangle: return qtTrId("hotkey_annotation_rectangle");
    case ShortcutKey::annotationTypePen: return qtTrId("hotkey_annotation_pen");
    case ShortcutKey::annotationTypeText: return qtTrId("hotkey_annotation_text");
    case ShortcutKey::annotationTypeObfuscate: return qtTrId("hotkey_annotation_obfuscate");
    case ShortcutKey::annotationTypeHightlight: return qtTrId("hotkey_annotation_highlight");
    case ShortcutKey::annotationTypeNumber: return qtTrId("hotkey_annotation_number");
  }
  // Reached only by a value that matches no case above. Having no `default` label lets compilers
  // that check enum switches warn when a new case is left out.
  return {};
}

// None means that the shortcut has no combination until one is assigned, so callers have to test
// the result before using it.
std::optional<KeyCombo> defaultKeyCombo(ShortcutKey key) {
  // Codes and masks as stored: cmd 256, shift 512, option 2048.
  switch (key) {
    // The second argument is the sum of the modifier masks: 768 is 256 + 512, so cmd and shift.
    // Each mask is a single bit, so a sum has just one reading.
    case ShortcutKey::selectShortcut: return KeyCombo(18, 768);
    // One of three shortcuts without a default, along with capturePreviousArea and
    // takeFullScreenScreenshot.
    case ShortcutKey::toggleMenuBar: return std::nullopt;
    // A mask of 0 means that the key is pressed with no modifier. This combination is also the
    // default of closeImageEditorWindowAndSave, so a combination alone does not identify a
    // shortcut.
    case ShortcutKey::makeScreencast: return KeyCombo(36, 0);
    case ShortcutKey::copyToPasteboard: return KeyCombo(8, 256);
    case ShortcutKey::pinWindow: return KeyCombo(48, 0);
    case ShortcutKey::captureWindow: return KeyCombo(19, 768);
    // The same key code as captureWindow with other modifiers: 2560 is 2048 + 512, so option and
    // shift in place of cmd and shift.
    case ShortcutKey::recordWindow: return KeyCombo(19, 2560);
    case ShortcutKey::capturePreviousArea: return std::nullopt;
    case ShortcutKey::selectScreenArea: return KeyCombo(22, 768);
    case ShortcutKey::editHoveredItem: return KeyCombo(14, 0);
    case ShortcutKey::copyHoveredItem: return KeyCombo(8, 0);
    case ShortcutKey::deleteHoveredItem: return KeyCombo(2, 0);
    case ShortcutKey::selectHoveredItem: return KeyCombo(49, 0);
    case ShortcutKey::selectAllVisibleItems: return KeyCombo(0, 256);
    case ShortcutKey::deleteSelectedItems: return KeyCombo(2, 256);
    case ShortcutKey::pasteFromPasteboardToItems: return KeyCombo(9, 256);
    case ShortcutKey::closeImageEditorWindow: return KeyCombo(13, 256);
    case ShortcutKey::closeImageEditorWindowAndSave: return KeyCombo(36, 0);
    case ShortcutKey::closeImageEditorWindowWithoutSaving: return KeyCombo(53, 0);
    case ShortcutKey::copyText: return KeyCombo(17, 256);
    // The same combination as editHoveredItem. It and KeyCombo(36, 0) are the only two that occur
    // twice in this table, so registering all the defaults in one shared scope would make them
    // collide.
    case ShortcutKey::obfuscateEmails: return KeyCombo(14, 0);
    case ShortcutKey::screenshotMode: return KeyCombo(1, 0);
    case ShortcutKey::screencastMode: return KeyCombo(9, 0);
    case ShortcutKey::gifMode: return KeyCombo(5, 0);
    case ShortcutKey::webcamToggle: return KeyCombo(13, 0);
    case ShortcutKey::microphoneToggle: return KeyCombo(46, 0);
    case ShortcutKey::stopScreencast: return KeyCombo(47, 256);
    // Differs from stopScreencast only by shift: 768 - 256 = 512. Code that compares combinations
    // must therefore match the whole mask and not just test for cmd.
    case ShortcutKey::stopScreencastAndTrim: return KeyCombo(47, 768);
    case ShortcutKey::pauseScreencast: return KeyCombo(35, 256);
    case ShortcutKey::takeFullScreenScreenshot: return std::nullopt;
    case ShortcutKey::deleteAnnotation: return KeyCombo(51, 0);
    case ShortcutKey::undoAnnotation: return KeyCombo(6, 256);
    case ShortcutKey::redoAnnotation: return KeyCombo(16, 256);
    // Both numbers are zero and the combination is still a real one, as key code 0 also serves
    // selectAllVisibleItems with cmd. Never treat zeros as "no shortcut"; that is what
    // std::nullopt is for.
    case ShortcutKey::annotationTypeArrow: return KeyCombo(0, 0);
    case ShortcutKey::annotationTypeRectangle: return KeyCombo(15, 0);
    case ShortcutKey::annotationTypePen: return KeyCombo(35, 0);
    case ShortcutKey::annotationTypeText: return KeyCombo(17, 0);
    case ShortcutKey::annotationTypeObfuscate: return KeyCombo(31, 0);
    case ShortcutKey::annotationTypeHightlight: return KeyCombo(4, 0);
    case ShortcutKey::annotationTypeNumber: return KeyCombo(45, 0);
  }
  // A value outside the listed cases gives the same result as a shortcut with no default, so the
  // caller cannot tell the two apart.
  return std::nullopt;
}

}  // namespace kelvo::shortcut_key
