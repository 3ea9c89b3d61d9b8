/*
 * Joins one editor window's widgets to the annotation parts and the view model. The constructor
 * wires the views, colours, shortcuts and context menu, and setViewModel() must follow before
 * anything that needs the model can work. Tool and colour choices from the floating row, the menu
 * and the shortcuts meet in a few selection methods, which send them into the shared annotation
 * settings. Cropping, sharing and dragging out first ask the view model for a rendered PNG. Values
 * coming back from the model, the undo history and the filter menu arrive through the
 * subscriptions made in bind().
 */
#include "editor/image_editor_view_controller.h"

#include "controls/annotations_button.h"
#include "controls/asset_catalogue.h"
#include "controls/button_with_image_insets.h"
#include "controls/image_helpers.h"
#include "core/alerts_presenter.h"
#include "core/annotation_colors_helper.h"
#include "core/hot_key_settings_service.h"
#include "core/menu_item_with_shortcut_helper.h"
#include "core/service_keys.h"
#include "core/screen_capture_helper.h"
#include "core/settings.h"
#include "editor/annotation_menu.h"
#include "editor/image_editor_scene_assembler.h"
#include "editor/image_editor_window.h"
#include "editor/undo_redo_view_controller.h"
#include "platform/annotations/annotations_canvas.h"
#include "platform/container/container.h"
#include "platform/dispatch/main_queue.h"
#include "platform/hotkeys/key_press_reader.h"
#include "platform/logging/log.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QUuid>

namespace kelvo {

// The main view and the parts must not be null, since the body uses both unchecked. Members are
// initialised in the header's order, so hotkeysSettings_ is ready when hotKeysManager_ takes it.
// weakSelf_ wraps this with a deleter that does nothing: it owns nothing and serves only to hand
// out weak pointers, which expire when the member is destroyed.
ImageEditorViewController::ImageEditorViewController(ImageEditorMainView* mainView,
                                                     std::shared_ptr<const ImageEditorScreenDPIHelper> screenDPIHelper,
                                                     std::unique_ptr<AnnotationsManagingParts> parts,
                                                     Container& container)
    : container_(container),
      settings_(container.resolve<SettingsService>(service_keys::settingsService)),
      hotkeysSettings_(container.resolve<HotKeySettingsService>(service_keys::hotkeySettingsService)),
      alertsPresenter_(container.resolve<AlertsPresenterService>(service_keys::alertsPresenterService)),
      analyticsManager_(container.resolve<AnalyticsService>(service_keys::analyticsService)),
      screenDPIHelper_(std::move(screenDPIHelper)),
      mainView_(mainView),
      parts_(std::move(parts)),
      annotationColors_(AnnotationColorsHelper::colors()),
      hotKeysManager_(hotkeysSettings_),
      dragManager_(container.resolve<ScreenCaptureHelperService>(service_keys::screenCaptureHelperService)),
      weakSelf_(this, [](ImageEditorViewController*) {}) {
  // Creation.
  TextParams text;
  // The fallback font applies only when there is no settings service; the size is fixed either
  // way.
  text.fontName = settings_ ? settings_->textAnnotationsFontName() : QStringLiteral("HelveticaNeue-Bold");
  text.fontSize = 30.0;
  parts_->settings().textParams().send(text);
  if (!(settings_ && settings_->solidColorForObfuscateTool()) && !mainView_->image().isNull()) {
    parts_->settings().backgroundImage().send(mainView_->image());
  }
  // Annotating starts off and turns on when a tool is picked, through
  // annotationModeEnabledChanged().
  parts_->settings().annotatingActive().send(false);
  mainView_->annotationsView()->delegate = std::weak_ptr<AnnotationsFloatingViewDelegate>(weakSelf_);
  mainView_->delegate = this;
  resizeScene_.settingsParentView = this;

  // Set-up.
  annotationMode_.reset();
  // The mode was just cleared, so this sends noTool and the first drag moves the window.
  applyAnnotationMode();
  mainView_->colorsPickerView()->delegate = std::weak_ptr<AnnotationsFloatingColorPickerViewDelegate>(weakSelf_);
  mainView_->colorsPickerView()->updateColors(QList<AnnotationColor>(annotationColors_.begin(), annotationColors_.end()));
  // Starting from the first colour makes the round view, the picker and the drawing settings agree
  // before anything is drawn. With an empty list all three keep their own defaults.
  if (!annotationColors_.empty()) selectColor(annotationColors_.front());
  hotKeysManager_.delegate = this;
  hotKeysManager_.registerHotKeys();
  connect(mainView_->undoRedoView()->undoButton(), &QAbstractButton::clicked, this, [this] { undoPressed(); });
  connect(mainView_->undoRedoView()->redoButton(), &QAbstractButton::clicked, this, [this] { redoPressed(); });
  setupAnnotationMenu();
  mainView_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The tool may have changed since the menu last opened, so its mark is synced right before the
  // popup. The position comes in the main view's coordinates and popup() wants global ones.
  connect(mainView_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (!annotationMenu_ || !mainView_) return;
    annotationMenu_->setAnnotationMode(annotationMode_);
    annotationMenu_->popup(mainView_->mapToGlobal(at));
  });
  // With this policy Qt passes the request on to the widget's parent, so a right click on the
  // image can still reach the menu above.
  mainView_->imageContainerView()->setContextMenuPolicy(Qt::NoContextMenu);
  // The callback is stored in the view, which may outlive this controller, so it holds a QPointer
  // that turns null instead of a bare this.
  mainView_->onMouseDown = [self = QPointer<ImageEditorViewController>(this)](QMouseEvent* event) {
    if (self) self->handleMouseDown(event);
  };
}

