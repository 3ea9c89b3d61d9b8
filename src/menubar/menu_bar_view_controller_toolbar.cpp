// The popover's top and toolbar: the root view and its appearance, the mode
// buttons, the gear and sort buttons, the Edit, More and Share buttons, the
// search field with the indexing status, the list's scroll view, and the
// menus and share picker they open.
#include "menubar/menu_bar_view_controller.h"

#include "controls/asset_catalogue.h"
#include "controls/collection_view.h"
#include "controls/editable_search_field.h"
#include "controls/hover_button.h"
#include "controls/image_helpers.h"
#include "controls/main_thread_check.h"
#include "core/input_settings.h"
#include "core/menu_bar_view_controller_delegate.h"
#include "core/screen_capture_helper.h"
#include "core/service_keys.h"
#include "menubar/actions_menu_creator.h"
#include "menubar/main_settings_menu_manager.h"
#include "menubar/menu_bar_item_cell.h"
#include "menubar/menu_bar_view.h"
#include "menubar/menu_bar_view_model.h"
#include "menubar/menu_mode_selection_view.h"
#include "menubar/scroll_view.h"
#include "menubar/sharing_service_handler.h"
#include "menubar/sort_items_menu_manager.h"
#include "platform/desktop/desktop_actions.h"
#include "platform/screen/screen_provider.h"

#include <QGraphicsDropShadowEffect>

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace kelvo {
namespace {

// Gives null instead of resolving a key that has no factory, so the members filled through it must
// be tested before use, as screenWithMouse and modeSelectionView do.
template <class Service>
std::shared_ptr<Service> optionalService(Container& container, const QString& key) {
  return container.hasFactory(key) ? container.resolve<Service>(key) : nullptr;
}

// Layout of the top, in points of the 350-wide popover.
constexpr int gearSide = 25;
constexpr int modeButtonsTop = 10;
// The toolbar row hangs below the mode buttons: their top, their side and a gap of 18. The search
// field and the status label take their positions from it in turn.
constexpr int stackTop = modeButtonsTop + MenuModeSelectionView::buttonSide + 18;
constexpr int stackLeading = 9;
constexpr int toolbarButtonWidth = 25;
constexpr int searchFieldHeight = 29;
constexpr int spacingAfterEdit = 3;
constexpr int stackSpacing = 5;
constexpr int wrapperGap = 9;
constexpr int sortGap = 5;
constexpr int statusHeight = 11;

// The rounded field behind the search field.
class SearchFieldWrapper final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Paints the background that the search field leaves out, since setupToolbar makes the field's
  // own base colour transparent.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of half a unit centres the one-wide outline on the pixels at the edge, so it is
    // neither cut off nor smeared over two rows.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter.fillPath(path, palette().color(QPalette::Base));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(path);
  }
};

}  // namespace

