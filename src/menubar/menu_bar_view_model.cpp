/*
 * Keeps a capture list sorted, filtered and selectable, and turns clicks and menu choices into
 * actions. Store groups enter through updateItems, which sorts them into allItems; the sinks set
 * up in wire() then derive visibleItems through reloadVisibleItems and filterAndSortItems. A
 * change to a single capture skips that path and goes out through itemUpdate with its cell's
 * position. Input is passed to the actions service, the share service or the router, and the
 * actions service has this model as its delegate for didRequest. sortKeys_ and allItemsSort_ must
 * be current before allItems is sent, because its sink reads them.
 */
#include "menubar/menu_bar_view_model.h"

#include "core/analytics_service.h"
#include "core/humanized.h"
#include "core/notification_type.h"
#include "core/ocr_items_service.h"
#include "core/pasteboard_input_service.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/share_service.h"
#include "core/share_states_service.h"
#include "core/user_notifications_service.h"
#include "core/media_kind.h"
#include "menubar/item_title.h"
#include "menubar/screen_capture_actions.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

#include <QLocale>
#include <QRegularExpression>

#include <cstdlib>

namespace kelvo {

// Folds the share states into what a cell shows: preparing already counts as uploading, and a
// cancelled upload looks like one that was never made. The results cancel and uploadAgain do not
// come from here, so a caller of uploadButtonPressed has to pass those itself.
MenuBarItemActionState menuBarItemActionState(ShareState state) {
  using M = MenuBarItemActionState;
  switch (state) {
    case ShareState::preparingForUploading:
    case ShareState::uploading: return M::uploading;
    case ShareState::error: return M::error;
    case ShareState::uploaded: return M::uploaded;
    case ShareState::cancelled:
    case ShareState::notUploaded: return M::notUploaded;
    case ShareState::unknown: return M::unknown;
    case ShareState::cannotUpload: return M::cannotUpload;
  }
  // Reached only by a value that matches no enumerator. The switch has no default, so a compiler
  // that warns about unhandled enumerators can point out a newly added state.
  return M::unknown;
}

QString caseName(MenuBarItemActionState state) {
  switch (state) {
    case MenuBarItemActionState::uploading: return QStringLiteral("uploading");
    case MenuBarItemActionState::cancel: return QStringLiteral("cancel");
    case MenuBarItemActionState::error: return QStringLiteral("error");
    case MenuBarItemActionState::uploadAgain: return QStringLiteral("uploadAgain");
    case MenuBarItemActionState::uploaded: return QStringLiteral("uploaded");
    case MenuBarItemActionState::notUploaded: return QStringLiteral("notUploaded");
    case MenuBarItemActionState::unknown: return QStringLiteral("unknown");
    case MenuBarItemActionState::cannotUpload: return QStringLiteral("cannotUpload");
  }
  return {};
}

namespace {

// Asks for a factory before resolving, so a service that is not registered comes back as null.
// Each caller has to test the result; services the model cannot do without are resolved directly
// in the constructor instead.
template <class Service>
std::shared_ptr<Service> optionalService(Container& container, const QString& key) {
  return container.hasFactory(key) ? container.resolve<Service>(key) : nullptr;
}

}  // namespace

std::shared_ptr<MenuBarViewModel> MenuBarViewModel::create(Container& container,
                                                           std::shared_ptr<MenuBarViewRouter> router,
                                                           MenuBarItemTypeFormatter formatter) {
  // make_shared needs a public constructor, and the private Token type keeps other code from using
  // it. Wiring is a second step because weak_from_this() yields nothing until the shared_ptr owns
  // the object, which is after the constructor has returned.
  auto model = std::make_shared<MenuBarViewModel>(Token{}, container, std::move(router), std::move(formatter));
  model->wire();
  return model;
}

// A null router is replaced by the standard one, so router_ is set in either case. The container
// is kept as a plain pointer and asked again later for the share, share state and pasteboard
// services, so it must outlive the model.
MenuBarViewModel::MenuBarViewModel(Token, Container& container, std::shared_ptr<MenuBarViewRouter> router,
                                   MenuBarItemTypeFormatter formatter)
    : container_(&container),
      router_(router ? std::move(router) : std::make_shared<StandardMenuBarViewRouter>(container)),
      store_(container.resolve<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService)),
      settingsService_(container.resolve<SettingsService>(service_keys::settingsService)),
      screenCaptureActions_(container.resolve<ScreenCaptureActionsService>(service_keys::screenCaptureActionsService)),
      notificationsService_(optionalService<UserNotificationsService>(container, service_keys::userNotificationsService)),
      analytics_(optionalService<AnalyticsService>(container, service_keys::analyticsService)),
      ocrItemsService_(optionalService<OCRItemsService>(container, service_keys::ocrItemsService)),
      menuItemTypeFormatter_(std::move(formatter)) {}