// Subscriptions go first, so no new value reaches a controller that is being torn down. The model
// is reset here by hand because it points back to this object as its canvas, and because parts_,
// declared after it, would otherwise be destroyed before it.
ImageEditorViewController::~ImageEditorViewController() {
  cancellables_.clear();
  hotKeysManager_.delegate = nullptr;
  if (mainView_) mainView_->delegate = nullptr;
  // The menu was created without a parent, so no Qt parent deletes it.
  if (annotationMenu_) delete annotationMenu_.data();
  viewModel_.reset();
}

// The model must not be null. It gets its canvas and analytics source before its own bind(), so
// both are in place for whatever that sends; this controller subscribes last. Call it once per
// controller: bind() only adds to cancellables_.
void ImageEditorViewController::setViewModel(std::unique_ptr<ImageEditorViewModel> viewModel) {
  viewModel_ = std::move(viewModel);
  viewModel_->canvas = this;
  viewModel_->analyticsSource = this;
  viewModel_->bind();
  bind();
}

// Needs viewModel_ to be set. The handlers hold a QPointer, not this. Filter choices, redaction
// boxes and the redaction switch are queued on the main queue, and the pointer is tested when the
// queued work runs, since the editor may have closed in between. The undo, redo and text editing
// handlers run directly.
void ImageEditorViewController::bind() {
  QPointer<ImageEditorViewController> self(this);
  cancellables_.push_back(filtersMenuManager_.menuItemsSelectedPublisher().sink([self](const QString& identifier) {
    MainQueue::async([self, identifier] {
      if (self && self->viewModel_) self->viewModel_->filtersManager().selectFilter(identifier);
    });
  }));
  cancellables_.push_back(viewModel_->rectanglesToHide().sink([self](const std::optional<QList<QRectF>>& rectangles) {
    MainQueue::async([self, rectangles] {
      if (self) self->showRedactedEmails(rectangles);
    });
  }));
  cancellables_.push_back(viewModel_->redactEmailsEnabled().sink([self](bool enabled) {
    MainQueue::async([self, enabled] {
      if (!self || !self->mainView_) return;
      const QColor selected = AssetCatalogue::color(QStringLiteral("menu_selected_color"));
      // While redaction is on the icon takes the catalogue's colour, or the fixed blue if the
      // catalogue has no valid one; off is white.
      const QColor color = enabled ? (selected.isValid() ? selected : QColor(0x0a, 0x84, 0xff)) : QColor(Qt::white);
      const QIcon image = AssetCatalogue::image(QStringLiteral("redact_emails"));
      self->mainView_->redactEmailsButton()->setImage(image.isNull() ? QIcon() : tinted(image, color));
    });
  }));
  cancellables_.push_back(parts_->history().canUndo().sink([self](const bool& can) {
    if (self && self->mainView_) self->mainView_->undoRedoView()->undoButton()->setEnabled(can);
  }));
  cancellables_.push_back(parts_->history().canRedo().sink([self](const bool& can) {
    if (self && self->mainView_) self->mainView_->undoRedoView()->redoButton()->setEnabled(can);
  }));
  cancellables_.push_back(parts_->settings().textViewIsEditing().sink([self](const bool& editing) {
    // After typing a text annotation the shortcuts work again.
    if (editing || !self || !self->mainView_) return;
    if (QWidget* window = self->mainView_->window()) window->setFocus(Qt::OtherFocusReason);
  }));
}

