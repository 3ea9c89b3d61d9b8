#pragma once

#include "menubar/actions_menu_creator.h"
#include "controls/any_mode_selection_view.h"
#include "platform/container/container.h"
#include "platform/reactive/cancellable.h"
#include "platform/screen/screen.h"

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QLabel;
class QMimeData;
class QPushButton;
class QToolButton;
class QMenu;

namespace kelvo {

class ActivateTutorialView;
class DispatchQueue;
class CollectionView;
class TutorialService;
class TutorialView;
class DesktopActions;
class EditableSearchField;
class HoverButton;
class InputSettingsService;
class MainSettingsMenuManager;
class MenuBarSharingServiceManager;
class MenuBarView;
class MenuModeSelectionView;
class ScreenCaptureHelperService;
class ScrollView;
class SharingServiceHandler;
class MenuBarItemCell;
class MenuBarViewControllerDelegate;
class MenuBarViewModel;
class ScreenCaptureStoreService;
class ThumbnailsService;
struct MenuBarItemUpdateViewModel;
// Pointer and keys on the cells.
class FileHashCache;
class HotKeySettingsService;
class MenuBarFilePromiseProviderHandler;
class ScreenCaptureHelperService;
class ViewCountStore;
struct MenuBarItemViewModel;

// The captures of the list, one row per file of the visible list.
class MenuBarItemsModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int fileURLRole = Qt::UserRole + 1;

  using QAbstractListModel::QAbstractListModel;

  void setItems(const QList<QUrl>& items);
  const QList<QUrl>& items() const { return items_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<QUrl> items_;
};

class MenuBarViewController;

// Draws each visible capture through the controller's cell for its row.
class MenuBarItemsDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit MenuBarItemsDelegate(MenuBarViewController& controller);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  MenuBarViewController& controller_;
};

// The content of the popover while signed in: the three capture mode
// buttons and the gear menu at the top; below them the Edit, More and Share
// buttons for the selected captures, the search field with the indexing
// status and the sort button; then the list of captures in two columns,
// sorted as the list's model says. The list draws only the captures in
// view, each through a cell configured for it (cells of captures scrolled
// away are reused), so only those ask for thumbnails. 350 × 520. Main
// thread.
class MenuBarViewController final : public QWidget, public ModeSelectionViewDelegate {
  Q_OBJECT

 public:
  static constexpr QSize preferredSize{350, 520};
  // Where the list starts; above it sit the mode buttons and the toolbar.
  static constexpr int listTop = 120;
  static constexpr int sectionInset = 9;
  static constexpr int itemHeight = 184;
  // Thumbnails are asked for at this size (points), whatever the cell's.
  static constexpr int thumbnailSide = 300;
  // The most cells the list shows at once: two columns of every row that
  // fits, and the two rows cut by its edges.
  static constexpr int cellsInView = 2 * (preferredSize.height() / itemHeight + 2);

  // The view counts' time-to-live runs on `viewCountClock`.
  MenuBarViewController(std::shared_ptr<MenuBarViewModel> viewModel, MenuBarViewControllerDelegate& delegate,
                        MainSettingsMenuManager& settingsMenu, Container& container = Container::shared(),
                        QWidget* parent = nullptr,
                        std::function<std::chrono::steady_clock::time_point()> viewCountClock = &std::chrono::steady_clock::now);
  ~MenuBarViewController() override;

  QSize sizeHint() const override { return preferredSize; }

  CollectionView* collectionView() const { return collectionView_; }
  MenuBarItemsModel& itemsModel() { return model_; }
  HoverButton* gearButton() const { return gearButton_; }

  // Two columns: (width − 27) / 2 wide, 184 high.
  static QSize itemSize(int collectionWidth);
  QSize itemSize() const;

