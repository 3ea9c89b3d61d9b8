/*
 * Shows the captures listed by the view model as a two-column grid and turns clicks back into view
 * model calls. A published list goes through reloadData into model_; painting a row then asks
 * cellForRow for a cell, which configure fills and paint draws as a pixmap. Cells move between
 * activeCells_, keyed by row, and reusableCells_: scrolling and reloading recycle them, and
 * updates for rows without an active cell are dropped. The cells stay hidden, so eventFilter
 * passes them the viewport's pointer events. Rows of model_ and of the view model must match,
 * because both are addressed by index.
 */
#include "menubar/menu_bar_view_controller.h"

#include "controls/collection_view.h"
#include "controls/editable_search_field.h"
#include "controls/hover_button.h"
#include "core/menu_bar_view_controller_delegate.h"
#include "core/screen_capture_store_service.h"
#include "core/service_keys.h"
#include "core/thumbnails_service.h"
#include "core/view_count_store.h"
#include "menubar/main_settings_menu_manager.h"
#include "menubar/menu_bar_file_promise_provider.h"
#include "menubar/menu_bar_item_cell.h"
#include "menubar/menu_bar_view_model.h"
#include "menubar/menu_mode_selection_view.h"
#include "menubar/scroll_view.h"
#include "menubar/sharing_service_handler.h"
#include "menubar/view_count_view.h"
#include "platform/desktop/desktop_actions.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/logging/log.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

namespace kelvo {

// --- model

void MenuBarItemsModel::setItems(const QList<QUrl>& items) {
  // Both calls must bracket the assignment: without the reset a view would keep indexes and layout
  // for rows that may be gone.
  beginResetModel();
  items_ = items;
  endResetModel();
}

int MenuBarItemsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant MenuBarItemsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= items_.size()) return {};
  const QUrl& url = items_.at(index.row());
  if (role == fileURLRole) return url;
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return url.fileName();
  return {};
}

// --- delegate

MenuBarItemsDelegate::MenuBarItemsDelegate(MenuBarViewController& controller) : controller_(controller) {}

// Painting brings cells into use, since cellForRow finds or makes one for the row. The size is
// matched before the snapshot so that the pixmap fills the item.
void MenuBarItemsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // A hidden list is only drawn to make its window ready: its cells are
  // made and filled when it is shown.
  if (!controller_.isVisible()) return;
  MenuBarItemCell* cell = controller_.cellForRow(index.row());
  if (!cell) return;
  if (cell->size() != option.rect.size()) cell->setCellSize(option.rect.size());
  painter->drawPixmap(option.rect.topLeft(), cell->snapshot(painter->device()->devicePixelRatioF()));
}

QSize MenuBarItemsDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return controller_.itemSize();
}

// --- controller

namespace {

double pointerScreenScale() {
  const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  return screen ? screen->devicePixelRatio() : 2.0;
}

// Shift is tested first, so Shift with Control extends the selection and does not toggle.
ItemClickKind clickKind(Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::ShiftModifier) return ItemClickKind::extendSelection;
  if (modifiers & Qt::ControlModifier) return ItemClickKind::toggleSelection;
  return ItemClickKind::plainClick;
}

}  // namespace

