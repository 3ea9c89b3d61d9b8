#pragma once

#include "core/sort_capture_urls.h"
#include "platform/reactive/current_value_subject.h"
#include "platform/reactive/passthrough_subject.h"

namespace kelvo {

enum class SortItemsMenuType { byDate, byType, bySize };
enum class SortOrderType { ascending, descending };

struct SelectedItem {
  SortItemsMenuType menuType = SortItemsMenuType::byDate;
  SortOrderType orderType = SortOrderType::descending;

  bool operator==(const SelectedItem&) const = default;
};

inline ScreenCaptureSortOption sortOption(SortItemsMenuType type) { return ScreenCaptureSortOption(int(type)); }
inline SelectedItem selectedItem(const SortSettingsStruct& settings) {
  return {SortItemsMenuType(int(settings.option)), settings.ascending ? SortOrderType::ascending : SortOrderType::descending};
}

// The sort choices of the list: what the user picked, and which entry is
// ticked.
class SortItemsMenuManager {
 public:
  PassthroughSubject<SortItemsMenuType> userSelectedItemAction;
  CurrentValueSubject<SelectedItem> currentSelectedItem{SelectedItem{}};
};

}  // namespace kelvo