// mainView_ is a QPointer, so this gives null once the view is destroyed.
QWidget* ImageEditorViewController::editorWindow() { return mainView_ ? mainView_->window() : nullptr; }

// Without an alerts service the text goes to the log, so the error still leaves a trace.
void ImageEditorViewController::presentError(const QString& text) {
  if (alertsPresenter_) alertsPresenter_->presentError(text);
  else Log::error(text);
}

void ImageEditorViewController::present(const LocalizedError& error) { presentError(error.localizedDescription()); }

// Tools and colours.

void ImageEditorViewController::applyAnnotationMode() {
  // No mode is sent as noTool, the value handleMouseDown() tests to decide whether a drag moves
  // the window.
  parts_->settings().tool().send(annotationMode_ ? annotation_mode::canvasToolIndex(*annotationMode_)
                                                 : AnnotationsManagingParts::noTool);
}

void ImageEditorViewController::markToolButtons(std::optional<AnnotationMode> mode) {
  if (!mainView_) return;
  for (AnnotationsButton* button : mainView_->annotationsView()->buttons()) {
    // With no mode the test is false for each button, which clears the whole row.
    button->setSelected(mode && button->mode() == *mode);
    button->update();
  }
}

// The follow-up runs even when the value stays the same, so passing false clears the tool whatever
// the state was before.
void ImageEditorViewController::setAnnotationModeEnabled(bool enabled) {
  const bool previous = std::exchange(annotationModeEnabled_, enabled);
  annotationModeEnabledChanged(previous);
}

// Takes the value from before the change, because annotationModeEnabled_ already holds the new
// one. The analytics event goes out only on the step from off to on; changing from one tool to
// another while on sends nothing. Turning off clears the tool and the row but not the context
// menu's mark, which dropTool() and selectAnnotationMode() clear themselves.
void ImageEditorViewController::annotationModeEnabledChanged(bool previous) {
  if (annotationModeEnabled_) {
    if (!previous && viewModel_ && viewModel_->options().annotateProperties && analyticsManager_.analyticsService) {
      analyticsManager_.analyticsService->track(ActionType::annotate, *viewModel_->options().annotateProperties);
    }
    parts_->settings().annotatingActive().send(true);
    return;
  }
  annotationMode_.reset();
  applyAnnotationMode();
  if (mainView_) mainView_->annotationsView()->reset();
  parts_->settings().annotatingActive().send(false);
}

void ImageEditorViewController::dropTool() {
  setAnnotationModeEnabled(false);
  if (annotationMenu_) annotationMenu_->setAnnotationMode(std::nullopt);
}

// Works as a toggle: picking tool A, then B, selects B, and picking B again ends annotating. The
// flag is set directly rather than through setAnnotationModeEnabled(), so that the follow-up runs
// once, at the end, with the old value.
void ImageEditorViewController::selectAnnotationMode(AnnotationMode mode) {
  const bool previous = annotationModeEnabled_;
  if (!annotationMode_ || *annotationMode_ != mode) {
    annotationMode_ = mode;
    applyAnnotationMode();
    markToolButtons(mode);
    if (annotationMenu_) annotationMenu_->setAnnotationMode(mode);
    annotationModeEnabled_ = true;
  } else {
    // The selected tool again: annotating stops.
    annotationMode_.reset();
    applyAnnotationMode();
    if (annotationMenu_) annotationMenu_->setAnnotationMode(std::nullopt);
    annotationModeEnabled_ = false;
  }
  annotationModeEnabledChanged(previous);
}