MenuBarViewModel::~MenuBarViewModel() = default;

void MenuBarViewModel::wire() {
  screenCaptureActions_->setDelegate(weak_from_this());
  const std::weak_ptr<MenuBarViewModel> weak = weak_from_this();
  // Wraps a sink body so that it runs only while the model is alive. The model owns its
  // subscriptions through cancellables_, so a strong pointer captured here would form a cycle and
  // the model would never be destroyed.
  const auto with = [weak](auto body) {
    return [weak, body](const auto& value) {
      if (auto self = weak.lock()) body(*self, value);
    };
  };

  // The library's contents.
  cancellables_.push_back(store_->screenCaptureURLsGroupPublisher().sink(
      with([](MenuBarViewModel& self, const ScreenCaptureURLsGroup& group) { self.updateItems(group); })));

  // The visible list follows the library, the search text, the sort and,
  // while searching, every newly recognised capture.
  cancellables_.push_back(allItems.eraseToAnyPublisher().sink(
      with([](MenuBarViewModel& self, const QList<QUrl>&) { self.reloadVisibleItems(); })));
  // Sending the same text twice in a row does not filter the list again.
  cancellables_.push_back(searchString.eraseToAnyPublisher().removeDuplicates().sink(
      with([](MenuBarViewModel& self, const QString&) { self.reloadVisibleItems(); })));
  if (ocrItemsService_) {
    cancellables_.push_back(ocrItemsService_->latestItemRecognized().receiveOnMain().sink(
        with([](MenuBarViewModel& self, const std::optional<QUrl>&) {
          // Without a search the visible list does not depend on recognised text, so a new
          // recognition can be ignored.
          if (!self.searchString.value().isEmpty()) self.reloadVisibleItems();
        })));
  }
  cancellables_.push_back(sortSettings.eraseToAnyPublisher().sink(
      with([](MenuBarViewModel& self, const SortSettingsStruct& settings) {
        // The whole list in the new order; the visible list follows it.
        if (self.allItemsSort_ && *self.allItemsSort_ != settings) {
          // The set and the sort keys kept from the last group are enough to sort again without
          // asking the store. sendAllItems also records the new settings, so sending the same
          // settings once more takes the other branch.
          self.sendAllItems(sortCaptureURLs(self.listedURLs_, self.sortKeys_, settings), true);
        } else {
          // Taken when nothing has been listed yet or when allItems has this order already.
          self.reloadVisibleItems();
        }
        // The menu's mark is set from the settings and not from the click, so it also follows a
        // sort that was changed elsewhere.
        self.sortItemsMenuManager_.currentSelectedItem.send(selectedItem(settings));
      })));

  // Single items: share state and upload progress go to their cell only.
  cancellables_.push_back(store_->itemDidUpdatedPublisher().receiveOnMain().sink(
      with([](MenuBarViewModel& self, const ScreenCaptureStoreService::ItemUpdate& update) {
        self.handleItemUpdate(update.first, update.second);
      })));

  // The indexing status, at most one text per interval.
  if (ocrItemsService_) {
    cancellables_.push_back(ocrItemsService_->itemsProcessingStatus().throttle(statusThrottle, true).sink(
        with([](MenuBarViewModel& self, const OCRProcessingStatus& status) {
          self.statusString.send(statusText(status.processingCount, status.movies));
        })));
  }

  cancellables_.push_back(sortItemsMenuManager_.userSelectedItemAction.eraseToAnyPublisher().sink(
      with([](MenuBarViewModel& self, const SortItemsMenuType& type) { self.selectSortOption(sortOption(type)); })));

  cancellables_.push_back(selectedItems.eraseToAnyPublisher().sink(
      with([](MenuBarViewModel& self, const QSet<QUrl>& current) {
        // The new selection is stored before the difference is sent, so a further change made by a
        // subscriber is compared with the right predecessor. Going from {A, B} to {B, C} reports C
        // as selected and A as deselected.
        const QSet<QUrl> previous = std::exchange(self.previousSelection_, current);
        self.selectedItemsUpdate.send(self.selectionUpdates(previous, current));
      })));

  // Switching text recognition off disables and clears the search.
  searchEnabled.send(settingsService_->enableOCRFeature());
  if (!searchEnabled.value()) searchString.send(QString());
  cancellables_.push_back(settingsService_->observeEnableOCRFeature([weak](bool enabled) {
    // The model is for the main thread only, so the change is handed to the main queue. The weak
    // pointer is locked inside the queued block, which means a waiting block does not keep the
    // model alive.
    MainQueue::async([weak, enabled] {
      auto self = weak.lock();
      if (!self) return;
      self->searchEnabled.send(enabled);
      // Clearing the text goes through the searchString sink and brings the whole list back;
      // otherwise the list would stay filtered by a search the user can no longer edit.
      if (!enabled) self->searchString.send(QString());
    });
  }));
}

