/*
 * Maps capture mode buttons to capture modes and back, and gives each button its localised title.
 * The two conversions are inverses for the three declared values, so a round trip returns the
 * value it started from.
 */
#include "controls/mode_selection_button_type.h"

namespace kelvo::mode_selection_button_type {

CaptureModeType captureModeType(ModeSelectionButtonType type) {
  switch (type) {
    case ModeSelectionButtonType::screenshot: return CaptureModeType::screenshot;
    case ModeSelectionButtonType::screencast: return CaptureModeType::screencast;
    case ModeSelectionButtonType::gif: return CaptureModeType::gif;
  }
  // Reached only by a value cast in from outside the enumerators; it then counts as a screenshot.
  return CaptureModeType::screenshot;
}

ModeSelectionButtonType fromCaptureModeType(CaptureModeType mode) {
  switch (mode) {
    case CaptureModeType::screenshot: return ModeSelectionButtonType::screenshot;
    case CaptureModeType::screencast: return ModeSelectionButtonType::screencast;
    case CaptureModeType::gif: return ModeSelectionButtonType::gif;
  }
  return ModeSelectionButtonType::screenshot;
}

QString title(ModeSelectionButtonType type) {
  switch (type) {
    case ModeSelectionButtonType::screenshot: return qtTrId("mode_selection_screenshot");
    case ModeSelectionButtonType::screencast: return qtTrId("mode_selection_screencast");
    case ModeSelectionButtonType::gif: return qtTrId("mode_selection_GIF");
  }
  // Such a value has no title, so the string is null here.
  return {};
}

}  // namespace kelvo::mode_selection_button_type