// Unlike selectAnnotationMode() this does not toggle: pressing the same tool's shortcut twice
// keeps the tool.
void ImageEditorViewController::selectToolFromShortcut(AnnotationMode mode) {
  const bool previous = annotationModeEnabled_;
  annotationMode_ = mode;
  applyAnnotationMode();
  annotationModeEnabled_ = true;
  annotationModeEnabledChanged(previous);
  // Marked after the follow-up, so the row ends up showing this tool whatever ran before.
  markToolButtons(mode);
  if (annotationMenu_) annotationMenu_->setAnnotationMode(mode);
}

// The one place a colour is applied, so that the round view, the picker, the menu and the drawing
// settings stay in step.
void ImageEditorViewController::selectColor(const AnnotationColor& color) {
  if (mainView_) {
    mainView_->annotationsView()->roundView()->setBackgroundColor(color.color.toColor());
    mainView_->colorsPickerView()->selectColor(color.color);
  }
  const int position = color.id;
  // The queued mark needs only the menu, so it holds that alone; if the menu is deleted before the
  // queue runs, nothing happens.
  QPointer<AnnotationMenu> menu = annotationMenu_;
  MainQueue::async([menu, position] {
    if (menu) menu->markColor(position);
  });
  parts_->settings().color().send(color.color);
}

// The views report a bare colour, so it is matched by value to the list entry, whose id the menu
// needs. The first match wins, and a colour outside the list is ignored.
void ImageEditorViewController::annotationsFloatingViewDidSelectColor(const ModelColor& color) {
  for (const AnnotationColor& candidate : annotationColors_) {
    if (candidate.color == color) return selectColor(candidate);
  }
}

void ImageEditorViewController::colorPickerViewDidSelectColor(const ModelColor& color) {
  if (mainView_) mainView_->colorsPickerView()->hide();
  annotationsFloatingViewDidSelectColor(color);
}

// The position alone decides; the menu's QColor is not used.
void ImageEditorViewController::didSelectMenuColor(const QColor&, int position) { selectColorAtIndex(position); }

void ImageEditorViewController::selectColorAtIndex(int index) {
  // With six colours, indexes 0 to 5 select one, while -1 and 6 do nothing.
  if (index < 0 || index >= int(annotationColors_.size())) return;
  selectColor(annotationColors_[std::size_t(index)]);
}

// Shortcut actions.

void ImageEditorViewController::undoPressed() {
  parts_->history().undo();
  // Noted for the analytics on each request, whether or not the history had a step to take back.
  undoRedoUsage_.noteUndo();
}

void ImageEditorViewController::redoPressed() {
  parts_->history().redo();
  undoRedoUsage_.noteRedo();
}

void ImageEditorViewController::deleteSelectedAnnotation() { parts_->canvasModel().deleteSelected(); }

void ImageEditorViewController::copyImageFromShortcut() {
  // The flag tells the model whether a shortcut asked: true here, false from the share menu.
  // copyText() is called the same way.
  if (viewModel_) viewModel_->copyImage(true);
}

// Nothing is rendered: the callback is told that the editor ended without a result. The bar's
// close button and a delivered drag end here too.
void ImageEditorViewController::closeWithoutSaving() {
  if (viewModel_ && viewModel_->resultCallback) viewModel_->resultCallback(ClosedWithoutGeneration{});
}

void ImageEditorViewController::closeFromShortcut(bool upload) {
  if (viewModel_) viewModel_->renderAndFinish(ImageEditorActionTrigger::shortcut, upload);
}

void ImageEditorViewController::copyTextFromShortcut() {
  if (viewModel_) viewModel_->copyText(true);
}

void ImageEditorViewController::copyTextFromButton() {
  if (viewModel_) viewModel_->copyText(false);
}

void ImageEditorViewController::toggleEmailsRedaction() {
  // Only the value is flipped; the subscription in bind() recolours the button.
  if (viewModel_) viewModel_->redactEmailsEnabled().send(!viewModel_->redactEmailsEnabled().value());
}

void ImageEditorViewController::contextMenuCloseButtonPressed() {
  if (viewModel_) viewModel_->renderAndFinish(ImageEditorActionTrigger::contextMenu, false);
}

void ImageEditorViewController::barDidMove() { parts_->canvasModel().deselectAll(); }