// --- the list

void MenuBarViewModel::updateItems(const QSet<QUrl>& urls, bool shouldReload) {
  // handleItemUpdate compares the store's set with this one to tell whether the list is out of
  // date, so it has to change together with allItems.
  listedURLs_ = urls;
  sendAllItems(sortCaptureURLs(urls, sortKeys_, sortSettings.value()), shouldReload);
}

// Chooses between patching the current order and sorting everything. Patching needs a report of
// added and removed files and a list that is already in the current order; before the first
// listing allItemsSort_ is empty, equals no settings, and so leads to the whole sort.
void MenuBarViewModel::updateItems(const ScreenCaptureURLsGroup& group) {
  const SortSettingsStruct sort = sortSettings.value();
  const bool inPlace = group.latestUpdate.kind == ScreenCaptureUpdateType::Kind::itemsAddedRemoved &&
                       allItemsSort_ == sort;
  // Both paths below sort by these keys, so they must be replaced first; a newly added file would
  // otherwise be placed without its own key.
  sortKeys_ = group.keys;
  if (!inPlace) {
    updateItems(group.urls, true);
    return;
  }
  listedURLs_ = group.urls;
  // This is an implicitly shared copy that detaches on the first write, so the published list
  // stays as it is until the finished one is sent.
  QList<QUrl> sorted = allItems.value();
  updateSortedCaptureURLs(sorted, group.latestUpdate.added, group.latestUpdate.removed, sortKeys_, sort);
  // A report that does not fit the list it follows (none should) is made
  // good by a whole sort.
  if (sorted.size() != group.urls.size()) sorted = sortCaptureURLs(group.urls, sortKeys_, sort);
  sendAllItems(std::move(sorted), true);
}

// Publishes a list that is already in the order of the current settings. The order is recorded
// before the list goes out because the allItems sink reaches filterAndSortItems, which relies on
// it to skip sorting.
void MenuBarViewModel::sendAllItems(QList<QUrl> sorted, bool shouldReload) {
  allItemsSort_ = sortSettings.value();
  // With false, the allItems sink finds the flag down in reloadVisibleItems and leaves the visible
  // list alone. The flag is raised again after the send, or later changes of the search text or
  // the sort would have no effect.
  shouldReloadItems.send(shouldReload);
  allItems.send(std::move(sorted));
  shouldReloadItems.send(true);
}

void MenuBarViewModel::reloadVisibleItems() {
  if (!shouldReloadItems.value()) return;
  const QList<QUrl> visible = filterAndSortItems(allItems.value(), searchString.value(), sortSettings.value());
  // An unchanged result is not sent, so a recognition or a keystroke that alters nothing does not
  // make the subscribers rebuild their cells.
  if (visible != visibleItems.value()) visibleItems.send(visible);
}

QList<QUrl> MenuBarViewModel::filterAndSortItems(const QList<QUrl>& all, const QString& search,
                                                 const SortSettingsStruct& sort) const {
  // `all` is in the order of `sort` already when it is the whole list.
  const bool sorted = allItemsSort_ == sort && all.constData() == allItems.value().constData();
  // A search of nothing but spaces counts as no search. Trimming is for this test alone: "a "
  // still looks for the letter followed by a space.
  if (search.trimmed().isEmpty()) {
    return sorted ? all : sortCaptureURLs(QSet<QUrl>(all.begin(), all.end()), sortKeys_, sort);
  }
  QSet<QUrl> recognised;
  // Without the recognition service the set stays empty, and any search that is not blank finds
  // nothing.
  if (ocrItemsService_) {
    for (const OCRItem& item : ocrItemsService_->cachedItems()) {
      // The text as typed, not trimmed; letter case does not matter.
      if (item.recognizedText.contains(search, Qt::CaseInsensitive)) recognised.insert(item.url);
    }
  }
  if (!sorted) {
    // intersect() changes `candidates` itself, keeping the captures that are both in the list and
    // matched, so recognised files outside the list cannot slip in.
    QSet<QUrl> candidates(all.begin(), all.end());
    return sortCaptureURLs(candidates.intersect(recognised), sortKeys_, sort);
  }
  QList<QUrl> found;
  // Walking the sorted list and picking the matches keeps its order, so the result needs no sort
  // of its own.
  for (const QUrl& url : all) {
    if (recognised.contains(url)) found.append(url);
  }
  return found;
}

