#pragma once

#include "core/input_settings.h"
#include "core/screen_capture_actions_service.h"
#include "core/screen_capture_store_service.h"
#include "core/sort_capture_urls.h"
#include "menubar/actions_menu_creator.h"
#include "menubar/menu_bar_item_type_formatter.h"
#include "menubar/menu_bar_item_view_model.h"
#include "menubar/menu_bar_view_router.h"
#include "menubar/sort_items_menu_manager.h"
#include "platform/container/container.h"
#include "platform/reactive/cancellable.h"
#include "platform/reactive/current_value_subject.h"
#include "platform/reactive/passthrough_subject.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kelvo {

class AnalyticsService;
class OCRItemsService;
class PasteboardInputService;
class SettingsService;
class ShareService;
class ShareStatesService;
class UserNotificationsService;

// How a click on a cell was made: Shift extends the selection, Control
// toggles the clicked capture, anything else is a plain click.
enum class ItemClickKind { extendSelection, toggleSelection, plainClick };
// The actions on the capture under the pointer.
enum class HoveredItemAction { copy, deleteItem, edit, select };

// The model behind the popover's capture list: the whole library as a
// sorted list (`allItems`), the list shown (`visibleItems`: sorted and,
// while the user searches, only the captures whose recognised text holds
// the search text), per-cell changes, the indexing status, the sort and the
// selection. Main thread only.
class MenuBarViewModel final : public ActionMenuDelegate,
                               public ScreenCaptureActionsDelegate,
                               public std::enable_shared_from_this<MenuBarViewModel> {
 private:
  struct Token {};

 public:
  static constexpr std::chrono::milliseconds statusThrottle{2000};
  // From this many selected captures on, deleting them asks first.
  static constexpr int deleteConfirmationCount = 6;

  // Resolves its services from `container` now and wires its pipelines.
  static std::shared_ptr<MenuBarViewModel> create(Container& container = Container::shared(),
                                                  std::shared_ptr<MenuBarViewRouter> router = nullptr,
                                                  MenuBarItemTypeFormatter formatter = MenuBarItemTypeFormatter());
  MenuBarViewModel(Token, Container& container, std::shared_ptr<MenuBarViewRouter> router,
                   MenuBarItemTypeFormatter formatter);
  ~MenuBarViewModel() override;

  MenuBarViewRouter& router() const { return *router_; }
  SortItemsMenuManager& sortItemsMenuManager() { return sortItemsMenuManager_; }

  CurrentValueSubject<QList<QUrl>> allItems{QList<QUrl>{}};
  CurrentValueSubject<QList<QUrl>> visibleItems{QList<QUrl>{}};
  CurrentValueSubject<bool> shouldReloadItems{true};
  PassthroughSubject<MenuBarItemUpdateViewModel> itemUpdate;
  PassthroughSubject<CaptureModeType> captureModeUpdate;
  PassthroughSubject<QList<QUrl>> shareActionItemUpdate;
  PassthroughSubject<QUrl> screenCaptureActionExecuted;
  PassthroughSubject<ActionMenuModel> moreContextMenuFired;
  CurrentValueSubject<QString> searchString{QString()};
  CurrentValueSubject<QString> statusString{QString()};
  CurrentValueSubject<bool> searchEnabled{true};
  CurrentValueSubject<SortSettingsStruct> sortSettings{SortSettingsStruct{}};
  CurrentValueSubject<QSet<QUrl>> selectedItems{QSet<QUrl>{}};
  PassthroughSubject<QList<SelectionItemUpdate>> selectedItemsUpdate;

  // --- the list
  // Sorts the whole set again (from the keys of the store's last group).
  void updateItems(const QSet<QUrl>& urls, bool shouldReload);
  // Follows a change of the store's set: a watcher report moves only what it
  // names, anything else sorts the whole set again.
  void updateItems(const ScreenCaptureURLsGroup& group);
  QList<QUrl> filterAndSortItems(const QList<QUrl>& all, const QString& search, const SortSettingsStruct& sort) const;
  void handleItemUpdate(const ScreenCaptureItemUpdate& update, const QSet<QUrl>& urls);
  std::optional<int> indexOfVisibleItem(const QUrl& url) const;
  void selectSortOption(ScreenCaptureSortOption option);
  // "Indexing N items" for the sum of both counts, "" when both are below 1.
  static QString statusText(int items, int movies);

  // --- cells
  // None for a position outside the visible list or a file the store no
  // longer holds.
  std::optional<MenuBarItemViewModel> itemViewModel(int index);
  ActionMenuModel actionMenu(const ScreenCapturePtr& capture, ShareState state);
  ActionMenuModel actionMenu(const QList<QUrl>& urls, bool forSelection);
  void updateItemDescription(const QUrl& url, const ScreenCapturePtr& capture, const std::optional<QString>& text);
  // False for a position outside the visible list.
  bool isItemSelected(int index) const;
  QSet<int> selectedIndexPaths() const;
  QList<SelectionItemUpdate> selectionUpdates(const QSet<QUrl>& previous, const QSet<QUrl>& current) const;
  // The modification date for people: the locale's medium date and short
  // time, the date as today or yesterday when it is one of them ("Today,
  // 10:04", "Dec 20, 2026, 10:04 AM"); "" without one.
  static QString relativeDateText(const ScreenCapture& capture);
  static QString relativeDateText(const QDateTime& date, const QDate& today, const QLocale& locale);

  // --- input
  void itemClicked(const ScreenCapturePtr& capture, int index, ItemClickKind kind);
  void uploadButtonPressed(const ScreenCapturePtr& capture, MenuBarItemActionState state);
  void shareLinkButtonPressed(const ScreenCapturePtr& capture);
  void shareSelectedItems();
  void showMoreMenuForSelectedItems();
  void openItems(const QSet<QUrl>& urls, const std::optional<Screen>& screen);
  void deleteSelectedItems(QWidget* window);
  void performHoveredItemAction(HoveredItemAction action, std::optional<int> hoveredIndex,
                                const std::optional<Screen>& screen);
  void selectAllVisibleItems();
  void pasteFromPasteboard();
  void searchActivated();

  // --- delegates
  void actionMenuDidSelect(ScreenCaptureAction action,
                           const std::optional<ActionMenuRepresentedObject>& representedObject) override;
  void didRequest(ScreenCaptureAction action, const QList<ScreenCapturePtr>& items,
                  const std::optional<Screen>& screen) override;

 private:
  void wire();
  void reloadVisibleItems();
  void sendAllItems(QList<QUrl> sorted, bool shouldReload);
  void performDefaultAction(const ScreenCapturePtr& capture);
  // Copies the capture's link; once it is on the clipboard, tells the user
  // and uploads the file unless it is uploading or uploaded already, or,
  // when `preparingCountsAsUnderWay`, being prepared for it.
  void copyLinkAndUpload(const ScreenCapturePtr& capture, bool preparingCountsAsUnderWay);
  void extendSelection(int index);
  std::shared_ptr<ShareService> shareService() const;
  ShareState shareState(const ScreenCapture& capture) const;

  Container* container_;
  std::shared_ptr<MenuBarViewRouter> router_;
  std::shared_ptr<ScreenCaptureStoreService> store_;
  std::shared_ptr<SettingsService> settingsService_;
  std::shared_ptr<ScreenCaptureActionsService> screenCaptureActions_;
  std::shared_ptr<UserNotificationsService> notificationsService_;
  std::shared_ptr<AnalyticsService> analytics_;
  std::shared_ptr<OCRItemsService> ocrItemsService_;
  ActionsMenuCreator actionsMenuCreator_;
  SortItemsMenuManager sortItemsMenuManager_;
  MenuBarItemTypeFormatter menuItemTypeFormatter_;
  QSet<QUrl> previousSelection_;
  // The store's set and its files' sort keys as last listed, and the
  // settings `allItems` is sorted by.
  QSet<QUrl> listedURLs_;
  CaptureSortKeyMap sortKeys_;
  std::optional<SortSettingsStruct> allItemsSort_;
  std::vector<Cancellable> cancellables_;
};

}  // namespace kelvo