// Builds the widgets and lays them out by hand from preferredSize. collectionView_, gearButton_
// and viewModel_ must exist beforehand, and setupToolbarBindings relies on the widgets made here,
// so this comes first.
void MenuBarViewController::setupToolbar(Container& container) {
  inputSettings_ = optionalService<InputSettingsService>(container, service_keys::inputSettingsService);
  screenCaptureHelper_ = optionalService<ScreenCaptureHelperService>(container, service_keys::screenCaptureHelperService);
  rootView_ = new MenuBarView(this);
  rootView_->setGeometry(rect());
  // Puts the root view behind its siblings, so it doesn't cover the controls.
  rootView_->lower();
  QPointer<MenuBarViewController> self(this);
  // Subscribed before the toolbar buttons are made, which is one reason applyButtonTint skips null
  // buttons.
  viewAppearanceCancellable_ = rootView_->appearanceChanged.sink([self](const std::monostate&) {
    if (self) self->applyButtonTint();
  });

  // The list.
  scrollView_ = new ScrollView(this);
  scrollView_->setGeometry(0, listTop, preferredSize.width(), preferredSize.height() - listTop);
  scrollView_->setDocumentView(collectionView_);

  // The gear: the gear menu, its image lit while the pointer is on it.
  gearButton_->setObjectName(QStringLiteral("gearButton"));
  gearButton_->setFocusPolicy(Qt::NoFocus);
  gearButton_->setToolTip(qtTrId("main_menu_settings"));
  gearButton_->setImage(AssetCatalogue::requiredImage(QStringLiteral("ic-settings")));
  gearButton_->setGeometry(preferredSize.width() - 10 - gearSide, 7, gearSide, gearSide);
  gearButton_->onHover = [](HoverButton* button, bool inside) {
    button->setImage(AssetCatalogue::requiredImage(inside ? QStringLiteral("ic-settings_highlighted_light")
                                                          : QStringLiteral("ic-settings")));
  };
  connect(gearButton_, &HoverButton::clicked, this, [this] { showMainMenu(gearButton_); });

  // The mode buttons, centred at the top.
  modeSelectionView_ = new MenuModeSelectionView(this);
  const QSize modes = MenuModeSelectionView::intrinsicContentSize;
  modeSelectionView_->setGeometry((preferredSize.width() - modes.width()) / 2, modeButtonsTop, modes.width(),
                                  modes.height());
  // Presses on the mode buttons come back through modeSelectionView below.
  modeSelectionView_->setDelegate(this);
  auto* shadow = new QGraphicsDropShadowEffect(modeSelectionView_);
  shadow->setColor(QColor(0, 0, 0, 128));
  shadow->setOffset(0, 2);
  shadow->setBlurRadius(2);
  modeSelectionView_->setGraphicsEffect(shadow);

  // Edit, More and Share.
  buttonsStackView_ = new QWidget(this);
  buttonsStackView_->setObjectName(QStringLiteral("buttonsStackView"));
  editButton_ = makeToolbarButton(QStringLiteral("_edit"), &MenuBarViewController::editSelectedItems);
  editButton_->setToolTip(qtTrId("menubar_vc_edit"));
  moreButton_ = makeToolbarButton(QStringLiteral("_more"), nullptr);
  moreButton_->setToolTip(qtTrId("menubar_vc_more"));
  shareButton_ = makeToolbarButton(QStringLiteral("_share"), nullptr);
  shareButton_->setToolTip(qtTrId("menubar_vc_share"));
  // More and Share only ask the view model. The answer returns through moreContextMenuFired and
  // shareActionItemUpdate, whose subscriptions open the menu or picker under the button.
  connect(moreButton_, &HoverButton::clicked, this, [this] { viewModel_->showMoreMenuForSelectedItems(); });
  connect(shareButton_, &HoverButton::clicked, this, [this] { viewModel_->shareSelectedItems(); });
  // Edit sits at 0, More at 25 + 3 = 28 and Share at 28 + 25 + 5 = 58. The buttons are moved into
  // the stack first, so these positions count from its left edge.
  int x = 0;
  for (HoverButton* button : {editButton_, moreButton_, shareButton_}) {
    button->setParent(buttonsStackView_);
    button->setGeometry(x, 0, toolbarButtonWidth, searchFieldHeight);
    x += toolbarButtonWidth + (button == editButton_ ? spacingAfterEdit : stackSpacing);
  }
  // The loop adds a gap after the last button too; taking it off gives 88 - 5 = 83, the right edge
  // of Share.
  const int stackWidth = x - stackSpacing;
  buttonsStackView_->setGeometry(stackLeading, stackTop, stackWidth, searchFieldHeight);

  // The sort button at the right end of the row.
  sortButton_ = makeToolbarButton(QStringLiteral("_sort"), nullptr);
  sortButton_->setObjectName(QStringLiteral("sortButton"));
  sortButton_->setToolTip(qtTrId("menubar_vc_sort"));
  // In a popover 350 wide this is 350 - 9 - 25 = 316.
  const int sortLeft = preferredSize.width() - wrapperGap - toolbarButtonWidth;
  sortButton_->setGeometry(sortLeft, stackTop, toolbarButtonWidth, searchFieldHeight);
  connect(sortButton_, &HoverButton::clicked, this, [this] { showSortMenu(sortButton_); });

  // The search field in its rounded wrapper, between the stack and sort.
  searchFieldWrapper_ = new SearchFieldWrapper(this);
  searchFieldWrapper_->setObjectName(QStringLiteral("searchFieldWrapper"));
  // The field takes what is left between the two: from 9 + 83 + 9 = 101 to 316 - 5 = 311, a width
  // of 210. A wider stack or sort button narrows the field without another change.
  const int wrapperLeft = stackLeading + stackWidth + wrapperGap;
  searchFieldWrapper_->setGeometry(wrapperLeft, stackTop, sortLeft - sortGap - wrapperLeft, searchFieldHeight);
  searchField_ = new EditableSearchField(QString(), searchFieldWrapper_);
  searchField_->setObjectName(QStringLiteral("searchField"));
  searchField_->setFrame(false);
  searchField_->setGeometry(searchFieldWrapper_->rect());
  searchField_->setTextMargins(8, 0, 4, 0);
  searchField_->setClearButtonEnabled(true);
  searchField_->setPlaceholderText(qtTrId("menubar_vc_search_placeholder"));
  QPalette field = searchField_->palette();
  field.setColor(QPalette::Base, Qt::transparent);
  searchField_->setPalette(field);
  // textEdited reports the user's typing but not setText, so emptying the field from code doesn't
  // run searchTextEdited.
  connect(searchField_, &QLineEdit::textEdited, this, &MenuBarViewController::searchTextEdited);
  // One editing ends with Return or when the field loses the focus.
  connect(searchField_, &QLineEdit::editingFinished, this, [this] { searchEditing_ = false; });

  // The indexing status under the field, at its right edge.
  statusTextField_ = new QLabel(QStringLiteral("Recognized: "), this);
  statusTextField_->setObjectName(QStringLiteral("statusTextField"));
  QFont small = statusTextField_->font();
  small.setPixelSize(10);
  statusTextField_->setFont(small);
  QPalette grey = statusTextField_->palette();
  grey.setColor(QPalette::WindowText, QColor(0x8e, 0x8e, 0x93));
  statusTextField_->setPalette(grey);
  statusTextField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  const QRect fieldFrame = searchFieldWrapper_->geometry();
  // QRect's bottom() is the last row inside the rectangle, one less than top plus height. The 1
  // makes up for that and the 2 is the visible gap.
  statusTextField_->setGeometry(fieldFrame.left(), fieldFrame.bottom() + 1 + 2, fieldFrame.width(), statusHeight);
}

