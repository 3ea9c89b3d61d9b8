#pragma once

#include "core/screen_capture.h"
#include "core/share_state.h"
#include "menubar/actions_menu_creator.h"

#include <QString>

#include <optional>

namespace kelvo {

// The state of a list cell's upload button. The list itself produces
// uploading, error, uploaded, notUploaded, unknown and cannotUpload; the
// button reports cancel and uploadAgain back when pressed in those states.
enum class MenuBarItemActionState { uploading, cancel, error, uploadAgain, uploaded, notUploaded, unknown, cannotUpload };

// The button state of a capture's upload state.
MenuBarItemActionState menuBarItemActionState(ShareState state);
// The case name ("uploadAgain").
QString caseName(MenuBarItemActionState state);

// Everything a cell shows for one capture.
struct MenuBarItemViewModel {
  ScreenCapturePtr screenCapture;
  MenuBarItemActionState actionState = MenuBarItemActionState::unknown;
  std::optional<QString> progressText;
  std::optional<QString> itemDescriptionText;
  ActionMenuModel actionMenu;
};

// A change of one cell.
struct MenuBarItemUpdateType {
  enum class Kind { shareState, progressText, itemDescriptionText };
  Kind kind = Kind::shareState;
  MenuBarItemActionState actionState = MenuBarItemActionState::unknown;  // shareState
  ActionMenuModel actionMenu;                                            // shareState
  std::optional<QString> text;                                           // progressText, itemDescriptionText
};

struct MenuBarItemUpdateViewModel {
  ScreenCapturePtr screenCapture;
  MenuBarItemUpdateType updateType;
  // The position in the visible list.
  int index = 0;
};

// A cell that became selected or deselected, by its position in the
// visible list.
struct SelectionItemUpdate {
  enum class Type { selected, deselected };
  Type updateType = Type::selected;
  int index = 0;

  bool operator==(const SelectionItemUpdate&) const = default;
};

}  // namespace kelvo