// Turns a change of one capture into an update of its cell. A capture that is not visible is
// skipped without loss, since itemViewModel reads the state and progress from the store when its
// cell is next made.
void MenuBarViewModel::handleItemUpdate(const ScreenCaptureItemUpdate& update, const QSet<QUrl>& urls) {
  if (!update.screenCapture) return;
  const auto index = indexOfVisibleItem(update.screenCapture->fileURL());
  if (!index) return;
  // The list follows the store's set already; only a set that differs from
  // it (none should) is sorted again.
  if (urls != listedURLs_) updateItems(urls, false);
  MenuBarItemUpdateViewModel cell{update.screenCapture, {}, *index};
  if (update.updateType.kind == ScreenCaptureItemUpdateType::Kind::shareState) {
    cell.updateType.kind = MenuBarItemUpdateType::Kind::shareState;
    cell.updateType.actionState = menuBarItemActionState(update.updateType.state);
    cell.updateType.actionMenu = actionMenu(update.screenCapture, update.updateType.state);
  } else {
    cell.updateType.kind = MenuBarItemUpdateType::Kind::progressText;
    cell.updateType.text = update.updateType.text;
  }
  itemUpdate.send(cell);
  shouldReloadItems.send(true);
}

std::optional<int> MenuBarViewModel::indexOfVisibleItem(const QUrl& url) const {
  const qsizetype index = visibleItems.value().indexOf(url);
  if (index < 0) return std::nullopt;
  return int(index);
}

// Choosing the current option again reverses the direction, while another option keeps it. From
// option A ascending, choosing A gives A descending, and choosing B after that gives B descending.
void MenuBarViewModel::selectSortOption(ScreenCaptureSortOption option) {
  SortSettingsStruct settings = sortSettings.value();
  if (settings.option == option) {
    settings.ascending = !settings.ascending;
  } else {
    settings.option = option;
  }
  sortSettings.send(settings);
}

// Counts of 3 and 2 give "Indexing 5 items". The empty text for two zero counts is what clears the
// status once the work is done.
QString MenuBarViewModel::statusText(int items, int movies) {
  if (items < 1 && movies < 1) return QString();
  return QStringLiteral("Indexing ") + QString::number(items + movies) + QStringLiteral(" items");
}

// --- cells

std::optional<MenuBarItemViewModel> MenuBarViewModel::itemViewModel(int index) {
  const QList<QUrl> visible = visibleItems.value();
  if (index < 0 || index >= visible.size()) return std::nullopt;
  const QUrl url = visible.at(index);
  const auto model = store_->itemModel(url);
  if (!model || !model->screenCapture) return std::nullopt;
  MenuBarItemViewModel item;
  item.screenCapture = model->screenCapture;
  item.actionMenu = actionMenu(model->screenCapture, model->state);
  const std::weak_ptr<MenuBarViewModel> weak = weak_from_this();
  // The returned text fills the cell now. Text given to the callback goes out as a cell update,
  // and its position is looked up by URL at that moment because the list may have changed in
  // between.
  item.itemDescriptionText = menuItemTypeFormatter_.itemDescription(
      url, [weak, url, capture = model->screenCapture](const QString& text) {
        if (auto self = weak.lock()) self->updateItemDescription(url, capture, text);
      });
  item.actionState = menuBarItemActionState(model->state);
  item.progressText = model->progressText;
  return item;
}

// The model passes itself weakly as the menu's delegate, and the choice made there arrives in
// actionMenuDidSelect.
ActionMenuModel MenuBarViewModel::actionMenu(const ScreenCapturePtr& capture, ShareState state) {
  return actionsMenuCreator_.makeMenu({{capture, state}}, false, weak_from_this());
}

ActionMenuModel MenuBarViewModel::actionMenu(const QList<QUrl>& urls, bool forSelection) {
  const QSet<QUrl> held = store_->screenCaptureURLsGroup().urls;
  QList<ActionsMenuCreator::CaptureAndState> captures;
  for (const QUrl& url : urls) {
    // Selected files may have left the store in the meantime. They are dropped before the lookup
    // because its result is dereferenced on the next lines.
    if (!held.contains(url)) continue;
    const ScreenCapturePtr capture = store_->screenCapture(url);
    captures.append({capture, shareState(*capture)});
  }
  return actionsMenuCreator_.makeMenu(captures, forSelection, weak_from_this());
}

void MenuBarViewModel::updateItemDescription(const QUrl& url, const ScreenCapturePtr& capture,
                                             const std::optional<QString>& text) {
  // A late text for a capture that was removed or filtered out has no cell to go to and is
  // dropped.
  const auto index = indexOfVisibleItem(url);
  if (!index) return;
  MenuBarItemUpdateViewModel cell{capture, {}, *index};
  cell.updateType.kind = MenuBarItemUpdateType::Kind::itemDescriptionText;
  cell.updateType.text = text;
  itemUpdate.send(cell);
}