// Both services are optional: without the store there is no refresh of rewritten files and no link
// lookup. They are resolved before setupBindings, which subscribes to the store just when store_
// is set.
MenuBarViewController::MenuBarViewController(std::shared_ptr<MenuBarViewModel> viewModel,
                                             MenuBarViewControllerDelegate& delegate,
                                             MainSettingsMenuManager& settingsMenu, Container& container,
                                             QWidget* parent,
                                             std::function<std::chrono::steady_clock::time_point()> viewCountClock)
    : QWidget(parent),
      viewModel_(std::move(viewModel)),
      delegate_(delegate),
      itemDelegate_(*this),
      collectionView_(new CollectionView(this)),
      gearButton_(new HoverButton(this)),
      tutorialContainer_(container),
      settingsMenu_(&settingsMenu) {
  Q_ASSERT(viewModel_);
  setObjectName(QStringLiteral("MenuBarViewController"));
  setFixedSize(preferredSize);
  if (container.hasFactory(service_keys::thumbnailsService)) {
    thumbnailService_ = container.resolve<ThumbnailsService>(service_keys::thumbnailsService);
  }
  if (container.hasFactory(service_keys::screenCaptureStoreService)) {
    store_ = container.resolve<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService);
  }

  setupToolbar(container);

  collectionView_->setObjectName(QStringLiteral("captureList"));
  collectionView_->setViewMode(QListView::IconMode);
  collectionView_->setFlow(QListView::LeftToRight);
  collectionView_->setWrapping(true);
  collectionView_->setResizeMode(QListView::Adjust);
  collectionView_->setMovement(QListView::Static);
  collectionView_->setUniformItemSizes(true);
  // The rows in view are laid out before the first paint, the rest in the
  // turns of the event loop after it: opening the popover costs the same
  // with ten captures or ten thousand.
  collectionView_->setLayoutMode(QListView::Batched);
  collectionView_->setBatchSize(64);
  collectionView_->setSpacing(sectionInset / 2);
  // The view model holds the selection and the cells draw it, so the list's own selection stays
  // off.
  collectionView_->setSelectionMode(QAbstractItemView::NoSelection);
  collectionView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  collectionView_->verticalScrollBar()->setSingleStep(24);
  collectionView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  collectionView_->setFrameShape(QFrame::NoFrame);
  collectionView_->setFocusPolicy(Qt::NoFocus);
  collectionView_->setModel(&model_);
  collectionView_->setItemDelegate(&itemDelegate_);
  // Without tracking, moves arrive only while a button is down, and the hovering in eventFilter
  // would not work.
  collectionView_->viewport()->setMouseTracking(true);
  collectionView_->viewport()->installEventFilter(this);
  connect(collectionView_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { recycleCellsOutOfView(); });

  setupBindings();
  setupCellInput(container, std::move(viewCountClock));
  setupTutorialDelegates();
  QTimer::singleShot(0, this, [this] { prepareCells(); });
}

MenuBarViewController::~MenuBarViewController() {
  // The digests still to come are for cells that go: those not begun are
  // dropped, the one being read gives up.
  if (viewCountDigestQueue_) {
    viewCountDigestQueue_->cancel();
    viewCountDigestQueue_.reset();
  }
  // The sinks check a QPointer, but it still points here while this destructor runs, so the
  // subscriptions are dropped before the members they use.
  cancellables_.clear();
  tutorialStateCancellable_.cancel();
  if (modeSelectionView_) modeSelectionView_->setDelegate(nullptr);
  // model_ is a member and dies before the QWidget base deletes the list, so the list lets go of
  // it here.
  collectionView_->setModel(nullptr);
  // Closing the window takes the focus from the search field, whose end of
  // editing would then reach this half-destroyed controller.
  if (searchField_) searchField_->disconnect(this);
}

// A width of 350 gives (350 - 27) / 2 = 161 in whole numbers. The lower bound of 1 keeps a width
// under 29 from giving an empty or negative size.
QSize MenuBarViewController::itemSize(int collectionWidth) {
  return {std::max(1, (collectionWidth - 3 * sectionInset) / 2), itemHeight};
}

QSize MenuBarViewController::itemSize() const {
  // QListView puts half the spacing on each side of an item, so the inner
  // width is what the two columns and their three gaps share.
  // It also keeps room for the scroll bar while none is shown, so the two
  // columns stay when one appears.
  int width = collectionView_->viewport()->width() + sectionInset - 2 * (sectionInset / 2);
  // If the bar takes 15 of 350 pixels, the width without it is 350 + 1 - 15 = 336; with it the
  // viewport is 335, and 335 + 1 gives the same 336, so items stay 154 wide.
  if (!collectionView_->verticalScrollBar()->isVisible()) {
    width -= collectionView_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, collectionView_->verticalScrollBar());
  }
  return itemSize(width);
}

