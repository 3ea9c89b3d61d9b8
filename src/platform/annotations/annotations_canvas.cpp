/*
 * Keeps an editable layer of annotations over an optional picture and turns mouse and keyboard
 * input into undoable changes. One shared state object holds the scene, the history, the settings
 * and the gesture in progress; the widget and the model, history, settings and analytics parts all
 * work on it. A press creates or picks an item, moves update it, and the release pushes a command,
 * so that a whole drag is one undo step. Changes are announced through notify, which repaints the
 * widget by the callback it installed. Items live in canvas coordinates, and render scales them to
 * the view.
 */
#include "platform/annotations/annotations_canvas.h"

#include <QBitmap>
#include <QGraphicsScene>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>

namespace kelvo {

// Everything one canvas keeps: the scene of annotations, which owns none of
// them (the state does, for as long as the canvas lives, so that the history
// can put back what it took away), the history, the settings and what the
// pointer is doing. Main thread.
class AnnotationsCanvasState final {
 public:
  AnnotationsCanvasState();
  ~AnnotationsCanvasState();

  // Every annotation of the user or the program on the canvas now, bottom
  // first; the shape being dragged out is not one yet.
  std::vector<AnnotationItem*> itemsOnCanvas() const;
  // What counts as the user's work: programmatic boxes, the shape being dragged and a still empty
  // text in typing are left out. Deleting, numbering and the statistics build on this.
  std::vector<AnnotationItem*> userItems() const;
  bool isOnCanvas(const AnnotationItem* item) const { return item->scene() == &scene; }
  // The user's topmost annotation under a canvas point.
  AnnotationItem* userItemAt(const QPointF& point) const;

  // Creates an item that the state owns but that is not on the canvas yet; put does that. The
  // returned pointer stays valid for the life of the state, which the commands in the history rely
  // on.
  template <typename Item, typename... Args>
  Item* make(Args&&... args) {
    auto item = std::make_unique<Item>(std::forward<Args>(args)...);
    Item* raw = item.get();
    owned.push_back(std::move(item));
    return raw;
  }
  void put(AnnotationItem* item) {
    // Without a picture the canvas keeps the size it had when the first
    // annotation came.
    if (frozenSize_.isEmpty()) frozenSize_ = viewSize ? viewSize() : QSizeF();
    // The check makes put and take harmless to repeat, so commands need not know whether an item
    // is already where they want it.
    if (!isOnCanvas(item)) scene.addItem(item);
  }
  void take(AnnotationItem* item) {
    if (isOnCanvas(item)) scene.removeItem(item);
  }

  QSizeF canvasSize() const;
  const CanvasBackdrop& backdrop();
  void viewResized();
  void render(QPainter& painter, const QRectF& target);

  void beginEditing(TextItem* item, bool isNew);
  void endEditing();
  void dropEditing();
  void cancelPointer();
  void push(QUndoCommand* command) { undoStack.push(command); }
  void notify() {
    if (changed) changed();
  }

  QGraphicsScene scene;
  QUndoStack undoStack;
  // Items are only ever added here. One that was taken off the canvas stays, because a command in
  // the history may still point to it.
  std::vector<std::unique_ptr<AnnotationItem>> owned;

  CurrentValueSubject<bool> annotatingActive{false};
  CurrentValueSubject<QImage> backgroundImage{QImage()};
  CurrentValueSubject<int> tool{AnnotationsManagingParts::noTool};
  CurrentValueSubject<ModelColor> color{ModelColor::orange};
  CurrentValueSubject<TextParams> textParams{TextParams{}};
  CurrentValueSubject<bool> textViewIsEditing{false};
  CurrentValueSubject<bool> emojiPickerIsPresented{false};
  CurrentValueSubject<bool> canUndo{false};
  CurrentValueSubject<bool> canRedo{false};

  // The pointer: a shape being dragged out, or an annotation being moved.
  AnnotationItem* drawing = nullptr;
  // At most one of drawing and moving is set by a press. While drawing is set the shape is in the
  // scene but not in the history.
  AnnotationItem* moving = nullptr;
  // The moved item's position and the pointer's position at the press, both in canvas coordinates.
  // The move is computed from these two rather than step by step, so no error adds up.
  QPointF moveFrom;
  QPointF pressPoint;
  // The text being typed.
  TextItem* editing = nullptr;
  // Tells endEditing and dropEditing whether the text came into being with this typing session or
  // already stood on the canvas with editingOriginal as its text.
  bool editingIsNew = false;
  QString editingOriginal;