// Builds the menu afresh, so it can be called again to show a changed close shortcut. The previous
// menu is left to the event loop to delete, and annotationMenu_ points to the new one from then
// on.
void ImageEditorViewController::setupAnnotationMenu() {
  if (annotationMenu_) annotationMenu_->deleteLater();
  annotationMenu_ = new AnnotationMenu(QString(), container_, nullptr);
  QFont font = annotationMenu_->font();
  font.setPointSizeF(12.0);
  annotationMenu_->setFont(font);
  auto* close = new QAction(qtTrId("imageeditor_vc_closeWindow"), annotationMenu_);
  // The key the shortcut really is, with its modifiers as this desktop
  // names them ("?" for a key without a name).
  const std::optional<KeyCombo> combo =
      hotkeysSettings_ ? hotkeysSettings_->shortcut(ShortcutKey::closeImageEditorWindow) : std::nullopt;
  close->setShortcut(MenuItemWithShortcutHelper::keySequence(combo));
  close->setShortcutVisibleInContextMenu(true);
  // Shown only: the editor's own key handling runs the shortcut.
  close->setShortcutContext(Qt::WidgetShortcut);
  connect(close, &QAction::triggered, this, [this] { contextMenuCloseButtonPressed(); });
  // Taken before anything is inserted, so the result reads: close, separator, then the menu's own
  // entries. In an empty menu this is null and Qt appends both in the same order.
  QAction* first = annotationMenu_->actions().isEmpty() ? nullptr : annotationMenu_->actions().first();
  annotationMenu_->insertAction(first, close);
  annotationMenu_->insertSeparator(first);
  annotationMenu_->setColors(annotationColors_);
  annotationMenu_->annotationDelegate = this;
}

// Keys and mouse.

void ImageEditorViewController::handleKeyDown(QKeyEvent& event) {
  // Holding a key counts as one press, so a held undo shortcut takes back a single step.
  if (event.isAutoRepeat()) return;
  const std::optional<StoredKeyPress> press = key_press_reader::read(event);
  if (!press) return;
  // Crop mode takes every key while it is on.
  if (cropScene_.isActive()) {
    cropScene_.handleKeyPress(press->carbonKeyCode, press->carbonModifiers);
    return;
  }
  hotKeysManager_.handleKeyPress(press->carbonKeyCode, press->carbonModifiers);
}

// Brings the window forward on a left press, then decides whether the press moves it. Once
// editorWindow() has given a window, mainView_ is known to be alive, so it is used unchecked
// below.
void ImageEditorViewController::handleMouseDown(QMouseEvent* event) {
  auto* window = qobject_cast<ImageEditorWindow*>(editorWindow());
  if (window == nullptr || event->button() != Qt::LeftButton) return;
  if (!window->frameGeometry().contains(event->globalPosition().toPoint())) return;
  // isKey is this controller's own record, cleared in editorWindowDidResignKey(), and can differ
  // from the window's state. If either says the window is not key, it is brought to the front.
  if (window->isKeyWindow() && !isKey) window->makeKeyAndOrderFront();
  if (!window->isKeyWindow()) window->makeKeyAndOrderFront();
  // With no tool, dragging the image moves the window; in crop mode the
  // selection takes the drag.
  if (cropScene_.isActive()) return;
  if (parts_->settings().tool().value() == AnnotationsManagingParts::noTool) {
    window->performWindowDrag(event->globalPosition());
    return;
  }
  // geometry() is relative to the parent, so the point is mapped into the image container first.
  // With a tool selected, a press on the canvas is left for drawing, and one in the margin around
  // it moves the window.
  const QPointF inContainer = mainView_->imageContainerView()->mapFromGlobal(event->globalPosition());
  if (mainView_->canvasView()->geometry().contains(inContainer.toPoint())) return;
  window->performWindowDrag(event->globalPosition());
}

// Crop and resize.

void ImageEditorViewController::startCropMode() {
  // The scene asks these three for the image, the controls and error display, so they are set
  // before it starts. It gets the canvas's geometry so that the selection covers the image.
  cropScene_.delegate = this;
  cropScene_.dataSource = this;
  cropScene_.errorHandler = this;
  if (mainView_) cropScene_.startCrop(mainView_, mainView_->canvasView()->geometry());
}