bool MenuBarViewModel::isItemSelected(int index) const {
  const QList<QUrl> visible = visibleItems.value();
  if (index < 0 || index >= visible.size()) return false;
  return selectedItems.value().contains(visible.at(index));
}

// Selected captures hidden by the search have no position and are left out, although they stay in
// selectedItems: reloadVisibleItems does not touch the selection.
QSet<int> MenuBarViewModel::selectedIndexPaths() const {
  QSet<int> result;
  for (const QUrl& url : selectedItems.value()) {
    if (const auto index = indexOfVisibleItem(url)) result.insert(*index);
  }
  return result;
}

// Reports only the cells whose state differs between the two sets and which are visible. Selected
// cells come first in the result, then deselected ones; within each group the order is that of a
// hash set and means nothing.
QList<SelectionItemUpdate> MenuBarViewModel::selectionUpdates(const QSet<QUrl>& previous,
                                                              const QSet<QUrl>& current) const {
  QList<SelectionItemUpdate> selected;
  QList<SelectionItemUpdate> deselected;
  for (const QUrl& url : current) {
    if (previous.contains(url)) continue;
    if (const auto index = indexOfVisibleItem(url)) selected.append({SelectionItemUpdate::Type::selected, *index});
  }
  for (const QUrl& url : previous) {
    if (current.contains(url)) continue;
    if (const auto index = indexOfVisibleItem(url)) deselected.append({SelectionItemUpdate::Type::deselected, *index});
  }
  return selected + deselected;
}

namespace {

// The locale's medium date: its long date without the weekday, with the
// month's short name ("MMM d, yyyy", "d. MMM yyyy").
QString mediumDateFormat(const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::LongFormat);
  // The first alternative takes a leading weekday with its comma or full stop and the spaces after
  // it, the second a trailing weekday with the spaces before it. "dddd, MMMM d, yyyy" becomes
  // "MMMM d, yyyy", and the month replacement below makes it "MMM d, yyyy".
  static const QRegularExpression weekday(QStringLiteral("dddd[,.]?\\s*|\\s*dddd"));
  format.remove(weekday);
  format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
  return format.trimmed();
}

// The locale's short time: hours and minutes only (some locales' short
// format carries the seconds as well).
QString shortTimeFormat(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::ShortFormat);
  // The separator goes with the seconds, so "HH:mm:ss" becomes "HH:mm" and "HH.mm.ss" becomes
  // "HH.mm". A format without seconds is unchanged.
  static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
  format.remove(seconds);
  return format.trimmed();
}

}  // namespace

// Supplies the current day and the default locale; the overload below takes both as arguments, so
// its result can be checked for a fixed day.
QString MenuBarViewModel::relativeDateText(const ScreenCapture& capture) {
  const auto date = capture.modificationDate();
  if (!date) return QString();
  return relativeDateText(*date, QDate::currentDate(), QLocale());
}

QString MenuBarViewModel::relativeDateText(const QDateTime& date, const QDate& today, const QLocale& locale) {
  // The day is compared in local time. For a user two hours ahead of UTC, 23:30 UTC on 4 May is
  // 01:30 on 5 May and counts as today when `today` is 5 May.
  const QDateTime local = date.toLocalTime();
  const QString time = locale.toString(local.time(), shortTimeFormat(locale));
  if (local.date() == today) return qtTrId("menubar_date_today") + QStringLiteral(", ") + time;
  if (local.date() == today.addDays(-1)) return qtTrId("menubar_date_yesterday") + QStringLiteral(", ") + time;
  // Dates in the future other than today end up here as well and are written out in full.
  return locale.toString(local.date(), mediumDateFormat(locale)) + QStringLiteral(", ") + time;
}

// --- input

void MenuBarViewModel::itemClicked(const ScreenCapturePtr& capture, int index, ItemClickKind kind) {
  switch (kind) {
    case ItemClickKind::toggleSelection: {
      QSet<QUrl> selection = selectedItems.value();
      // remove() returns false when the capture was not selected, and only then is it inserted, so
      // one lookup decides the toggle.
      if (!selection.remove(capture->fileURL())) selection.insert(capture->fileURL());
      selectedItems.send(selection);
      return;
    }
    case ItemClickKind::plainClick:
      // A plain click drops the selection first, then acts on the clicked capture alone.
      selectedItems.send({});
      performDefaultAction(capture);
      return;
    case ItemClickKind::extendSelection:
      extendSelection(index);
      return;
  }
}

