#pragma once

#include "platform/annotations/annotation_items.h"
#include "platform/annotations/annotation_model.h"
#include "platform/annotations/model_color.h"
#include "platform/annotations/text_params.h"
#include "platform/reactive/any_publisher.h"
#include "platform/reactive/current_value_subject.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRegion>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;
class QUndoStack;

namespace kelvo {

class AnnotationsCanvasState;

// The drawing surface. It shows the canvas fitted into itself (keeping its
// proportions, centred) and turns presses into annotations while a tool is
// chosen and annotating is on; otherwise presses go on to the widget beneath.
// Main thread.
class DrawableCanvasView final : public QWidget {
  Q_OBJECT

 public:
  explicit DrawableCanvasView(std::shared_ptr<AnnotationsCanvasState> state, QWidget* parent = nullptr);
  ~DrawableCanvasView() override;

  // Where the canvas lies in the view, and the mapping between the two.
  QRectF canvasFrame() const;
  QPointF mapToCanvas(const QPointF& viewPoint) const;
  QPointF mapFromCanvas(const QPointF& canvasPoint) const;
  // The pixels the annotations cover, in the view's coordinates.
  QRegion paintedRegion() const;

 signals:
  // What the view shows changed.
  void contentChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  bool takesPress(const QMouseEvent* event) const;
  void takeKeyboard(bool take);

  std::shared_ptr<AnnotationsCanvasState> state_;
  bool keyboardGrabbed_ = false;
};

// The annotations themselves.
class AnnotationsCanvasModel {
 public:
  explicit AnnotationsCanvasModel(std::shared_ptr<AnnotationsCanvasState> state) : state_(std::move(state)) {}

  // Whether the user has drawn anything; boxes the program placed do not
  // count.
  bool hasAnnotations() const;
  // Every annotation goes, the program's boxes too, and the history with
  // them: there is nothing left to undo.
  void removeAll();
  // No selection marks are left; text being typed is finished.
  void deselectAll();
  // The selected annotations go, as one step of the history.
  void deleteSelected();
  // Boxes the program places or takes away, matched by id. With
  // `withoutHistory` (what the program always passes) the history does not
  // see them; otherwise each call is one step of it.
  void add(const std::vector<AnnotationModel>& models, bool withoutHistory = true);
  void remove(const std::vector<AnnotationModel>& models, bool withoutHistory = true);

  // The canvas's size: its background image's pixels, or the view's size
  // while it has none.
  QSizeF canvasSize() const;
  // Draws the annotations stretched over target (the whole canvas), at any
  // scale.
  void render(QPainter& painter, const QRectF& target) const;

 private:
  std::shared_ptr<AnnotationsCanvasState> state_;
};

// Undo and redo, one step per operation of the user.
class AnnotationsHistory {
 public:
  explicit AnnotationsHistory(std::shared_ptr<AnnotationsCanvasState> state) : state_(std::move(state)) {}
  void undo();
  void redo();
  // Current-value publishers: a subscriber hears the present value first.
  CurrentValueSubject<bool>& canUndo();
  CurrentValueSubject<bool>& canRedo();
  QUndoStack& undoStack() const;

 private:
  std::shared_ptr<AnnotationsCanvasState> state_;
};

// What the program tells the canvas, and what the canvas tells back.
class AnnotationsSettings {
 public:
  explicit AnnotationsSettings(std::shared_ptr<AnnotationsCanvasState> state) : state_(std::move(state)) {}
  CurrentValueSubject<bool>& annotatingActive();
  // The picture under the canvas: it sets the canvas's size and is what
  // hiding boxes pixelate. Without one they fill solid.
  CurrentValueSubject<QImage>& backgroundImage();
  // The tool index (AnnotationTool); 7 is none.
  CurrentValueSubject<int>& tool();
  CurrentValueSubject<ModelColor>& color();
  CurrentValueSubject<TextParams>& textParams();
  // True while text is being typed into the canvas.
  CurrentValueSubject<bool>& textViewIsEditing();
  AnyPublisher<bool> textViewIsEditingPublisher() const;
  // The desktop offers no emoji picker of its own: this stays false.
  AnyPublisher<bool> emojiPickerIsPresentedPublisher() const;

 private:
  std::shared_ptr<AnnotationsCanvasState> state_;
};

// Counts of what was drawn. Types are named "text", "arrow", "pen",
// "rectangle", "obfuscate", "highlight" and "number".
class AnnotationsAnalytics {
 public:
  explicit AnnotationsAnalytics(std::shared_ptr<AnnotationsCanvasState> state) : state_(std::move(state)) {}
  // The user's annotations on the canvas now.
  int totalAnnotationsCount() const;
  // Each type on the canvas once, in the order of the tool indices.
  QStringList allAnnotationTypes() const;
  // For each colour given, in order, how many annotations are drawn in it
  // (hiding boxes show no colour and are not counted).
  QList<qint64> allColorTypes(const QList<ModelColor>& colors) const;

 private:
  std::shared_ptr<AnnotationsCanvasState> state_;
};

// The canvas's four parts, and its view.
class AnnotationsManagingParts {
 public:
  // The tool index of the canvas when no tool is chosen.
  static constexpr int noTool = static_cast<int>(AnnotationTool::none);

  AnnotationsManagingParts(std::shared_ptr<AnnotationsCanvasState> state, DrawableCanvasView* view);

  AnnotationsCanvasModel& canvasModel() { return canvasModel_; }
  AnnotationsHistory& history() { return history_; }
  AnnotationsSettings& settings() { return settings_; }
  AnnotationsAnalytics& analytics() { return analytics_; }
  // The view; none once whoever it was given to has deleted it.
  DrawableCanvasView* canvasView() const { return view_; }

 private:
  AnnotationsCanvasModel canvasModel_;
  AnnotationsHistory history_;
  AnnotationsSettings settings_;
  AnnotationsAnalytics analytics_;
  QPointer<DrawableCanvasView> view_;
};

struct AnnotationsCanvas {
  // Without a parent: the caller places it (and so owns it).
  DrawableCanvasView* canvasView = nullptr;
  std::unique_ptr<AnnotationsManagingParts> parts;
};

// A new canvas with a history of its own. Main thread.
class AnnotationsCanvasFactory {
 public:
  static AnnotationsCanvas create();
};

}  // namespace kelvo