  // Told when what the canvas shows changed, and when the keyboard is
  // wanted for typing or no longer.
  std::function<void()> changed;
  std::function<void(bool)> wantsKeyboard;
  // Empty when no view is attached; canvasSize then has only the picture or the frozen size to go
  // by.
  std::function<QSizeF()> viewSize;

 private:
  CanvasBackdrop backdrop_;
  // The view's size when the first annotation came, empty until then. It keeps existing
  // coordinates meaningful when the view is resized without a picture.
  QSizeF frozenSize_;
  std::vector<Cancellable> cancellables_;
};

namespace {

// ---------------------------------------------------------------- history

// Annotations coming onto the canvas (or, reversed, leaving it).
class PlaceCommand final : public QUndoCommand {
 public:
  // Pass alreadyDone when the items are already in their final place. QUndoStack::push calls redo
  // at once, and this skips that first call only. A dragged arrow is put at the press and pushed
  // at the release; undo then takes it away and a later redo really puts it back.
  PlaceCommand(AnnotationsCanvasState& state, std::vector<AnnotationItem*> items, bool adds, bool alreadyDone)
      : state_(state), items_(std::move(items)), adds_(adds), skipRedo_(alreadyDone) {}
  void redo() override {
    if (!std::exchange(skipRedo_, false)) apply(adds_);
    state_.notify();
  }
  void undo() override {
    apply(!adds_);
    state_.notify();
  }

 private:
  void apply(bool add) {
    for (AnnotationItem* item : items_) {
      // An item must not come back selected when a later undo or redo returns it to the canvas.
      item->setSelected(false);
      if (add) state_.put(item);
      else state_.take(item);
    }
  }
  AnnotationsCanvasState& state_;
  const std::vector<AnnotationItem*> items_;
  const bool adds_;
  bool skipRedo_;
};

// Made after the drag has already moved the item, so the redo that push triggers sets the same
// position again, which changes nothing.
class MoveCommand final : public QUndoCommand {
 public:
  MoveCommand(AnnotationsCanvasState& state, AnnotationItem* item, QPointF from, QPointF to)
      : state_(state), item_(item), from_(from), to_(to) {}
  void redo() override {
    item_->setPos(to_);
    state_.notify();
  }
  void undo() override {
    item_->setPos(from_);
    state_.notify();
  }

 private:
  AnnotationsCanvasState& state_;
  AnnotationItem* const item_;
  const QPointF from_;
  const QPointF to_;
};

// Holds both whole texts, so one typing session is one step however many keys were pressed.
class EditTextCommand final : public QUndoCommand {
 public:
  EditTextCommand(AnnotationsCanvasState& state, TextItem* item, QString from, QString to)
      : state_(state), item_(item), from_(std::move(from)), to_(std::move(to)) {}
  void redo() override {
    item_->setText(to_);
    state_.notify();
  }
  void undo() override {
    item_->setText(from_);
    state_.notify();
  }

