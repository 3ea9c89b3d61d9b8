#include "editor/undo_redo_view_controller.h"

#include "controls/asset_catalogue.h"
#include "controls/main_thread_check.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QBitmap>
#include <QPainter>
#include <QRegion>

namespace kelvo {

namespace {

constexpr QSize buttonsViewSize{100, 50};
constexpr int buttonSpacing = 7;

}  // namespace

// ---------------------------------------------------------------- UndoRedoButton

UndoRedoButton::UndoRedoButton(const QString& imageName, QWidget* parent) : QAbstractButton(parent) {
  setIcon(AssetCatalogue::requiredImage(imageName));
  setIconSize(QSize(22, 22));
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAttribute(Qt::WA_TranslucentBackground);
}

void UndoRedoButton::setEnabled(bool enabled) {
  QAbstractButton::setEnabled(enabled);
  update();
}

QRect UndoRedoButton::imageRect() const {
  return {QPoint((width() - iconSize().width()) / 2, (height() - iconSize().height()) / 2), iconSize()};
}

QRegion UndoRedoButton::drawnShape() const {
  if (!isEnabled()) return {};
  // The image's opaque pixels grown by a few points on every side: the dark
  // rim stands for the shadow and gives the thin strokes room for a click.
  const QImage image = icon().pixmap(iconSize(), 1.0).toImage();
  if (image.isNull()) return {};
  const QRegion opaque(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
  constexpr int rim = 3;
  QRegion grown;
  for (int dy = -rim; dy <= rim; ++dy) {
    for (int dx = -rim; dx <= rim; ++dx) {
      if (dx * dx + dy * dy <= rim * rim) grown += opaque.translated(dx, dy);
    }
  }
  return grown.translated(imageRect().topLeft()).intersected(rect());
}

void UndoRedoButton::paintEvent(QPaintEvent*) {
  if (!isEnabled()) return;
  QPainter painter(this);
  const QRect imageRect = this->imageRect();
  // The shadow: the image in black at 0.7, 2 points lower.
  QPixmap shadow = icon().pixmap(iconSize(), devicePixelRatioF());
  {
    QPainter tint(&shadow);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(shadow.rect(), QColor(0, 0, 0, 178));
  }
  painter.drawPixmap(imageRect.translated(0, 2), shadow);
  icon().paint(&painter, imageRect);
}

// ---------------------------------------------------------------- UndoRedoButtonsView

UndoRedoButtonsView::UndoRedoButtonsView(QWidget* parent)
    : QWidget(parent),
      undoButton_(new UndoRedoButton(QStringLiteral("undo_icon"))),
      redoButton_(new UndoRedoButton(QStringLiteral("redo-icon"))) {
  auto* stack = new QHBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(buttonSpacing);
  stack->addWidget(undoButton_, 1);
  stack->addWidget(redoButton_, 1);
  setFixedSize(buttonsViewSize);
}

// ---------------------------------------------------------------- UndoRedoViewController

UndoRedoViewController::UndoRedoViewController(QWidget* parent)
    : QWidget(parent), buttonsView_(new UndoRedoButtonsView(this)) {
  checkMainThread("UndoRedoViewController::UndoRedoViewController");
  setAttribute(Qt::WA_TranslucentBackground);
  buttonsView_->undoButton()->setEnabled(false);
  buttonsView_->redoButton()->setEnabled(false);
  connect(buttonsView_->undoButton(), &QAbstractButton::clicked, this, &UndoRedoViewController::undoTapped);
  connect(buttonsView_->redoButton(), &QAbstractButton::clicked, this, &UndoRedoViewController::redoTapped);
}

UndoRedoViewController::~UndoRedoViewController() {
  // The overlay holds this view weakly.
  if (delegateObject_) {
    if (auto* overlay = qobject_cast<AnnotationViewController*>(delegateObject_.data())) {
      if (overlay->undoRedoView() == this) overlay->setUndoRedoView(nullptr);
    }
  }
}

UndoRedoViewControllerDelegate* UndoRedoViewController::delegate() const {
  // A delegate that is a QObject is forgotten when it goes.
  if (delegateIsObject_ && !delegateObject_) return nullptr;
  return delegate_;
}

void UndoRedoViewController::setDelegate(UndoRedoViewControllerDelegate* delegate) {
  delegate_ = delegate;
  delegateObject_ = dynamic_cast<QObject*>(delegate);
  delegateIsObject_ = delegateObject_ != nullptr;
}

void UndoRedoViewController::setHidden(bool hidden) {
  checkMainThread("UndoRedoViewController::setHidden");
  isHidden_ = hidden;
  setVisible(!hidden);
  // Hidden buttons come back when the view does: whether each shows is its
  // enabled state, which follows can-undo and can-redo all along. (Leaving
  // them hidden lost both buttons for the rest of a session after a
  // cancelled countdown.)
  buttonsView_->undoButton()->setVisible(!hidden);
  buttonsView_->redoButton()->setVisible(!hidden);
  emit contentChanged();
}

void UndoRedoViewController::setUndoEnabled(bool enabled) {
  buttonsView_->undoButton()->setEnabled(enabled);
  emit contentChanged();
}

void UndoRedoViewController::setRedoEnabled(bool enabled) {
  buttonsView_->redoButton()->setEnabled(enabled);
  emit contentChanged();
}

void UndoRedoViewController::undoTapped() {
  if (UndoRedoViewControllerDelegate* target = delegate()) target->didTapUndo();
}

void UndoRedoViewController::redoTapped() {
  if (UndoRedoViewControllerDelegate* target = delegate()) target->didTapRedo();
}

void UndoRedoViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Centred at its own size, even where the view is smaller.
  buttonsView_->move((width() - buttonsViewSize.width()) / 2, (height() - buttonsViewSize.height()) / 2);
  emit contentChanged();
}

}  // namespace kelvo