void MenuBarViewModel::performDefaultAction(const ScreenCapturePtr& capture) {
  if (analytics_) {
    analytics_->track(ActionType::selectMenuBarItem,
                      {{ActionProperty::action, humanized(rawValue(ScreenCaptureAction::copyLink))},
                       {ActionProperty::actionTrigger, humanized(QStringLiteral("itemClick"))},
                       {ActionProperty::itemType, capture->displayName()}});
  }
  // A link is only worth copying when its file gets there.
  copyLinkAndUpload(capture, true);
}

// The flag matters for one state only: with preparingForUploading, true leaves the running
// preparation alone and false shares the capture again. An error ends the sequence with a message,
// so there is no notification, upload or executed signal.
void MenuBarViewModel::copyLinkAndUpload(const ScreenCapturePtr& capture, bool preparingCountsAsUnderWay) {
  // The link hashes the file: it is made off the main thread, and the rest
  // follows once it is on the clipboard.
  const std::weak_ptr<MenuBarViewModel> weak = weak_from_this();
  screenCaptureActions_->performWhenReady(
      ScreenCaptureAction::copyLink, {capture},
      [weak, capture, preparingCountsAsUnderWay](std::optional<ScreenCaptureActionError> error) {
        const auto self = weak.lock();
        if (!self) return;
        if (error) {
          self->router_->presentError(screenCaptureActionErrorText(*error));
          return;
        }
        if (self->notificationsService_) {
          self->notificationsService_->send(NotificationType::of(NotificationType::Case::share), capture);
        }
        // The state is read when the link is ready and not at the click, so an upload that began
        // in the meantime is not started a second time.
        const ShareState state = self->shareState(*capture);
        const bool underWay = state == ShareState::uploading || state == ShareState::uploaded ||
                              (preparingCountsAsUnderWay && state == ShareState::preparingForUploading);
        if (!underWay) {
          if (auto share = self->shareService()) share->share(capture);
        }
        self->screenCaptureActionExecuted.send(capture->fileURL());
      });
}

// Adds every capture between the clicked one and the selected one farthest from it. With positions
// 2 and 5 selected, a click on 9 is 7 and 4 away, so 2 is the anchor and 2 to 9 are selected.
// Nothing is ever deselected here.
void MenuBarViewModel::extendSelection(int index) {
  QSet<QUrl> selection = selectedItems.value();
  const auto clicked = itemViewModel(index);
  if (!clicked) return;
  const QUrl clickedURL = clicked->screenCapture->fileURL();
  if (selection.size() == 1 && selection.contains(clickedURL)) return;
  if (selection.isEmpty()) {
    selection.insert(clickedURL);
    selectedItems.send(selection);
    return;
  }
  std::optional<int> anchor;
  int distance = 0;
  for (const QUrl& url : selection) {
    const auto position = indexOfVisibleItem(url);
    // Selected captures that the search hides cannot serve as the anchor, but they remain
    // selected.
    if (!position) continue;
    const int away = std::abs(*position - index);
    // Starting from 0 with a strict comparison rules out the clicked capture itself as the anchor.
    // On a tie the first one met wins, and a QSet promises no order.
    if (away > distance) {
      distance = away;
      anchor = *position;
    }
  }
  // No other selected capture is visible, so there is no range to fill and the selection stays as
  // it was.
  if (!anchor) return;
  const QList<QUrl> visible = visibleItems.value();
  for (int position = std::min(*anchor, index); position <= std::max(*anchor, index); ++position) {
    if (position >= 0 && position < visible.size()) selection.insert(visible.at(position));
  }
  selectedItems.send(selection);
}

// Acts only on states that offer to start or stop an upload; the others are logged and change
// nothing. Without a share service the press has no effect.
void MenuBarViewModel::uploadButtonPressed(const ScreenCapturePtr& capture, MenuBarItemActionState state) {
  switch (state) {
    case MenuBarItemActionState::uploadAgain:
    case MenuBarItemActionState::notUploaded:
      if (auto share = shareService()) share->share(capture);
      return;
    case MenuBarItemActionState::cancel:
      if (auto share = shareService()) share->cancelUpload(capture->fileURL());
      return;
    default:
      Log::debug(QStringLiteral("Can't proceed with action = %1").arg(caseName(state)));
      return;
  }
}

// The given capture serves to find the cell. A capture that is no longer visible, or that the
// store has dropped, is ignored.
void MenuBarViewModel::shareLinkButtonPressed(const ScreenCapturePtr& capture) {
  const auto index = indexOfVisibleItem(capture->fileURL());
  if (!index) return;
  const auto item = itemViewModel(*index);
  if (!item) return;
  // The listed capture, with its current state; one being prepared for
  // uploading is shared again.
  copyLinkAndUpload(item->screenCapture, false);
}

void MenuBarViewModel::shareSelectedItems() {
  const QSet<QUrl> selection = selectedItems.value();
  if (selection.isEmpty()) return;
  // The list is built from a hash set, so its order is not that of the visible list.
  shareActionItemUpdate.send(QList<QUrl>(selection.begin(), selection.end()));
}