// The sinks hold a QPointer and not this, so a value that arrives after the controller is gone is
// ignored.
void MenuBarViewController::setupBindings() {
  QPointer<MenuBarViewController> self(this);
  cancellables_.push_back(viewModel_->visibleItems.eraseToAnyPublisher().sink([self](const QList<QUrl>& items) {
    if (self) self->reloadData(items);
  }));
  // A listed file written again (the store reports it as added once more)
  // gets a fresh thumbnail, date and description.
  if (store_) {
    cancellables_.push_back(store_->screenCaptureURLsGroupPublisher().sink([self](const ScreenCaptureURLsGroup& group) {
      if (self && group.latestUpdate.kind == ScreenCaptureUpdateType::Kind::itemsAddedRemoved) {
        self->refreshCells(group.latestUpdate.added);
      }
    }));
  }
  // A new search shows its results from the first row.
  cancellables_.push_back(viewModel_->searchString.eraseToAnyPublisher().removeDuplicates().sink([self](const QString&) {
    if (self) self->collectionView_->verticalScrollBar()->setValue(0);
  }));
  cancellables_.push_back(
      viewModel_->itemUpdate.eraseToAnyPublisher().sink([self](const MenuBarItemUpdateViewModel& update) {
        if (self) self->updateItem(update);
      }));
  // Rows without a cell need no update here: configure asks isItemSelected when such a row gets
  // one.
  cancellables_.push_back(viewModel_->selectedItemsUpdate.eraseToAnyPublisher().sink(
      [self](const QList<SelectionItemUpdate>& updates) {
        if (!self) return;
        for (const SelectionItemUpdate& update : updates) {
          if (MenuBarItemCell* cell = self->visibleCell(update.index)) {
            cell->setSelectedAppearance(update.updateType == SelectionItemUpdate::Type::selected);
          }
        }
      }));
  cancellables_.push_back(viewModel_->captureModeUpdate.eraseToAnyPublisher().sink([self](const CaptureModeType&) {
    if (self) self->delegate_.selectScreenArea();
  }));
  setupToolbarBindings();
}

// Cells are keyed by row, so they are given back before the rows change; one kept across the reset
// would show the capture that used to be at its row.
void MenuBarViewController::reloadData(const QList<QUrl>& items) {
  releaseAllCells();
  model_.setItems(items);
  Log::info(QStringLiteral("The popover lists %1 capture(s)").arg(items.size()));
  updateBackgroundView();
  collectionView_->verticalScrollBar()->setEnabled(!items.isEmpty());
}

MenuBarItemCell* MenuBarViewController::visibleCell(int row) const { return activeCells_.value(row, nullptr); }

// Takes the row's own cell, then a spare one, and makes a new one last. The cell enters
// activeCells_ before configure runs, so a contentChanged sent during the filling finds its row.
MenuBarItemCell* MenuBarViewController::cellForRow(int row) {
  if (row < 0 || row >= model_.rowCount()) return nullptr;
  if (MenuBarItemCell* cell = activeCells_.value(row, nullptr)) return cell;
  MenuBarItemCell* cell = reusableCells_.isEmpty() ? makeCell() : reusableCells_.takeLast();
  cell->setCellSize(itemSize());
  activeCells_.insert(row, cell);
  configure(*cell, row);
  return cell;
}

// The cell is a hidden child that reaches the screen through paint. Its row is looked up at each
// change, since a reused cell moves between rows; a spare cell gives -1 and repaints nothing.
MenuBarItemCell* MenuBarViewController::makeCell() {
  auto* cell = new MenuBarItemCell(this);
  cell->hide();
  connect(cell, &MenuBarItemCell::contentChanged, this, [this, cell] {
    const int shown = activeCells_.key(cell, -1);
    if (shown >= 0) updateRow(shown);
  });
  return cell;
}