// The suffix names both the object and the image: "_edit" gives "menu_bar_editButton" and
// "menu_bar_edit". With a null action nothing is connected to the click, and the caller connects
// its own handler.
HoverButton* MenuBarViewController::makeToolbarButton(const QString& suffix,
                                                      void (MenuBarViewController::*action)()) {
  auto* button = new HoverButton(this);
  button->setObjectName(QStringLiteral("menu_bar") + suffix + QStringLiteral("Button"));
  button->setFocusPolicy(Qt::NoFocus);
  const QIcon image = AssetCatalogue::requiredImage(QStringLiteral("menu_bar") + suffix);
  // The untinted image is kept so that applyButtonTint can colour it afresh after a change of
  // appearance, rather than colour an already tinted one.
  toolbarImages_.insert(button, image);
  button->setImage(tinted(image, AssetCatalogue::color(QStringLiteral("kelvo_text_color"), darkAppearance())));
  button->onHover = [](HoverButton* hovered, bool inside) {
    // A disabled button ignores the pointer. One disabled while dimmed would therefore stay
    // dimmed, so the selection binding sets its opacity back to 1.
    if (hovered->isEnabled()) hovered->setAlphaValue(inside ? 0.7 : 1.0);
  };
  if (action) connect(button, &HoverButton::clicked, this, action);
  return button;
}