// The bar's crop, resize and rotate buttons do nothing while this is true, which keeps two modes
// from overlapping.
bool ImageEditorViewController::modeInProgress() const { return resizeScene_.isActive() || cropScene_.isActive(); }

void ImageEditorViewController::windowDidResize() {
  if (cropScene_.cropView() && mainView_) cropScene_.cropView()->setGeometry(mainView_->canvasView()->geometry());
}

void ImageEditorViewController::setControlsHiddenForCrop(bool hidden) {
  if (!mainView_) return;
  // Hiding is unconditional, but the controls return only in a key window, since losing key state
  // hides them as well.
  if (hidden) {
    mainView_->annotationsContainerView()->hide();
    mainView_->undoRedoView()->hide();
    mainView_->colorsPickerView()->hide();
  } else if (isKey) {
    mainView_->showControls();
  }
}

// The model renders to PNG bytes, which are decoded again here. A failed render is reported here,
// so the caller gets no value and has no error to show.
std::optional<QImage> ImageEditorViewController::imageToCrop() {
  if (!viewModel_) return std::nullopt;
  auto rendered = viewModel_->render();
  if (!rendered) {
    presentError(rendered.error().localizedDescription());
    return std::nullopt;
  }
  return QImage::fromData(rendered.value(), "PNG");
}

void ImageEditorViewController::openCroppedImage(const QImage& image, const QSize& pixels) {
  QWidget* window = editorWindow();
  if (!viewModel_ || !viewModel_->delegate || window == nullptr || window->screen() == nullptr) return;
  QRectF frame(QPointF(0, 0), QSizeF(pixels));
  // The new editor is centred on this one. For a window at (100, 100) sized 800 x 600 the centre
  // is (500, 400), so a 400 x 200 crop gets the frame at (300, 300).
  frame.moveCenter(QRectF(window->geometry()).center());
  viewModel_->delegate->openEditor(image, frame, window->screen(), ImageEditorMode::croppedImage, ImageEditorOptions{});
}

void ImageEditorViewController::barCropPressed() {
  if (!modeInProgress()) startCropMode();
}

void ImageEditorViewController::barResizePressed() {
  if (!modeInProgress()) startResizeMode();
}

void ImageEditorViewController::barRotatePressed(double degrees) {
  if (!modeInProgress() && viewModel_) viewModel_->requestRotation(degrees);
}

void ImageEditorViewController::barBeginDrag(QWidget* source) {
  if (!viewModel_) return;
  auto rendered = viewModel_->render();
  if (!rendered) {
    presentError(rendered.error().localizedDescription());
    return;
  }
  QString error;
  // The outcome is known only after the drag has ended, and the editor may be gone by then, so
  // this guard is tested before any member is touched again.
  const QPointer<ImageEditorViewController> self(this);
  Log::info(QStringLiteral("Dragging the edited image out"));
  const auto result = dragManager_.drag(source, rendered.value(), editorWindow(), source ? source->window() : nullptr, &error);
  if (!self) return;
  Log::info(QStringLiteral("The drag of the edited image ended: %1")
                .arg(result == ImageEditorDragManager::Result::delivered      ? QStringLiteral("delivered")
                     : result == ImageEditorDragManager::Result::notDelivered ? QStringLiteral("not delivered")
                                                                               : QStringLiteral("failed")));
  switch (result) {
    case ImageEditorDragManager::Result::delivered:
      // The dragged file replaced saving: the editor closes with nothing
      // stored, once the destination took the written file.
      closeWithoutSaving();
      break;
    case ImageEditorDragManager::Result::failed:
      presentError(error);
      break;
    // A drop that nothing accepted is no error: the editor stays open and shows no alert.
    case ImageEditorDragManager::Result::notDelivered:
      break;
  }
}

void ImageEditorViewController::startResizeMode() {
  // These roles must be in place before start(); the remaining one, the parent for the settings
  // panel, was set in the constructor.
  resizeScene_.errorHandler = this;
  resizeScene_.delegate = this;
  resizeScene_.dataSource = viewModel_.get();
  resizeScene_.start();
}