void MenuBarViewModel::showMoreMenuForSelectedItems() {
  const QSet<QUrl> selection = selectedItems.value();
  if (selection.isEmpty()) return;
  moreContextMenuFired.send(actionMenu(QList<QUrl>(selection.begin(), selection.end()), true));
}

// Opens each file by its kind and then reports once, with one URL of the set, however many were
// opened. The early return on an empty set is what makes the final begin() valid.
void MenuBarViewModel::openItems(const QSet<QUrl>& urls, const std::optional<Screen>& screen) {
  if (urls.isEmpty()) return;
  for (const QUrl& url : urls) {
    switch (mediaKind(url)) {
      case MediaKind::image:
        router_->openImageEditor(url, screen);
        break;
      case MediaKind::video: {
        const std::weak_ptr<MenuBarViewModel> weak = weak_from_this();
        // The video editor opens from the main queue after this call has returned, so the executed
        // signal below goes out before it.
        MainQueue::async([weak, url] {
          if (auto self = weak.lock()) self->router_->openVideoEditor(url);
        });
        break;
      }
      case MediaKind::gif:
      case MediaKind::other:
        // Opened by its default application only when it is a known media
        // file; anything else is shown in the file manager.
        screenCaptureActions_->perform(ScreenCaptureAction::open, {store_->screenCapture(url)});
        break;
    }
  }
  screenCaptureActionExecuted.send(*urls.begin());
}

// Up to 5 captures are deleted at once, and from 6 on the router asks first. The URLs are copied
// before asking, so a confirmation applies to the captures that were selected at that time, even
// if the selection has changed since.
void MenuBarViewModel::deleteSelectedItems(QWidget* window) {
  const QSet<QUrl> selection = selectedItems.value();
  const QList<QUrl> urls(selection.begin(), selection.end());
  if (urls.isEmpty()) return;
  if (urls.size() < deleteConfirmationCount) {
    screenCaptureActions_->deleteItems(urls);
    return;
  }
  const std::weak_ptr<MenuBarViewModel> weak = weak_from_this();
  router_->confirmDelete(int(urls.size()), settingsService_->trashMenuBarItems(), window, [weak, urls](bool confirmed) {
    auto self = weak.lock();
    if (self && confirmed) self->screenCaptureActions_->deleteItems(urls);
  });
}

void MenuBarViewModel::performHoveredItemAction(HoveredItemAction action, std::optional<int> hoveredIndex,
                                                const std::optional<Screen>& screen) {
  if (!hoveredIndex) return;
  const auto item = itemViewModel(*hoveredIndex);
  if (!item) return;
  const ScreenCapturePtr& capture = item->screenCapture;
  switch (action) {
    case HoveredItemAction::copy:
      screenCaptureActions_->perform(ScreenCaptureAction::copy, {capture});
      if (notificationsService_) notificationsService_->send(NotificationType::paste(itemTitle(*capture)), capture);
      screenCaptureActionExecuted.send(capture->fileURL());
      return;
    case HoveredItemAction::deleteItem:
      screenCaptureActions_->deleteItems({capture->fileURL()});
      return;
    case HoveredItemAction::edit:
      // openItems sends the executed signal itself, so it is not sent here as it is for copying.
      openItems({capture->fileURL()}, screen);
      return;
    case HoveredItemAction::select: {
      QSet<QUrl> selection = selectedItems.value();
      if (!selection.remove(capture->fileURL())) selection.insert(capture->fileURL());
      selectedItems.send(selection);
      return;
    }
  }
}

void MenuBarViewModel::selectAllVisibleItems() {
  const QList<QUrl> visible = visibleItems.value();
  // Replaces the selection, so captures selected earlier but hidden by the current search drop out
  // of it.
  selectedItems.send(QSet<QUrl>(visible.begin(), visible.end()));
}

void MenuBarViewModel::pasteFromPasteboard() {
  if (auto input = optionalService<PasteboardInputService>(*container_, service_keys::pasteboardInputService)) {
    input->paste();
  }
}

void MenuBarViewModel::searchActivated() {
  if (!analytics_) return;
  const UserDefaults& defaults = settingsService_->userDefaults();
  // A missing setting reads as 0, so an untouched installation is reported as "Screenshots" here
  // and as "Background" below.
  const bool allKinds = defaults.integerForKey(QStringLiteral("ocrRecognitionObjectsValue")).value_or(0) == 1;
  const bool normal = defaults.integerForKey(QStringLiteral("ocrCPUUsageType")).value_or(0) == 1;
  analytics_->track(ActionType::searchBarActivated,
                    {{ActionProperty::ocrRecognitionItemsType,
                      allKinds ? QStringLiteral("Screenshots, screencasts, GIFs") : QStringLiteral("Screenshots")},
                     {ActionProperty::ocrCpuUsageType, normal ? QStringLiteral("Normal") : QStringLiteral("Background")}});
}