// Connects the view model's publishers to the widgets of setupToolbar, which the callbacks use
// without null checks. The subscriptions are kept in cancellables_.
void MenuBarViewController::setupToolbarBindings() {
  QPointer<MenuBarViewController> self(this);
  // Wraps a callback so that it runs only while the controller is alive and gets it as a
  // reference; the bodies themselves need no such check.
  const auto with = [self](auto body) {
    return [self, body](const auto& value) {
      if (self) body(*self, value);
    };
  };
  // The share picker for the selection, below the Share button.
  cancellables_.push_back(viewModel_->shareActionItemUpdate.eraseToAnyPublisher().sink(
      with([](MenuBarViewController& controller, const QList<QUrl>& urls) {
        controller.showSharePicker(controller.shareButton_, urls);
      })));
  // Every executed item action closes the popover (and so does every
  // own share entry, see setSharingServicesManager).
  cancellables_.push_back(viewModel_->screenCaptureActionExecuted.eraseToAnyPublisher().receiveOnMain().sink(
      with([](MenuBarViewController& controller, const QUrl&) { controller.delegate_.closePopover(); })));
  // The indexing status.
  cancellables_.push_back(viewModel_->statusString.eraseToAnyPublisher().receiveOnMain().sink(
      with([](MenuBarViewController& controller, const QString& text) { controller.statusTextField_->setText(text); })));
  // Search off disables the field and empties it.
  cancellables_.push_back(viewModel_->searchEnabled.eraseToAnyPublisher().sink(
      with([](MenuBarViewController& controller, bool enabled) {
        controller.searchField_->setEnabled(enabled);
        if (!enabled) {
          // setText doesn't emit textEdited, so no search string is sent from here. With the flag
          // cleared, the next typing counts as a new editing and calls searchActivated again.
          controller.searchField_->setText(QString());
          controller.searchEditing_ = false;
        }
      })));
  // An empty list does not scroll.
  cancellables_.push_back(viewModel_->visibleItems.eraseToAnyPublisher().sink(
      with([](MenuBarViewController& controller, const QList<QUrl>& items) {
        controller.scrollView_->disableScroll = items.isEmpty();
      })));
  // The list's own selection follows the view model's.
  cancellables_.push_back(viewModel_->selectedItems.eraseToAnyPublisher().receiveOnMain().sink(
      with([](MenuBarViewController& controller, const QSet<QUrl>&) {
        QItemSelectionModel* selection = controller.collectionView_->selectionModel();
        if (!selection) return;
        QItemSelection rows;
        // The rows are read from the view model at delivery, not from the set that was sent. They
        // are gathered first and applied in one ClearAndSelect, so the list's old selection is
        // replaced in one step, and an empty selection clears it.
        for (const int row : controller.viewModel_->selectedIndexPaths()) {
          const QModelIndex index = controller.model_.index(row, 0);
          rows.select(index, index);
        }
        selection->select(rows, QItemSelectionModel::ClearAndSelect);
      })));
  // Edit for exactly one capture, More and Share for any.
  cancellables_.push_back(viewModel_->selectedItems.eraseToAnyPublisher().sink(
      with([](MenuBarViewController& controller, const QSet<QUrl>& selected) {
        controller.editButton_->setEnabled(selected.size() == 1);
        controller.moreButton_->setEnabled(!selected.isEmpty());
        controller.shareButton_->setEnabled(!selected.isEmpty());
        for (HoverButton* button : {controller.editButton_, controller.moreButton_, controller.shareButton_}) {
          // Undoes the dimming of a button that was disabled under the pointer, as its hover
          // handler no longer reacts.
          if (!button->isEnabled()) button->setAlphaValue(1.0);
        }
      })));
  // The action menu of the selection, below the More button.
  cancellables_.push_back(viewModel_->moreContextMenuFired.eraseToAnyPublisher().sink(
      with([](MenuBarViewController& controller, const ActionMenuModel& model) {
        // Outside a shown window there is nothing to show it from.
        if (!controller.isVisible()) return;
        // The menu belongs to the controller but deletes itself on close, so menus don't pile up
        // with repeated presses.
        auto* menu = new ActionMenu(model, &controller);
        menu->setObjectName(QStringLiteral("moreMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        controller.popUp(menu, controller.moreButton_);
      })));
}

// Accepts null, which leaves the popover without a manager. The old subscription is dropped before
// that test, so shares run by a former manager no longer close the popover. An open share picker
// is not touched; showSharePicker passes on the current manager when it builds the next one.
void MenuBarViewController::setSharingServicesManager(std::shared_ptr<MenuBarSharingServiceManager> manager) {
  sharingServicesManager_ = std::move(manager);
  localShareActionCancellable_ = Cancellable();
  if (!sharingServicesManager_) return;
  QPointer<MenuBarViewController> self(this);
  localShareActionCancellable_ = sharingServicesManager_->localShareActionExecuted.eraseToAnyPublisher()
                                     .receiveOnMain()
                                     .sink([self](const LocalServiceAction&) {
                                       if (self) self->delegate_.closePopover();
                                     });
}

// Gives the menu last opened through popUp while it is on screen, otherwise null; a menu that is
// closed but not yet deleted counts as none.
QMenu* MenuBarViewController::shownMenu() const {
  return shownMenu_ && shownMenu_->isVisible() ? shownMenu_.data() : nullptr;
}

// The common way to open the gear, sort, More and share menus, one at a time. Another menu still
// open is closed first, but the same menu passed again is not, since a menu object may be reused.
// A null sender places the menu below the controller itself.
void MenuBarViewController::popUp(QMenu* menu, QWidget* sender) {
  if (shownMenu_ && shownMenu_ != menu) shownMenu_->close();
  // A menu of the popover's is its child window: a press on one of its
  // entries is no press outside the popover.
  if (!menu->parentWidget()) menu->setParent(this, menu->windowFlags());
  shownMenu_ = menu;
  menu->popup(menuPoint(sender ? sender : this));
}

// Gives the global point at the sender's lower left corner. The walk up the parents starts with
// the sender and looks for a cell; toolbar buttons have none above them and use the plain mapping
// at the end.
QPoint MenuBarViewController::menuPoint(QWidget* sender) const {
  const QPoint bottomLeft(0, sender->height());
  // A cell is drawn into the list, not shown where its widget is: a button
  // of a cell is where the list paints that cell now.
  for (QWidget* widget = sender; widget && widget != this; widget = widget->parentWidget()) {
    auto* cell = qobject_cast<MenuBarItemCell*>(widget);
    if (!cell) continue;
    // Looks the cell up by value to find its row. A cell that isn't among the active ones gives -1
    // and falls back to the plain mapping.
    const int row = activeCells_.key(cell, -1);
    if (row < 0) break;
    const QRect frame = collectionView_->visualRect(model_.index(row, 0));
    // The button's place inside the cell is added to where the list paints the cell. For a cell
    // painted at (0, 120) and a button 25 high at (10, 40) in it, the point is (10, 185) in the
    // viewport.
    return collectionView_->viewport()->mapToGlobal(frame.topLeft() + sender->mapTo(cell, bottomLeft));
  }
  return sender->mapToGlobal(bottomLeft);
}

// Must run on the main thread. Reports an error instead of opening when the popover is hidden or
// no settings menu has been set.
void MenuBarViewController::showMainMenu(QWidget* sender) {
  checkMainThread("MenuBarViewController::showMainMenu");
  if (!isVisible() || !settingsMenu_) {
    viewModel_->router().presentError(qtTrId("menubar_vc_error_cantOpenMainMenu"));
    return;
  }
  // Built anew for every press, so it shows the state of that moment.
  popUp(settingsMenu_->buildMenu(this), sender);
}

void MenuBarViewController::showSortMenu(QWidget* sender) {
  checkMainThread("MenuBarViewController::showSortMenu");
  if (!isVisible()) {
    viewModel_->router().presentError(qtTrId("menubar_vc_error_cantOpenMainMenu"));
    return;
  }
  // Unlike the gear menu, this one comes from the view model's manager; popUp takes it as a child
  // if it has no parent yet.
  popUp(viewModel_->sortItemsMenuManager().sortItemsMenu(), sender);
}

// Opens whatever is selected at the moment of the press, so the set is read here and an empty one
// is ignored. The button is enabled for a single capture, but this method doesn't insist on that.
void MenuBarViewController::editSelectedItems() {
  const QSet<QUrl> selected = viewModel_->selectedItems.value();
  if (selected.isEmpty()) return;
  viewModel_->openItems(selected, screenWithMouse());
}

void MenuBarViewController::showSharePicker(QWidget* button, const QList<QUrl>& urls) {
  checkMainThread("MenuBarViewController::showSharePicker");
  if (urls.isEmpty()) return;
  // Both helpers are made on first use and kept. The handler is built from the desktop actions, so
  // those must come first.
  if (!desktopActions_) desktopActions_ = std::make_unique<DesktopActions>();
  if (!sharingServiceHandler_) sharingServiceHandler_ = std::make_unique<SharingServiceHandler>(*desktopActions_);
  // Set anew for every picker, so a manager changed since the last one takes effect.
  sharingServiceHandler_->delegate = sharingServicesManager_;
  QMenu* picker = sharingServiceHandler_->makeMenu(urls, this);
  popUp(picker, button);
}

// Stores the chosen mode and then publishes what the settings give back, so listeners follow the
// stored value even if it differs from the one pressed. Without the settings service the chosen
// mode is published directly.
void MenuBarViewController::modeSelectionView(AnyModeSelectionView*, ModeSelectionButtonType mode) {
  checkMainThread("MenuBarViewController::modeSelected");
  CaptureModeType stored = mode_selection_button_type::captureModeType(mode);
  if (inputSettings_) {
    inputSettings_->setCaptureModeType(stored);
    stored = inputSettings_->captureModeType();
  }
  viewModel_->captureModeUpdate.send(stored);
}

// Tells the view model that a search begins before it sends the first text. Typing "ab" in one
// editing sends "a" and then "ab", but calls searchActivated once. The flag falls back when
// editing finishes or search is switched off.
void MenuBarViewController::searchTextEdited(const QString& text) {
  if (!searchEditing_) {
    // Once per editing.
    searchEditing_ = true;
    viewModel_->searchActivated();
  }
  viewModel_->searchString.send(text);
}

// Judges by the window colour's lightness, from 0 to 255: a grey of 50 counts as dark, one of 240
// as light. The result picks the variant of the text colour for the button images.
bool MenuBarViewController::darkAppearance() const { return palette().color(QPalette::Window).lightness() < 128; }

// Runs when the root view reports a new appearance. It starts from the images kept by
// makeToolbarButton, so repeated changes don't build one tint upon another.
void MenuBarViewController::applyButtonTint() {
  const QColor color = AssetCatalogue::color(QStringLiteral("kelvo_text_color"), darkAppearance());
  for (HoverButton* button : {editButton_, moreButton_, shareButton_, sortButton_}) {
    if (!button) continue;
    const QIcon original = toolbarImages_.value(button, button->image());
    // A template image is left for the control to colour.
    if (original.isMask()) continue;
    button->setImage(tinted(original, color));
  }
}

// The screen is looked up afresh at each call, as the pointer may have moved to another. Without
// the helper or its provider there is no answer, and callers pass the empty value on to the view
// model.
std::optional<Screen> MenuBarViewController::screenWithMouse() const {
  if (!screenCaptureHelper_) return std::nullopt;
  const std::shared_ptr<ScreenProvider> provider = screenCaptureHelper_->screenProvider();
  if (!provider) return std::nullopt;
  return screenCaptureHelper_->screenWithMouse(provider->mouseLocation());
}

}  // namespace kelvo