 private:
  AnnotationsCanvasState& state_;
  TextItem* const item_;
  const QString from_;
  const QString to_;
};

// These are the names the statistics report. They must stay distinct, because allAnnotationTypes
// removes duplicates by tool and not by name.
const char* typeName(AnnotationTool tool) {
  switch (tool) {
    case AnnotationTool::text: return "text";
    case AnnotationTool::arrow: return "arrow";
    case AnnotationTool::pen: return "pen";
    case AnnotationTool::rectangle: return "rectangle";
    case AnnotationTool::credentials: return "obfuscate";
    case AnnotationTool::highlight: return "highlight";
    case AnnotationTool::number: return "number";
    case AnnotationTool::none: break;
  }
  return "";
}

// Must be checked before the tool number is cast to AnnotationTool, since the setting is a plain
// int that can hold other values.
bool isDrawingTool(int tool) { return tool >= 0 && tool < AnnotationsManagingParts::noTool; }

}  // namespace

// ---------------------------------------------------------------- state

AnnotationsCanvasState::AnnotationsCanvasState() {
  // The stack repeats itself; the publishers tell changes only.
  QObject::connect(&undoStack, &QUndoStack::canUndoChanged, &undoStack, [this](bool can) {
    if (canUndo.value() != can) canUndo.send(can);
  });
  QObject::connect(&undoStack, &QUndoStack::canRedoChanged, &undoStack, [this](bool can) {
    if (canRedo.value() != can) canRedo.send(can);
  });
  bool first = true;
  // A new tool, or annotating switched off, finishes what the pointer and
  // the keyboard were doing.
  cancellables_.push_back(tool.sink([this, first](const int&) mutable {
    // The first call is skipped, so only a later change of the tool interrupts the pointer and the
    // typing.
    if (std::exchange(first, false)) return;
    cancelPointer();
    endEditing();
  }));
  first = true;
  cancellables_.push_back(annotatingActive.sink([this, first](const bool& active) mutable {
    if (std::exchange(first, false) || active) return;
    cancelPointer();
    endEditing();
  }));
  cancellables_.push_back(backgroundImage.sink([this](const QImage& image) {
    // The copy in the backdrop is what hiding boxes sample, so it has to be replaced before notify
    // repaints them.
    backdrop_.image = image;
    notify();
  }));
  cancellables_.push_back(color.sink([this](const ModelColor& value) {
    // A colour or text style chosen during typing applies to the open text at once. Finished
    // annotations keep what they were made with.
    if (editing) editing->setModelColor(value);
    notify();
  }));
  cancellables_.push_back(textParams.sink([this](const TextParams& params) {
    if (editing) editing->setParams(params);
    notify();
  }));
}

AnnotationsCanvasState::~AnnotationsCanvasState() {
  // The subscriptions and callbacks go first, so that nothing below can call back into a state
  // that is being torn down.
  cancellables_.clear();
  changed = nullptr;
  wantsKeyboard = nullptr;
  viewSize = nullptr;
  // The scene must not delete what the state owns.
  for (QGraphicsItem* item : scene.items()) scene.removeItem(item);
  // Clearing emits signals whose handlers write to canUndo and canRedo. Members are destroyed in
  // reverse order of declaration, so both would be gone before the stack; here they still exist.
  undoStack.clear();
}

std::vector<AnnotationItem*> AnnotationsCanvasState::itemsOnCanvas() const {
  std::vector<AnnotationItem*> items;
  for (QGraphicsItem* item : scene.items(Qt::AscendingOrder)) {
    // The cast is sound because put is the one place that adds to the scene and it accepts only
    // AnnotationItem.
    auto* annotation = static_cast<AnnotationItem*>(item);
    if (annotation != drawing) items.push_back(annotation);
  }
  return items;
}

std::vector<AnnotationItem*> AnnotationsCanvasState::userItems() const {
  std::vector<AnnotationItem*> items;
  for (AnnotationItem* item : itemsOnCanvas()) {
    // Text still empty while it is typed is nothing yet.
    if (!item->isProgrammatic() && !(item == editing && item->isDegenerate())) items.push_back(item);
  }
  return items;
}

AnnotationItem* AnnotationsCanvasState::userItemAt(const QPointF& point) const {
  // Tests shape() rather than the bounding rectangle, so a press inside an outline box finds the
  // item beneath. Programmatic boxes are passed over in the same way.
  for (QGraphicsItem* item : scene.items(point, Qt::IntersectsItemShape, Qt::DescendingOrder)) {
    auto* annotation = static_cast<AnnotationItem*>(item);
    if (!annotation->isProgrammatic() && annotation != drawing) return annotation;
  }
  return nullptr;
}

// The picture decides first, then the frozen size, then the view. A picture of 2000 by 1000 pixels
// at ratio 2 gives a canvas of 1000 by 500. Without any of them the result is an empty size, which
// callers must check.
QSizeF AnnotationsCanvasState::canvasSize() const {
  const QImage& image = backgroundImage.value();
  if (!image.isNull()) return image.deviceIndependentSize();
  if (!frozenSize_.isEmpty()) return frozenSize_;
  return viewSize ? viewSize() : QSizeF();
}

const CanvasBackdrop& AnnotationsCanvasState::backdrop() {
  // Refreshed at every call, since the canvas size can change without the picture changing. The
  // reference points to a member and is valid only as long as the state.
  backdrop_.canvasSize = canvasSize();
  return backdrop_;
}

void AnnotationsCanvasState::viewResized() {
  // Without a picture the canvas follows the view's size until something is
  // drawn; from then on resizes scale the drawings with the view.
  if (scene.items().isEmpty() && undoStack.count() == 0) frozenSize_ = QSizeF();
}

void AnnotationsCanvasState::render(QPainter& painter, const QRectF& target) {
  const QSizeF size = canvasSize();
  if (size.isEmpty() || target.isEmpty()) return;
  scene.setSceneRect(QRectF(QPointF(), size));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  // Stretches the whole canvas over the target, so a target of other proportions distorts the
  // drawing. canvasFrame supplies one of the same proportions.
  scene.render(&painter, target, QRectF(QPointF(), size), Qt::IgnoreAspectRatio);
  painter.restore();
}

void AnnotationsCanvasState::beginEditing(TextItem* item, bool isNew) {
  // Finishes a text that is still open before its fields are overwritten, so that its changes
  // reach the history.
  endEditing();
  editing = item;
  editingIsNew = isNew;
  editingOriginal = item->text();
  scene.clearSelection();
  item->setEditing(true);
  if (wantsKeyboard) wantsKeyboard(true);
  textViewIsEditing.send(true);
  notify();
}

// Closes the typing session and records it as at most one step. A new text that is empty vanishes
// without a trace, an unchanged old one adds nothing.
void AnnotationsCanvasState::endEditing() {
  if (!editing) return;
  // Cleared before anything is pushed or sent, so that a listener calling back finds no open text,
  // and a nested call returns at once.
  TextItem* item = std::exchange(editing, nullptr);
  item->setEditing(false);
  const QString text = item->text();
  if (editingIsNew) {
    if (text.isEmpty()) take(item);
    else push(new PlaceCommand(*this, {item}, true, true));
  } else if (text.isEmpty()) {
    // Erasing every letter removes the text, as one step.
    item->setText(editingOriginal);
    push(new PlaceCommand(*this, {item}, false, false));
  } else if (text != editingOriginal) {
    push(new EditTextCommand(*this, item, editingOriginal, text));
  }
  if (wantsKeyboard) wantsKeyboard(false);
  textViewIsEditing.send(false);
  notify();
}

// Abandons the typing without a history step, unlike endEditing. It does not notify; the caller
// has to.
void AnnotationsCanvasState::dropEditing() {
  if (!editing) return;
  TextItem* item = std::exchange(editing, nullptr);
  item->setEditing(false);
  if (editingIsNew) take(item);
  else item->setText(editingOriginal);
  if (wantsKeyboard) wantsKeyboard(false);
  textViewIsEditing.send(false);
}

// Undoes an unfinished gesture: a half-drawn shape leaves the canvas and a moved item returns to
// where it was picked up. Nothing enters the history.
void AnnotationsCanvasState::cancelPointer() {
  if (drawing) take(std::exchange(drawing, nullptr));
  if (moving) std::exchange(moving, nullptr)->setPos(moveFrom);
  notify();
}

// ---------------------------------------------------------------- parts

bool AnnotationsCanvasModel::hasAnnotations() const { return !state_->userItems().empty(); }

void AnnotationsCanvasModel::removeAll() {
  // The gesture and the typing are dropped first, so that neither can push a step or keep pointing
  // to an item taken off below.
  state_->cancelPointer();
  state_->dropEditing();
  for (AnnotationItem* item : state_->itemsOnCanvas()) state_->take(item);
  // Clearing deletes the commands without running their undo, so the removed items cannot be
  // brought back. Programmatic boxes go too.
  state_->undoStack.clear();
  state_->notify();
}

void AnnotationsCanvasModel::deselectAll() {
  state_->endEditing();
  state_->scene.clearSelection();
  state_->notify();
}

void AnnotationsCanvasModel::deleteSelected() {
  // While a text is open, deleting belongs to its letters and not to the annotations.
  if (state_->editing) return;
  std::vector<AnnotationItem*> selected;
  for (AnnotationItem* item : state_->userItems()) {
    if (item->isSelected()) selected.push_back(item);
  }
  if (selected.empty()) return;
  state_->push(new PlaceCommand(*state_, std::move(selected), false, false));
}

void AnnotationsCanvasModel::add(const std::vector<AnnotationModel>& models, bool withoutHistory) {
  std::vector<AnnotationItem*> items;
  for (const AnnotationModel& model : models) {
    const bool hides = model.rectType == RectType::obfuscate;
    BoxItem* box = state_->make<BoxItem>(hides ? BoxItem::Style::obfuscate : BoxItem::Style::outline,
                                         hides ? AnnotationTool::credentials : AnnotationTool::rectangle, model.origin,
                                         model.color);
    box->setCorners(model.origin, model.to);
    box->setLineWidth(model.lineWidth);
    box->setZValue(model.zPosition);
    box->setModelId(model.id);
    AnnotationsCanvasState* state = state_.get();
    // The plain pointer is enough because the state owns the box. Capturing the shared pointer
    // would form a cycle from state to box to state, and neither would ever be freed.
    box->setBackdrop([state]() -> const CanvasBackdrop& { return state->backdrop(); });
    if (withoutHistory) {
      // Marked programmatic, the box is no longer found by userItems or userItemAt, so it cannot
      // be picked, deleted by hand or counted. Boxes added with history behave like the user's
      // own.
      box->setProgrammatic(true);
      box->setFlag(QGraphicsItem::ItemIsSelectable, false);
    }
    items.push_back(box);
  }
  if (items.empty()) return;
  if (withoutHistory) {
    for (AnnotationItem* item : items) state_->put(item);
    state_->notify();
  } else {
    state_->push(new PlaceCommand(*state_, std::move(items), true, false));
  }
}

void AnnotationsCanvasModel::remove(const std::vector<AnnotationModel>& models, bool withoutHistory) {
  std::vector<AnnotationItem*> items;
  // Searches everything on the canvas and not just the user's items, since boxes added without
  // history are programmatic.
  for (AnnotationItem* item : state_->itemsOnCanvas()) {
    const bool named = std::any_of(models.begin(), models.end(),
                                   [item](const AnnotationModel& model) { return model.id == item->modelId(); });
    // Annotations drawn by hand have an empty id, so a model with an empty id must not match them.
    if (named && !item->modelId().isEmpty()) items.push_back(item);
  }
  if (items.empty()) return;
  if (withoutHistory) {
    for (AnnotationItem* item : items) state_->take(item);
    state_->notify();
  } else {
    state_->push(new PlaceCommand(*state_, std::move(items), false, false));
  }
}

QSizeF AnnotationsCanvasModel::canvasSize() const { return state_->canvasSize(); }

void AnnotationsCanvasModel::render(QPainter& painter, const QRectF& target) const { state_->render(painter, target); }

void AnnotationsHistory::undo() {
  state_->cancelPointer();
  // An open text is closed first and becomes a step of its own, which is then the one undone. Undo
  // while typing a new text therefore takes that text away.
  state_->endEditing();
  state_->undoStack.undo();
}

void AnnotationsHistory::redo() {
  state_->cancelPointer();
  // If closing the text pushes a step, QUndoStack discards the undone steps, and there is nothing
  // left to redo.
  state_->endEditing();
  state_->undoStack.redo();
}

CurrentValueSubject<bool>& AnnotationsHistory::canUndo() { return state_->canUndo; }
CurrentValueSubject<bool>& AnnotationsHistory::canRedo() { return state_->canRedo; }
QUndoStack& AnnotationsHistory::undoStack() const { return state_->undoStack; }

CurrentValueSubject<bool>& AnnotationsSettings::annotatingActive() { return state_->annotatingActive; }
CurrentValueSubject<QImage>& AnnotationsSettings::backgroundImage() { return state_->backgroundImage; }
CurrentValueSubject<int>& AnnotationsSettings::tool() { return state_->tool; }
CurrentValueSubject<ModelColor>& AnnotationsSettings::color() { return state_->color; }
CurrentValueSubject<TextParams>& AnnotationsSettings::textParams() { return state_->textParams; }
CurrentValueSubject<bool>& AnnotationsSettings::textViewIsEditing() { return state_->textViewIsEditing; }
AnyPublisher<bool> AnnotationsSettings::textViewIsEditingPublisher() const { return state_->textViewIsEditing; }
AnyPublisher<bool> AnnotationsSettings::emojiPickerIsPresentedPublisher() const {
  return state_->emojiPickerIsPresented;
}

int AnnotationsAnalytics::totalAnnotationsCount() const { return static_cast<int>(state_->userItems().size()); }

QStringList AnnotationsAnalytics::allAnnotationTypes() const {
  std::vector<int> tools;
  for (AnnotationItem* item : state_->userItems()) tools.push_back(static_cast<int>(item->tool()));
  std::sort(tools.begin(), tools.end());
  // unique drops only neighbours that are equal, hence the sort before it. Number, arrow, arrow
  // has the tools 6, 1, 1, sorted 1, 1, 6, and gives "arrow", "number".
  tools.erase(std::unique(tools.begin(), tools.end()), tools.end());
  QStringList names;
  for (int tool : tools) names << QString::fromLatin1(typeName(static_cast<AnnotationTool>(tool)));
  return names;
}

// Returns one count per given colour, in the given order, with 0 for a colour that is not used.
// Hiding boxes are left out.
QList<qint64> AnnotationsAnalytics::allColorTypes(const QList<ModelColor>& colors) const {
  QList<qint64> counts;
  const std::vector<AnnotationItem*> items = state_->userItems();
  for (const ModelColor& color : colors) {
    counts << std::count_if(items.begin(), items.end(), [&color](AnnotationItem* item) {
      return item->tool() != AnnotationTool::credentials && item->modelColor() == color;
    });
  }
  return counts;
}

AnnotationsManagingParts::AnnotationsManagingParts(std::shared_ptr<AnnotationsCanvasState> state,
                                                   DrawableCanvasView* view)
    : canvasModel_(state), history_(state), settings_(state), analytics_(state), view_(view) {}

AnnotationsCanvas AnnotationsCanvasFactory::create() {
  // The view and the parts share ownership of the state, so it lives until the last of them is
  // gone.
  auto state = std::make_shared<AnnotationsCanvasState>();
  auto* view = new DrawableCanvasView(state);
  return {view, std::make_unique<AnnotationsManagingParts>(state, view)};
}

// ---------------------------------------------------------------- view

DrawableCanvasView::DrawableCanvasView(std::shared_ptr<AnnotationsCanvasState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::ClickFocus);
  setMouseTracking(false);
  // The three callbacks hold a plain pointer to this view, so the destructor has to remove them:
  // the state may outlive it.
  state_->changed = [this] {
    update();
    emit contentChanged();
  };
  state_->wantsKeyboard = [this](bool take) { takeKeyboard(take); };
  state_->viewSize = [this] { return QSizeF(size()); };
}

