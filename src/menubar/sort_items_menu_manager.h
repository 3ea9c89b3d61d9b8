#pragma once

#include "core/sort_capture_urls.h"
#include "platform/reactive/cancellable.h"
#include "platform/reactive/current_value_subject.h"
#include "platform/reactive/passthrough_subject.h"

#include <QMenu>
#include <QMetaType>
#include <QPointer>

#include <memory>

class QAction;

namespace kelvo {

enum class SortItemsMenuType { byDate, byType, bySize };
enum class SortOrderType { ascending, descending };

struct SelectedItem {
  SortItemsMenuType menuType = SortItemsMenuType::byType;
  SortOrderType orderType = SortOrderType::ascending;

  bool operator==(const SelectedItem&) const = default;
};

inline ScreenCaptureSortOption sortOption(SortItemsMenuType type) { return ScreenCaptureSortOption(int(type)); }
inline SelectedItem selectedItem(const SortSettingsStruct& settings) {
  return {SortItemsMenuType(int(settings.option)), settings.ascending ? SortOrderType::ascending : SortOrderType::descending};
}

// The menu with which the user sorts the list: a "Sort by" label, then date,
// type and size. It does not sort: a pick goes out through
// `userSelectedItemAction`, and the entry shown as chosen, with an up or
// down arrow for the order, is the last value of `currentSelectedItem`
// (the same value twice changes nothing). The menu is built on first use;
// marks sent before that are applied when it is built. Main thread.
class SortItemsMenuManager {
 public:
  SortItemsMenuManager();
  ~SortItemsMenuManager();
  SortItemsMenuManager(const SortItemsMenuManager&) = delete;
  SortItemsMenuManager& operator=(const SortItemsMenuManager&) = delete;

  QMenu* sortItemsMenu();
  bool hasMenu() const { return menu_ != nullptr; }
  // Whether the entry is the chosen one (it then shows the arrow).
  static bool isOn(const QAction* item);

  CurrentValueSubject<SelectedItem> currentSelectedItem{SelectedItem{}};
  PassthroughSubject<SortItemsMenuType> userSelectedItemAction;

  void sortByDatePressed();
  void sortByTypePressed();
  void sortBySizePressed();

 private:
  void updateMenu(const SelectedItem& item);

  // Owned here until a window takes it as its child (the popover does, so
  // that choosing an entry counts as a press inside it); built again when
  // that window has deleted it.
  QPointer<QMenu> menu_;
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
  Cancellable currentSelectedItemCancellable_;
};

}  // namespace kelvo

Q_DECLARE_METATYPE(kelvo::SortItemsMenuType)