// Lays a dimming layer (alpha 51 of 255, a fifth) over the whole main view with the panel in its
// middle. The panel becomes the layer's child, so deleting the layer deletes it too.
void ImageEditorViewController::hostResizeSettings(QWidget* panel) {
  if (!mainView_) return;
  auto* container = new QWidget(mainView_);
  container->setAttribute(Qt::WA_StyledBackground);
  container->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 51);"));
  container->setGeometry(mainView_->rect());
  panel->setParent(container);
  // Sized before the move, because centring uses its width and height: a panel 300 wide in a layer
  // 800 wide starts at x = 250.
  panel->adjustSize();
  panel->move((container->width() - panel->width()) / 2, (container->height() - panel->height()) / 2);
  // setParent() hides a widget, so the panel has to be shown again.
  panel->show();
  container->show();
  container->raise();
  decoratorsContainerView_ = container;
}

void ImageEditorViewController::removeResizeSettings() {
  if (decoratorsContainerView_) decoratorsContainerView_->deleteLater();
  // Cleared at once, although the layer lives until the event loop runs, so a second call finds
  // nothing to delete.
  decoratorsContainerView_.clear();
}

// Key window.

void ImageEditorViewController::editorWindowDidResignKey() {
  isKey = false;
  setAnnotationModeEnabled(false);
  if (mainView_) mainView_->hideControls();
}

// A new image: the window keeps its centre and takes the image's size.

void ImageEditorViewController::showImage(const QImage& image) {
  QWidget* window = editorWindow();
  // The screen gives the scale for turning pixels into points. Without a window, a delegate or a
  // screen, the editor keeps its image and annotations and shows the error.
  std::optional<Screen> screen = (window && delegate) ? delegate->screenOfWindow(window) : std::nullopt;
  if (window == nullptr || !screen) {
    presentError(qtTrId("imageeditor_vc_error_cantGetWindowScreen"));
    return;
  }
  parts_->canvasModel().removeAll();
  if (image.isNull()) {
    presentError(qtTrId("imageeditor_vc_error_cantGetImagePixelsSize"));
    return;
  }
  // A scale below 1 is raised to 1, so the division can neither fail on zero nor enlarge the
  // image.
  const qreal scale = std::max(1.0, screen->backingScaleFactor);
  QSizeF points(image.width() / scale, image.height() / scale);
  const QSizeF view = mainView_->size();
  QRectF frame(QPointF(0, 0), points);
  if (points.width() > 0 && points.height() > 0) {
    // The smaller ratio fits the whole image into the view. An image of 1600 x 800 pixels at scale
    // 2 is 800 x 400 points; in a 400 x 400 view the factor is min(0.5, 1) = 0.5, giving 400 x 200
    // at (0, 100).
    const qreal factor = std::min(view.width() / points.width(), view.height() / points.height());
    frame.setSize(points * factor);
    frame.moveCenter(QRectF(QPointF(0, 0), view).center());
  }
  mainView_->setImageViewFrame(frame.toRect());
  const auto size = ImageEditorWindowSizeCalculator::windowSize(image, screen, viewModel_ ? viewModel_->options().imageDPI
                                                                                           : std::nullopt,
                                                                 screenDPIHelper_.get());
  if (!size) {
    presentError(size.error().localizedDescription());
    return;
  }
  const QSize newSize = size.value().toSize();
  // Half the old size is added and half the new one taken off, which keeps the centre: from x =
  // 100 and width 800 to width 400 gives 100 + 400 - 200 = 300.
  const QRect old = window->geometry();
  window->setGeometry(int(old.x() + old.width() * 0.5 - newSize.width() * 0.5),
                      int(old.y() + old.height() * 0.5 - newSize.height() * 0.5), newSize.width(), newSize.height());
  if (auto* editor = qobject_cast<ImageEditorWindow*>(window)) editor->setAspectRatio(QSizeF(newSize));
  mainView_->setImage(image);
  mainView_->relayout();
  if (!(settings_ && settings_->solidColorForObfuscateTool())) parts_->settings().backgroundImage().send(image);
}

// Redaction boxes, from window coordinates into the canvas's.