DrawableCanvasView::~DrawableCanvasView() {
  // Must come before the callbacks are removed and while the widget still exists, so that a
  // grabbed keyboard is given back.
  takeKeyboard(false);
  state_->changed = nullptr;
  state_->wantsKeyboard = nullptr;
  state_->viewSize = nullptr;
}

QRectF DrawableCanvasView::canvasFrame() const {
  const QSizeF canvas = state_->canvasSize();
  if (canvas.isEmpty()) return QRectF(rect());
  // Fits the canvas into the widget and centres it. A canvas of 1000 by 500 in a view of 600 by
  // 600 becomes 600 by 300, placed at (0, 150).
  const QSizeF fitted = canvas.scaled(size(), Qt::KeepAspectRatio);
  return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QPointF DrawableCanvasView::mapToCanvas(const QPointF& viewPoint) const {
  const QRectF frame = canvasFrame();
  const QSizeF canvas = state_->canvasSize();
  if (frame.isEmpty() || canvas.isEmpty()) return viewPoint;
  // In the example of canvasFrame, the view point (300, 300) becomes (300 * 1000 / 600, 150 * 500
  // / 300) = (500, 250). mapFromCanvas is the exact reverse; change both together.
  return QPointF((viewPoint.x() - frame.x()) * canvas.width() / frame.width(),
                 (viewPoint.y() - frame.y()) * canvas.height() / frame.height());
}

QPointF DrawableCanvasView::mapFromCanvas(const QPointF& canvasPoint) const {
  const QRectF frame = canvasFrame();
  const QSizeF canvas = state_->canvasSize();
  if (frame.isEmpty() || canvas.isEmpty()) return canvasPoint;
  return QPointF(frame.x() + canvasPoint.x() * frame.width() / canvas.width(),
                 frame.y() + canvasPoint.y() * frame.height() / canvas.height());
}

QRegion DrawableCanvasView::paintedRegion() const {
  if (state_->scene.items().isEmpty() || width() <= 0 || height() <= 0) return {};
  QImage painted(size(), QImage::Format_ARGB32_Premultiplied);
  painted.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixels are read below.
    QPainter painter(&painted);
    state_->render(painter, canvasFrame());
  }
  // Every pixel touched at all belongs to the drawings; only the drawings'
  // bounds need looking at.
  QRectF bounds;
  for (QGraphicsItem* item : state_->scene.items()) bounds |= item->sceneBoundingRect();
  const QRect scanned =
      QRectF(mapFromCanvas(bounds.topLeft()), mapFromCanvas(bounds.bottomRight())).toAlignedRect().adjusted(-1, -1, 1, 1) &
      rect();
  QImage mask(size(), QImage::Format_Mono);
  mask.fill(0);
  // QBitmap takes black as set and white as clear, so index 1 must be the black entry for the
  // touched pixels to form the region.
  mask.setColor(0, qRgb(255, 255, 255));
  mask.setColor(1, qRgb(0, 0, 0));
  for (int y = scanned.top(); y <= scanned.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
    for (int x = scanned.left(); x <= scanned.right(); ++x) {
      if (qAlpha(line[x]) > 0) mask.setPixel(x, y, 1);
    }
  }
  return QRegion(QBitmap::fromImage(mask));
}