void MenuBarViewController::warmUpDateGlyphs(QLabel& label) {
  // The kinds of date the list shows: today, yesterday, a day of every month.
  const QDateTime now = QDateTime::currentDateTime();
  const QDate today = now.date();
  QStringList texts{MenuBarViewModel::relativeDateText(now, today, QLocale()),
                    MenuBarViewModel::relativeDateText(now.addDays(-1), today, QLocale())};
  // Day 28 exists in every month, so the twelve dates of last year are valid in any year.
  for (int month = 1; month <= 12; ++month) {
    texts.append(MenuBarViewModel::relativeDateText(QDateTime(QDate(today.year() - 1, month, 28), now.time()), today,
                                                    QLocale()));
  }
  const QString shown = label.text();
  const qreal ratio = devicePixelRatioF();
  // The image is thrown away; it has the label's size in device pixels so that the glyphs are made
  // at the window's scale.
  QImage scratch(label.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  scratch.setDevicePixelRatio(ratio);
  for (const QString& text : texts) {
    label.setText(text);
    label.render(&scratch);
  }
  label.setText(shown);
}

// Adds one spare cell and queues itself again until active and spare cells together reach
// cellsInView, 2 * (520 / 184 + 2) = 8. The timer is bound to this object, so a queued turn is
// dropped when the controller goes.
void MenuBarViewController::prepareCells() {
  if (activeCells_.size() + reusableCells_.size() >= cellsInView) return;
  MenuBarItemCell* cell = makeCell();
  // The first drawing of a cell loads what every later one uses (style,
  // fonts, the shadow effect).
  if (reusableCells_.isEmpty() && activeCells_.isEmpty()) {
    cell->ensurePolished();
    cell->snapshot(devicePixelRatioF());
    warmUpDateGlyphs(*cell->dateTextField());
    cell->prepareForReuse();
  }
  reusableCells_.append(cell);
  QTimer::singleShot(0, this, [this] { prepareCells(); });
}

// Fills a new, reused or already shown cell, so it sets again what an earlier capture left there.
// Without a capture for the row, the cell stays as it came.
void MenuBarViewController::configure(MenuBarItemCell& cell, int row) {
  const std::optional<MenuBarItemViewModel> item = viewModel_->itemViewModel(row);
  if (!item || !item->screenCapture) return;
  const ScreenCapturePtr capture = item->screenCapture;
  if (!cell.hasThumbnailService() && thumbnailService_) cell.setThumbnailService(thumbnailService_);
  // Cells are filled as the list paints them: the decoding of their images
  // waits until that paint is on the screen.
  cell.loadThumbnailLater(capture->fileURL(), QSizeF(thumbnailSide, thumbnailSide), pointerScreenScale());
  cell.setActionState(item->actionState);
  cell.setProgressText(item->progressText);
  cell.setItemDescriptionText(item->itemDescriptionText);
  configureViewCount(*item, cell);
  // Its own menu on a secondary click.
  cellMenus_.insert(&cell, item->actionMenu);
  cell.dateTextField()->setText(MenuBarViewModel::relativeDateText(*capture));
  QPointer<MenuBarViewController> self(this);
  // Holds the capture itself, so a press needs no row; configuring the cell anew replaces the
  // handler.
  cell.actionButtonPressed = [self, capture](MenuBarItemActionState state) {
    if (self) self->viewModel_->uploadButtonPressed(capture, state);
  };
  // The row is looked up at the click, and a cell that shows none does nothing. The modifiers are
  // those eventFilter keeps in clickModifiers_ around clickAt.
  cell.singleClickPerformed = [self](MenuBarItemCell* clicked) {
    if (!self) return;
    const int shown = self->activeCells_.key(clicked, -1);
    if (shown >= 0) self->itemClicked(shown, self->clickModifiers_);
  };
  cell.shareButtonPressed = [self, capture](QAbstractButton* button) {
    if (self) self->showSharePicker(button, {capture->fileURL()});
  };
  cell.setSelectedAppearance(viewModel_->isItemSelected(row));
  // Its state is not known yet: the public link is looked up, and an update
  // of the item follows.
  if (item->actionState == MenuBarItemActionState::unknown && store_) store_->fetchShareURL(capture);
}

void MenuBarViewController::updateItem(const MenuBarItemUpdateViewModel& update) {
  MenuBarItemCell* cell = visibleCell(update.index);
  // A cell out of view reads the item's current state when it comes back.
  if (!cell) return;
  switch (update.updateType.kind) {
    case MenuBarItemUpdateType::Kind::shareState:
      cell->setActionState(update.updateType.actionState);
      break;
    case MenuBarItemUpdateType::Kind::progressText:
      cell->setProgressText(update.updateType.text);
      break;
    case MenuBarItemUpdateType::Kind::itemDescriptionText:
      cell->setItemDescriptionText(update.updateType.text);
      break;
  }
}

// Files without an active cell are skipped; they are read when their row is painted. The loop
// needs activeCells_ unchanged while it runs, and configure refills the cells in place.
void MenuBarViewController::refreshCells(const QSet<QUrl>& fileURLs) {
  if (fileURLs.isEmpty()) return;
  const QList<QUrl>& items = model_.items();
  for (auto shown = activeCells_.cbegin(); shown != activeCells_.cend(); ++shown) {
    const int row = shown.key();
    if (row < items.size() && fileURLs.contains(items.at(row))) configure(*shown.value(), row);
  }
}

// A row without a cell gives null from take, and nothing happens. hoveredCell_ is cleared, or a
// later pointerLeft would reach a cell that may by then show another capture.
void MenuBarViewController::recycle(int row) {
  MenuBarItemCell* cell = activeCells_.take(row);
  if (!cell) return;
  if (cell == hoveredCell_) hoveredCell_ = nullptr;
  cell->prepareForReuse();
  reusableCells_.append(cell);
}

// The rows are copied first because recycle removes entries from activeCells_. visualRect is in
// viewport coordinates, so a cell that is still partly in view stays.
void MenuBarViewController::recycleCellsOutOfView() {
  const QRect shown = collectionView_->viewport()->rect();
  const QList<int> rows = activeCells_.keys();
  for (const int row : rows) {
    const QRect frame = collectionView_->visualRect(model_.index(row, 0));
    if (!frame.intersects(shown)) recycle(row);
  }
}

void MenuBarViewController::releaseAllCells() {
  const QList<int> rows = activeCells_.keys();
  for (const int row : rows) recycle(row);
}

// A hidden cell cannot repaint itself on screen, so its item's area in the viewport is marked for
// painting instead.
void MenuBarViewController::updateRow(int row) {
  collectionView_->viewport()->update(collectionView_->visualRect(model_.index(row, 0)));
}

// Gaps between items and rows without a cell give null. local is written only when a cell is
// found, relative to the item's top left corner, as pointerMoved and clickAt take it.
MenuBarItemCell* MenuBarViewController::cellAt(const QPoint& viewportPosition, QPoint* local) const {
  const QModelIndex index = collectionView_->indexAt(viewportPosition);
  if (!index.isValid()) return nullptr;
  MenuBarItemCell* cell = visibleCell(index.row());
  if (cell && local) *local = viewportPosition - collectionView_->visualRect(index).topLeft();
  return cell;
}

void MenuBarViewController::itemClicked(int row, Qt::KeyboardModifiers modifiers) {
  const std::optional<MenuBarItemViewModel> item = viewModel_->itemViewModel(row);
  if (!item || !item->screenCapture) return;
  viewModel_->itemClicked(item->screenCapture, row, clickKind(modifiers));
  activateWindow();
}

bool MenuBarViewController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this && event->type() == QEvent::Show) {
    // Each showing takes the keys and asks for fresh view counts.
    setFocus(Qt::PopupFocusReason);
    fetchViewCounts();
  }
  if (watched != collectionView_->viewport()) return QWidget::eventFilter(watched, event);
  if (handleCellPointer(event)) return true;
  switch (event->type()) {
    case QEvent::MouseMove: {
      QPoint local;
      MenuBarItemCell* cell = cellAt(static_cast<QMouseEvent*>(event)->position().toPoint(), &local);
      // The cell left is told before the next one hears of the pointer, so two cells are not
      // hovered at once; over a gap, cell is null and hoveredCell_ becomes null too.
      if (hoveredCell_ && hoveredCell_ != cell) hoveredCell_->pointerLeft();
      hoveredCell_ = cell;
      if (cell) cell->pointerMoved(local);
      break;
    }
    case QEvent::Leave:
      if (hoveredCell_) hoveredCell_->pointerLeft();
      hoveredCell_ = nullptr;
      break;
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || (mouse->modifiers() & Qt::MetaModifier)) break;
      QPoint local;
      if (MenuBarItemCell* cell = cellAt(mouse->position().toPoint(), &local)) {
        // The modifiers of this click decide how it selects.
        clickModifiers_ = mouse->modifiers();
        // singleClickPerformed reads clickModifiers_ while clickAt runs, so the field is set
        // before and reset after; a click reported at another time counts as plain.
        cell->clickAt(local);
        clickModifiers_ = Qt::NoModifier;
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void MenuBarViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Closing the popover clears the selection.
  viewModel_->selectedItems.send({});
}

// Gets the presses that no child widget takes, such as those on empty space around the controls,
// and treats them as a click away from the selection.
void MenuBarViewController::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  activateWindow();
  viewModel_->selectedItems.send({});
}

}  // namespace kelvo