void ImageEditorViewController::showRedactedEmails(const std::optional<QList<QRectF>>& rectangles) {
  if (!rectangles) {
    if (!obfuscateModels_.empty()) {
      parts_->canvasModel().remove(obfuscateModels_, true);
      obfuscateModels_.clear();
    }
    return;
  }
  DrawableCanvasView* canvas = mainView_ ? mainView_->canvasView() : nullptr;
  QWidget* window = editorWindow();
  if (canvas == nullptr || window == nullptr) return;
  std::vector<AnnotationModel> models;
  for (const QRectF& box : *rectangles) {
    const QPointF from = canvas->mapToCanvas(canvas->mapFrom(window, box.topLeft().toPoint()));
    const QPointF to = canvas->mapToCanvas(canvas->mapFrom(window, box.bottomRight().toPoint()));
    Rect model;
    model.rectType = RectType::obfuscate;
    model.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    model.color = ModelColor{1.0, 74.0 / 255.0, 1.0 / 255.0, 1.0};
    model.zPosition = 0;
    model.lineWidth = 5.0;
    // The corners are sorted after mapping, so origin holds the smaller coordinates whichever way
    // the canvas's axes run: (10, 80) and (50, 20) become (10, 20) and (50, 80).
    model.origin = QPointF(std::min(from.x(), to.x()), std::min(from.y(), to.y()));
    model.to = QPointF(std::max(from.x(), to.x()), std::max(from.y(), to.y()));
    models.push_back(model);
  }
  parts_->canvasModel().add(models, true);
  // Kept for removal when redaction goes off. The move comes after add(), which still needs the
  // filled vector.
  obfuscateModels_ = std::move(models);
}

// Analytics.

AnalyticsProperties ImageEditorViewController::editorAnalyticsProperties() {
  ImageEditorAnalyticsInput input;
  // The size reported is the main view's, not the image's in pixels; with the view gone the input
  // keeps its defaults.
  if (mainView_) {
    input.width = mainView_->width();
    input.height = mainView_->height();
  }
  input.annotationCount = parts_->analytics().totalAnnotationsCount();
  QList<ModelColor> colors;
  for (const AnnotationColor& color : annotationColors_) colors << color.color;
  input.colorTypes = parts_->analytics().allColorTypes(colors);
  input.annotationTypes = parts_->analytics().allAnnotationTypes();
  input.undoUsed = undoRedoUsage_.takeUndoUsed();
  input.redoUsed = undoRedoUsage_.takeRedoUsed();
  return analyticsManager_.properties(input);
}

// Menus.

void ImageEditorViewController::showFiltersMenu(QWidget* button) {
  if (!viewModel_ || button == nullptr) return;
  FiltersManager& filters = viewModel_->filtersManager();
  QMenu* menu = filtersMenuManager_.makeMenu(filters.allValues(), filters.selectorValue().value());
  if (!menu) return;
  // popup() returns at once, so the menu has to delete itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void ImageEditorViewController::showSharePicker(QWidget* button) {
  if (!viewModel_) return;
  auto rendered = viewModel_->render();
  if (!rendered) {
    Log::error(QStringLiteral("Error rendering image. %1").arg(rendered.error().localizedDescription()));
    return;
  }
  // Bytes that do not decode to an image open no menu.
  if (QImage::fromData(rendered.value(), "PNG").isNull()) return;
  QMenu* menu = EditorShareMenu::makeMenu(rendered.value(), this, std::weak_ptr<ImageEditorViewController>(weakSelf_),
                                          hotkeysSettings_.get());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (sharePickerPresenter) {
    sharePickerPresenter(menu);
    return;
  }
  // Above the button.
  const QPoint at = button ? button->mapToGlobal(QPoint(0, -menu->sizeHint().height())) : QCursor::pos();
  // Moving up by the menu's height sets its lower edge on the button's top: a menu 120 high starts
  // 120 above it. sizeHint() serves because the menu has not been shown yet. Without a button it
  // opens at the cursor.
  menu->popup(at);
}

void ImageEditorViewController::shareCreateLink() {
  // The second argument asks for an upload, as in closeFromShortcut(); the context menu's close
  // passes false.
  if (viewModel_) viewModel_->renderAndFinish(ImageEditorActionTrigger::shareService, true);
}

void ImageEditorViewController::shareCopyImage() {
  if (viewModel_) viewModel_->copyImage(false);
}

void ImageEditorViewController::shareCopyText() {
  if (viewModel_) viewModel_->copyText(false);
}

void ImageEditorViewController::didChooseSystemService() {
  if (delegate) delegate->lowerEditorWindows();
}

}  // namespace kelvo