void DrawableCanvasView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  state_->render(painter, canvasFrame());
}

void DrawableCanvasView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  state_->viewResized();
  emit contentChanged();
}

// Decides whether a press is the canvas's: left button, annotating switched on, a drawing tool
// chosen, and the point on the canvas and not in the empty bands beside it.
bool DrawableCanvasView::takesPress(const QMouseEvent* event) const {
  return event->button() == Qt::LeftButton && state_->annotatingActive.value() && isDrawingTool(state_->tool.value()) &&
         canvasFrame().contains(event->position());
}

void DrawableCanvasView::mousePressEvent(QMouseEvent* event) {
  if (!takesPress(event)) {
    // Not the canvas's: the widget beneath handles it (the editor drags its
    // window with it).
    event->ignore();
    return;
  }
  event->accept();
  AnnotationsCanvasState& state = *state_;
  const QPointF point = mapToCanvas(event->position());
  const auto tool = static_cast<AnnotationTool>(state.tool.value());
  if (state.editing) {
    const bool inside = state.editing->sceneBoundingRect().contains(point);
    // A click outside the text being typed finishes it, and does nothing
    // more.
    if (!inside) state.endEditing();
    return;
  }
  // Stored before the hit test, because a move that starts below measures its distance from here.
  state.pressPoint = point;
  if (AnnotationItem* hit = state.userItemAt(point)) {
    if (tool == AnnotationTool::text && hit->tool() == AnnotationTool::text) {
      state.beginEditing(static_cast<TextItem*>(hit), false);
      return;
    }
    // Picking an annotation selects it alone and starts moving it.
    state.scene.clearSelection();
    hit->setSelected(true);
    state.moving = hit;
    state.moveFrom = hit->pos();
    state.notify();
    return;
  }
  state.scene.clearSelection();
  const ModelColor color = state.color.value();
  AnnotationsCanvasState* owner = &state;
  switch (tool) {
    case AnnotationTool::text: {
      const TextParams params = state.textParams.value();
      TextItem* text = state.make<TextItem>(point, color, params);
      // The click marks the middle of the first line.
      text->setPos(point - QPointF(0, text->boundingRect().height() / 2 - 8));
      state.put(text);
      state.beginEditing(text, true);
      return;
    }
    case AnnotationTool::number: {
      // Counts on from the highest number on the canvas, not from how many there are: with 1 and 3
      // left, the next is 4. Deleting the highest frees its number again.
      int highest = 0;
      for (AnnotationItem* item : state.userItems()) {
        if (item->tool() == AnnotationTool::number) highest = std::max(highest, static_cast<NumberItem*>(item)->number());
      }
      NumberItem* number = state.make<NumberItem>(point, highest + 1, color);
      state.push(new PlaceCommand(state, {number}, true, false));
      return;
    }
    case AnnotationTool::arrow: state.drawing = state.make<ArrowItem>(point, color); break;
    case AnnotationTool::pen: state.drawing = state.make<PenItem>(point, color); break;
    case AnnotationTool::rectangle:
      state.drawing = state.make<BoxItem>(BoxItem::Style::outline, tool, point, color);
      break;
    case AnnotationTool::highlight:
      state.drawing = state.make<BoxItem>(BoxItem::Style::highlight, tool, point, color);
      break;
    case AnnotationTool::credentials: {
      BoxItem* box = state.make<BoxItem>(BoxItem::Style::obfuscate, tool, point, color);
      box->setBackdrop([owner]() -> const CanvasBackdrop& { return owner->backdrop(); });
      state.drawing = box;
      break;
    }
    case AnnotationTool::none: return;
  }
  // The shape goes on the canvas without a command, so that it shows during the drag. The release
  // decides whether it is kept and recorded.
  state.put(state.drawing);
  state.notify();
}