// --- delegates

void MenuBarViewModel::actionMenuDidSelect(ScreenCaptureAction action,
                                           const std::optional<ActionMenuRepresentedObject>& representedObject) {
  if (!representedObject) return;
  QList<ScreenCapturePtr> captures;
  // The menu hands over either one capture or a list; both are brought into one list so that the
  // rest needs a single path.
  if (const auto* one = std::get_if<ScreenCapturePtr>(&*representedObject)) {
    captures.append(*one);
  } else {
    captures = std::get<QList<ScreenCapturePtr>>(*representedObject);
  }
  if (captures.isEmpty() || !captures.first()) return;
  if (analytics_) {
    // One event covers the whole choice and carries the name of the first capture, even when
    // several are affected.
    analytics_->track(ActionType::selectMenuBarItem,
                      {{ActionProperty::action, humanized(rawValue(action))},
                       {ActionProperty::actionTrigger, humanized(QStringLiteral("contextMenu"))},
                       {ActionProperty::itemType, captures.first()->displayName()}});
  }
  if (action == ScreenCaptureAction::copyLink) {
    // Copying links uploads each capture that is not there yet.
    const std::weak_ptr<MenuBarViewModel> weak = weak_from_this();
    // Uploads wait until the links are ready, and an error stops all of them. Each capture's state
    // is read at that point, so those already uploading, uploaded or being prepared are passed
    // over.
    screenCaptureActions_->performWhenReady(action, captures, [weak, captures](std::optional<ScreenCaptureActionError> error) {
      const auto self = weak.lock();
      if (!self || error) return;
      if (auto share = self->shareService()) {
        for (const auto& capture : captures) {
          const ShareState state = self->shareState(*capture);
          if (state != ShareState::uploading && state != ShareState::uploaded &&
              state != ShareState::preparingForUploading) {
            share->share(capture);
          }
        }
      }
    });
    return;
  }
  screenCaptureActions_->perform(action, captures);
}

// Carries out the actions that need the store, the share service or the router. Deleting uploads,
// cancelling and uploading again apply to each item, while trimming, editing and converting open a
// window for the first item only.
void MenuBarViewModel::didRequest(ScreenCaptureAction action, const QList<ScreenCapturePtr>& items,
                                  const std::optional<Screen>& screen) {
  if (items.isEmpty()) return;
  switch (action) {
    case ScreenCaptureAction::deleteFromS3:
      for (const auto& item : items) store_->deleteUploadedItem(item);
      return;
    case ScreenCaptureAction::cancelUpload:
      if (auto share = shareService()) {
        for (const auto& item : items) share->cancelUpload(item->fileURL());
      }
      return;
    case ScreenCaptureAction::uploadAgain:
      if (auto share = shareService()) {
        for (const auto& item : items) share->share(item);
      }
      return;
    case ScreenCaptureAction::trim: {
      if (analytics_) {
        analytics_->track(ActionType::trimScreencast,
                          {{ActionProperty::actionTrigger, humanized(QStringLiteral("contextMenu"))}});
      }
      const std::weak_ptr<MenuBarViewModel> weak = weak_from_this();
      // Only the URL is copied into the block, so the capture is not held while the editor waits
      // for its turn on the main queue.
      MainQueue::async([weak, url = items.first()->fileURL()] {
        if (auto self = weak.lock()) self->router_->openVideoEditor(url);
      });
      return;
    }
    case ScreenCaptureAction::editImage:
      router_->openImageEditor(items.first()->fileURL(), screen);
      return;
    case ScreenCaptureAction::convertToGIF:
      router_->showGIFConversion(items.first()->fileURL());
      return;
    default:
      return;
  }
}

// Looked up on each call and not kept, so a share service registered after the model was made is
// still found. Null means none is registered.
std::shared_ptr<ShareService> MenuBarViewModel::shareService() const {
  return optionalService<ShareService>(*container_, service_keys::shareService);
}

// The store's model comes first, as it is what the cells show. A capture the store does not hold
// falls back to the share states service, and without that to unknown, which copyLinkAndUpload
// treats as not under way and therefore shares.
ShareState MenuBarViewModel::shareState(const ScreenCapture& capture) const {
  if (const auto model = store_->itemModel(capture.fileURL())) return model->state;
  if (auto states = optionalService<ShareStatesService>(*container_, service_keys::shareStatesService)) {
    return states->state(capture);
  }
  return ShareState::unknown;
}

}  // namespace kelvo