  // The cell that shows `row` now, configured for it; none for a row
  // outside the list.
  MenuBarItemCell* cellForRow(int row);
  // The cell of a row in view, without making one.
  MenuBarItemCell* visibleCell(int row) const;
  int visibleCellCount() const { return static_cast<int>(activeCells_.size()); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void setupBindings();
  MenuBarItemCell* makeCell();
  // Makes the cells of a full view ahead of the first show, one per turn of
  // the event loop, so the first open only configures and draws them.
  void prepareCells();
  // Draws `label` once with each kind of date a cell shows, so that the
  // glyphs are made before the first cells in view need them.
  void warmUpDateGlyphs(QLabel& label);
  void reloadData(const QList<QUrl>& items);
  void configure(MenuBarItemCell& cell, int row);
  void updateItem(const MenuBarItemUpdateViewModel& update);
  // Configures the shown cells of these files again (their files changed).
  void refreshCells(const QSet<QUrl>& fileURLs);
  void recycleCellsOutOfView();
  void recycle(int row);
  void releaseAllCells();
  void itemClicked(int row, Qt::KeyboardModifiers modifiers);
  MenuBarItemCell* cellAt(const QPoint& viewportPosition, QPoint* local) const;
  void updateRow(int row);

  std::shared_ptr<MenuBarViewModel> viewModel_;
  MenuBarViewControllerDelegate& delegate_;
  std::shared_ptr<ThumbnailsService> thumbnailService_;
  std::shared_ptr<ScreenCaptureStoreService> store_;
  MenuBarItemsModel model_;
  MenuBarItemsDelegate itemDelegate_;
  CollectionView* collectionView_;
  HoverButton* gearButton_;
  QHash<int, MenuBarItemCell*> activeCells_;
  QList<MenuBarItemCell*> reusableCells_;
  QPointer<MenuBarItemCell> hoveredCell_;
  Qt::KeyboardModifiers clickModifiers_ = Qt::NoModifier;
  std::vector<Cancellable> cancellables_;

  // --- pointer and keys on the cells: view counts, context menus, the
  // popover's shortcuts, drags out of the list
 public:
  // View counts older than this are fetched again when the list is shown
  // or reloaded.
  static constexpr double viewCountTimeToLive = 30;

  // The row of the capture under the pointer; none when the pointer is over
  // no capture or the list is in no window.
  std::optional<int> hoveredIndexPath() const;
  // What dragging the capture of `row` offers: its file as text/uri-list.
  // None (no drag) for a file whose type is not known from its extension.
  QMimeData* makePasteboardWriter(int row) const;
  // Shows the view-count badge of each cell in view again.
  void refreshVisibleViewCounts();
  // Fetches the counts (unless fresh) and refreshes the cells in view.
  void fetchViewCounts();
  // The store the counts come from; none without an account store and a
  // web API client.
  ViewCountStore* viewCountStore() const { return viewCountStore_.get(); }
  // Where screencast digests come from; the process-wide cache by default.
  void setFileHashCache(FileHashCache& cache) { hashCache_ = &cache; }
  // The context menu of a cell while it is open.
  ActionMenu* shownContextMenu() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setupCellInput(Container& container, std::function<std::chrono::steady_clock::time_point()> viewCountClock);
  void handleKeyDown(const QKeyEvent& event);
  void configureViewCount(const MenuBarItemViewModel& item, MenuBarItemCell& cell);
  void applyViewCount(const QUrl& fileURL, const std::optional<QString>& identifier, MenuBarItemCell& cell);
  void showContextMenu(int row, const QPoint& globalPosition);
  bool handleCellPointer(QEvent* event);
  void startDrag(int row);

  std::shared_ptr<HotKeySettingsService> hotKeysSettingsService_;
  std::unique_ptr<ViewCountStore> viewCountStore_;
  FileHashCache* hashCache_ = nullptr;
  // Where screencasts are digested for their counts, one at a time; made
  // with the first, cancelled when the list goes.
  std::unique_ptr<DispatchQueue> viewCountDigestQueue_;
  std::unique_ptr<MenuBarFilePromiseProviderHandler> filePromiseHandler_;
  QHash<const MenuBarItemCell*, ActionMenuModel> cellMenus_;
  QPointer<ActionMenu> contextMenu_;
  std::optional<QPoint> dragStart_;
  int dragRow_ = -1;
  bool dragged_ = false;
  // --- end of pointer and keys
  // --- tutorial (menu_bar_view_controller_tutorial.cpp)
 public:
  // While the capture library is empty the list shows the tutorial offer
  // or the first-capture prompt in its place; none otherwise.
  TutorialView* tutorialView();
  ActivateTutorialView* activeTutorialView();
  QWidget* backgroundView() const { return backgroundView_; }
  const std::shared_ptr<TutorialService>& tutorialManager() const { return tutorialManager_; }

 private:
  void setupTutorialDelegates();
  void updateBackgroundView();
  void setBackgroundView(QWidget* view);

  std::shared_ptr<TutorialService> tutorialManager_;
  TutorialView* tutorialView_ = nullptr;
  ActivateTutorialView* activeTutorialView_ = nullptr;
  QPointer<QWidget> backgroundView_;
  Container& tutorialContainer_;
  Cancellable tutorialStateCancellable_;
  // --- the popover's top and toolbar (menu_bar_view_controller_toolbar.cpp)
 public:
  MenuBarView* rootView() const { return rootView_; }
  ScrollView* scrollView() const { return scrollView_; }
  MenuModeSelectionView* modeSelectionView() const { return modeSelectionView_; }
  HoverButton* editButton() const { return editButton_; }
  HoverButton* moreButton() const { return moreButton_; }
  HoverButton* shareButton() const { return shareButton_; }
  HoverButton* sortButton() const { return sortButton_; }
  EditableSearchField* searchField() const { return searchField_; }
  QLabel* statusTextField() const { return statusTextField_; }
  // The menu the toolbar shows now (gear, sort, More or share picker); none
  // when none is open.
  QMenu* shownMenu() const;

  // The list's own share entries for the share picker; each one used closes
  // the popover. Set by the scene assembler.
  void setSharingServicesManager(std::shared_ptr<MenuBarSharingServiceManager> manager);

  // A mode button was pressed: the mode is stored as the capture mode, and
  // the stored mode goes out through the view model's captureModeUpdate,
  // which starts the area selection.
  void modeSelectionView(AnyModeSelectionView* view, ModeSelectionButtonType mode) override;
  // The gear and sort menus under their button. Outside a shown window
  // there is nothing to show them from: an error alert says so instead.
  void showMainMenu(QWidget* sender);
  void showSortMenu(QWidget* sender);
  // Opens the selected captures for editing; nothing without a selection.
  void editSelectedItems();
  // The share menu of the files under `button`: the list's own entries,
  // then the desktop's. A cell's share button uses it too.
  void showSharePicker(QWidget* button, const QList<QUrl>& urls);
  // Tints the toolbar images for the current appearance.
  void applyButtonTint();
  bool darkAppearance() const;

 private:
  void setupToolbar(Container& container);
  void setupToolbarBindings();
  HoverButton* makeToolbarButton(const QString& suffix, void (MenuBarViewController::*action)());
  void popUp(QMenu* menu, QWidget* sender);
  // Where a menu of `sender` opens: under its bottom left, on the screen.
  QPoint menuPoint(QWidget* sender) const;
  void searchTextEdited(const QString& text);
  std::optional<Screen> screenWithMouse() const;

  MenuBarView* rootView_ = nullptr;
  ScrollView* scrollView_ = nullptr;
  MenuModeSelectionView* modeSelectionView_ = nullptr;
  QWidget* buttonsStackView_ = nullptr;
  HoverButton* editButton_ = nullptr;
  HoverButton* moreButton_ = nullptr;
  HoverButton* shareButton_ = nullptr;
  HoverButton* sortButton_ = nullptr;
  QWidget* searchFieldWrapper_ = nullptr;
  EditableSearchField* searchField_ = nullptr;
  QLabel* statusTextField_ = nullptr;
  MainSettingsMenuManager* settingsMenu_ = nullptr;
  std::shared_ptr<InputSettingsService> inputSettings_;
  std::shared_ptr<ScreenCaptureHelperService> screenCaptureHelper_;
  std::shared_ptr<MenuBarSharingServiceManager> sharingServicesManager_;
  std::unique_ptr<DesktopActions> desktopActions_;
  std::unique_ptr<SharingServiceHandler> sharingServiceHandler_;
  QHash<HoverButton*, QIcon> toolbarImages_;
  QPointer<QMenu> shownMenu_;
  bool searchEditing_ = false;
  Cancellable viewAppearanceCancellable_;
  Cancellable localShareActionCancellable_;
};

}  // namespace kelvo