void DrawableCanvasView::mouseMoveEvent(QMouseEvent* event) {
  AnnotationsCanvasState& state = *state_;
  if (!state.drawing && !state.moving) {
    event->ignore();
    return;
  }
  const QSizeF canvas = state.canvasSize();
  QPointF point = mapToCanvas(event->position());
  // Shapes stay on the canvas.
  point.setX(std::clamp(point.x(), 0.0, std::max(0.0, canvas.width())));
  point.setY(std::clamp(point.y(), 0.0, std::max(0.0, canvas.height())));
  if (state.drawing) state.drawing->dragTo(point);
  else state.moving->setPos(state.moveFrom + (point - state.pressPoint));
  state.notify();
}

void DrawableCanvasView::mouseReleaseEvent(QMouseEvent* event) {
  AnnotationsCanvasState& state = *state_;
  if (event->button() != Qt::LeftButton || (!state.drawing && !state.moving)) {
    event->ignore();
    return;
  }
  // drawing is cleared before the push, so that listeners told by the command already find the
  // shape among the annotations.
  if (AnnotationItem* drawn = std::exchange(state.drawing, nullptr)) {
    if (drawn->isDegenerate()) state.take(drawn);
    else state.push(new PlaceCommand(state, {drawn}, true, true));
  } else if (AnnotationItem* moved = std::exchange(state.moving, nullptr)) {
    // A plain click selects an item without moving it and must not leave an empty step in the
    // history.
    if (moved->pos() != state.moveFrom) state.push(new MoveCommand(state, moved, state.moveFrom, moved->pos()));
  }
  state.notify();
}

void DrawableCanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!takesPress(event)) {
    event->ignore();
    return;
  }
  AnnotationsCanvasState& state = *state_;
  AnnotationItem* hit = state.userItemAt(mapToCanvas(event->position()));
  if (!state.editing && hit && hit->tool() == AnnotationTool::text) {
    // Whatever the tool, a double click opens a text for typing.
    state.cancelPointer();
    state.beginEditing(static_cast<TextItem*>(hit), false);
    return;
  }
  // Qt sends a double click in place of the second press. Handling it as a press lets two quick
  // clicks place two numbers.
  mousePressEvent(event);
}

void DrawableCanvasView::keyPressEvent(QKeyEvent* event) {
  AnnotationsCanvasState& state = *state_;
  TextItem* text = state.editing;
  if (!text) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Accepted even when the key does nothing below, so that keys pressed while typing do not reach
  // a parent widget.
  event->accept();
  switch (event->key()) {
    // Escape finishes the text and keeps what was typed; it does not throw it away.
    case Qt::Key_Escape: state.endEditing(); return;
    case Qt::Key_Backspace: {
      QString value = text->text();
      value.chop(1);
      text->setText(value);
      break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: text->setText(text->text() + QLatin1Char('\n')); break;
    default: {
      const QString typed = event->text();
      // Keys such as Tab or the arrows carry no text or a control character and are ignored.
      // Typing always happens at the end, where the caret is drawn.
      const bool printable = !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); });
      if (!printable || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) return;
      text->setText(text->text() + typed);
      break;
    }
  }
  state.notify();
}

void DrawableCanvasView::inputMethodEvent(QInputMethodEvent* event) {
  AnnotationsCanvasState& state = *state_;
  // Only text the input method has committed is added; an event without any goes to the base
  // class.
  if (!state.editing || event->commitString().isEmpty()) {
    QWidget::inputMethodEvent(event);
    return;
  }
  state.editing->setText(state.editing->text() + event->commitString());
  state.notify();
}

// keyboardGrabbed_ remembers whether this view took the grab, so that it releases only its own and
// a repeated release does nothing.
void DrawableCanvasView::takeKeyboard(bool take) {
  if (take) {
    setFocus(Qt::OtherFocusReason);
    // A window outside the window manager is never given the keyboard:
    // it takes it itself while the user types.
    if (window() && (window()->windowFlags() & Qt::X11BypassWindowManagerHint) && window()->isVisible()) {
      grabKeyboard();
      keyboardGrabbed_ = true;
    }
  } else if (keyboardGrabbed_) {
    releaseKeyboard();
    keyboardGrabbed_ = false;
  }
}

}  // namespace kelvo
