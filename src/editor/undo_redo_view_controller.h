#pragma once

#include "editor/annotation_view_controller.h"

#include <QAbstractButton>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace kelvo {

// An undo or redo button: shows its image with a shadow while enabled and
// nothing at all (and takes no clicks) while disabled.
class UndoRedoButton final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit UndoRedoButton(const QString& imageName, QWidget* parent = nullptr);
  void setEnabled(bool enabled);
  // The pixels it draws (the image and its shadow), in its own coordinates;
  // empty while disabled.
  QRegion drawnShape() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect imageRect() const;
};

// The two buttons side by side, 100 x 50, 7 apart.
class UndoRedoButtonsView final : public QWidget {
  Q_OBJECT

 public:
  explicit UndoRedoButtonsView(QWidget* parent = nullptr);
  UndoRedoButton* undoButton() const { return undoButton_; }
  UndoRedoButton* redoButton() const { return redoButton_; }
  QSize sizeHint() const override { return {100, 50}; }

 private:
  UndoRedoButton* undoButton_;
  UndoRedoButton* redoButton_;
};

// The content of the undo and redo window. Main thread.
class UndoRedoViewController final : public QWidget, public UndoRedoView {
  Q_OBJECT

 public:
  explicit UndoRedoViewController(QWidget* parent = nullptr);
  ~UndoRedoViewController() override;

  UndoRedoButtonsView* undoRedoButtonsView() const { return buttonsView_; }

  // Weak: the overlay's view controller.
  UndoRedoViewControllerDelegate* delegate() const;
  void setDelegate(UndoRedoViewControllerDelegate* delegate);

  // UndoRedoView. Hiding hides the view and both buttons; showing shows
  // the view with both buttons, each visible while it is enabled.
  bool isHidden() const override { return isHidden_; }
  void setHidden(bool hidden) override;
  void setUndoEnabled(bool enabled) override;
  void setRedoEnabled(bool enabled) override;

  void undoTapped();
  void redoTapped();

 signals:
  // What the window shows changed.
  void contentChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  UndoRedoButtonsView* buttonsView_;
  bool isHidden_ = true;
  UndoRedoViewControllerDelegate* delegate_ = nullptr;
  QPointer<QObject> delegateObject_;
  bool delegateIsObject_ = false;
};

}  // namespace kelvo
