/*
 * Builds an editor window's content and decides from its size which floating controls are there.
 * modeForSize picks the mode, defaultBarFrame places the bar for it and applyMode shows or hides
 * the parts; the constructor and relayout run these in that order. Button clicks go to the
 * delegate, and presses on the image to onMouseDown, both looked up at the time of the press.
 * showControls and hideControls change visibility within the current mode, without choosing a new
 * one.
 */
#include "editor/image_editor_main_view.h"

#include "controls/annotations_floating_color_picker_view.h"
#include "controls/annotations_floating_view.h"
#include "controls/asset_catalogue.h"
#include "controls/button_with_image_insets.h"
#include "controls/image_helpers.h"
#include "controls/ocr_text_button.h"
#include "core/settings.h"
#include "editor/draggable_control.h"
#include "editor/undo_redo_view_controller.h"
#include "platform/annotations/annotations_canvas.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kelvo {

namespace {

constexpr qreal barSpacing = 3.0;
constexpr int roundButtonSide = 30;
// Leaves 3 above and below the round buttons, which are 30 high.
constexpr int barHeight = 36;
constexpr int dragControlSide = 26;

QColor barBackground() {
  QColor grey(0x2c, 0x2c, 0x2e);
  grey.setAlphaF(0.8f);
  return grey;
}

}  // namespace

// A set handler consumes the press. Without one QWidget ignores it, and it goes on to the parent
// widget.
void ImageEditorImageContainer::mousePressEvent(QMouseEvent* event) {
  if (onMouseDown) onMouseDown(event);
  else QWidget::mousePressEvent(event);
}

void ImageEditorImageContainer::paintEvent(QPaintEvent*) {
  if (image.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::Antialiasing);
  if (roundedCorners) {
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 20.0, 20.0);
    painter.setClipPath(clip);
  }
  // Scales the whole image to imageFrame, whatever its own size.
  painter.drawImage(imageFrame, image);
}

ImageEditorMainView::ImageEditorMainView(const QImage& image, DrawableCanvasView* canvasView, const QRect& frame,
                                         std::shared_ptr<SettingsService> settings, QWidget* parent)
    : QWidget(parent),
      settings_(std::move(settings)),
      imageContainerView_(new ImageEditorImageContainer(this)),
      canvasView_(canvasView) {
  // Comes first because the layout below reads width() and height(). Qt holds back the resize
  // event of a widget not yet shown, so resizeEvent does not meet controls that are still to be
  // made.
  setGeometry(frame);
  imageContainerView_->roundedCorners = !settings_ || settings_->pinnedWindowCornerRadius();
  // The container becomes the canvas's parent and owns it from now on. Reparenting hides a widget,
  // hence the show().
  canvasView_->setParent(imageContainerView_);
  canvasView_->show();

  // The bar: drag handle, tool row, share, filters, redaction.
  annotationsContainerView_ = new QWidget(this);
  barLayout_ = new QHBoxLayout(annotationsContainerView_);
  barLayout_->setContentsMargins(0, 0, 0, 0);
  barLayout_->setSpacing(int(barSpacing));
  dragControl_ = new DraggableControl(tinted(AssetCatalogue::requiredImage(QStringLiteral("arrows")), Qt::white),
                                      annotationsContainerView_);
  dragControl_->setFixedSize(dragControlSide, dragControlSide);
  dragControl_->setBackgroundColor(barBackground());
  annotationsView_ = makeAnnotationsFloatingView(Qt::Horizontal, annotationsContainerView_);
  shareButton_ = makeButton(QStringLiteral("action_share"), 6.0, true);
  pickFilterButton_ = makeButton(QStringLiteral("filters_image"), 6.0, true);
  redactEmailsButton_ = makeButton(QStringLiteral("redact_emails"), 4.0, false);
  barLayout_->addWidget(dragControl_, 0, Qt::AlignVCenter);
  barLayout_->addWidget(annotationsView_, 0, Qt::AlignVCenter);
  barLayout_->addWidget(shareButton_, 0, Qt::AlignVCenter);
  barLayout_->addWidget(pickFilterButton_, 0, Qt::AlignVCenter);
  barLayout_->addWidget(redactEmailsButton_, 0, Qt::AlignVCenter);
  // Must agree with fullBarWidth and smallBarSide, which count two round buttons instead of three
  // in this case.
  if (!experimental()) pickFilterButton_->hide();
  connect(shareButton_, &QAbstractButton::clicked, this, [this] {
    if (delegate) delegate->showSharePicker(shareButton_);
  });
  connect(pickFilterButton_, &QAbstractButton::clicked, this, [this] {
    if (delegate) delegate->showFiltersMenu(pickFilterButton_);
  });
  connect(redactEmailsButton_, &QAbstractButton::clicked, this, [this] {
    if (delegate) delegate->toggleEmailsRedaction();
  });
  // These closures are plain functions, not connections that end with the receiver, so they check
  // a guarded pointer before using the view.
  annotationsView_->colorPickerPressed = [self = QPointer<ImageEditorMainView>(this)] {
    if (self) self->toggleColorsPicker();
  };
  dragControl_->draggableEventClosure = [self = QPointer<ImageEditorMainView>(this)](const DraggableEvent& event) {
    if (self) self->moveBar(event);
  };

  // A child of the main view, not of the bar: it lies outside the bar's rectangle, where a child
  // of the bar would be clipped.
  colorsPickerView_ = new AnnotationsFloatingColorPickerView(Qt::Vertical, this);
  colorsPickerView_->hide();

  ocrTextButton_ = makeOCRTextButton();
  ocrTextButton_->setParent(this);
  connect(ocrTextButton_, &QAbstractButton::clicked, this, [this] {
    if (delegate) delegate->copyTextFromButton();
  });

  undoRedoView_ = new UndoRedoButtonsView(this);
  undoRedoView_->undoButton()->setEnabled(false);
  undoRedoView_->redoButton()->setEnabled(false);

  // The order matters: the mode needs the finished tool row's size hint, and the first layoutImage
  // places the bar by mode_.
  mode_ = modeForSize(frame.size());
  setImage(image);
  layoutImage(image, true);
  placeUndoRedoAndOCR();
  applyMode(mode_);

  imageContainerView_->onMouseDown = [self = QPointer<ImageEditorMainView>(this)](QMouseEvent* event) {
    if (self && self->onMouseDown) self->onMouseDown(event);
  };
}

ImageEditorMainView::~ImageEditorMainView() = default;

bool ImageEditorMainView::experimental() const { return settings_ && settings_->experimentalFeatures(); }

ButtonWithImageInsets* ImageEditorMainView::makeButton(const QString& imageName, qreal inset, bool tint) {
  auto* button = new ButtonWithImageInsets(inset, inset, annotationsContainerView_);
  const QIcon image = AssetCatalogue::image(imageName);
  button->setImage(tint && !image.isNull() ? tinted(image, Qt::white) : image);
  button->setFixedSize(roundButtonSide, roundButtonSide);
  button->setCornerRadius(roundButtonSide / 2.0);
  button->setBackgroundColor(barBackground());
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// Spacings, round buttons, tool row and drag handle, then 27 + 7, the side and margin of the
// recognise-text button. With three buttons and a tool row 300 wide: 15 + 90 + 326 + 34 = 465.
qreal ImageEditorMainView::fullBarWidth() const {
  const int n = experimental() ? 3 : 2;
  const qreal s = barSpacing;
  return (n + 2) * s + n * roundButtonSide + (annotationsView_->sizeHint().width() + dragControlSide) + 27 + 7;
}

// One spacing per round button: 3 * 3 + 3 * 30 = 99 with experimental features on, 2 * 3 + 2 * 30
// = 66 with them off.
qreal ImageEditorMainView::smallBarSide() const {
  const int n = experimental() ? 3 : 2;
  return barSpacing * n + n * roundButtonSide;
}

// The shorter side is tested first, so a wide but low view gets no controls. With a small side of
// 99 and a full width of 465, 800 x 110 gives noControls (110 < 119), 300 x 200 gives small (300 <
// 485) and 600 x 400 gives full.
ImageEditorMainViewMode ImageEditorMainView::modeForSize(const QSize& size) const {
  if (std::min(size.width(), size.height()) < smallBarSide() + 20) return ImageEditorMainViewMode::noControls;
  if (size.width() < fullBarWidth() + 20) return ImageEditorMainViewMode::small;
  return ImageEditorMainViewMode::full;
}

void ImageEditorMainView::setImage(const QImage& image) {
  imageContainerView_->image = image;
  imageContainerView_->update();
}

void ImageEditorMainView::setImageViewFrame(const QRect& frame) {
  imageViewFrame_ = frame;
  imageContainerView_->imageFrame = QRectF(frame);
  imageContainerView_->update();
}

// Sets the image frame to the whole view, then computes the canvas's rectangle from the image's
// proportions. A 100 x 100 image in a 400 x 300 view gives a canvas of 300 x 300 at (50, 0), or
// with keepSmall 100 x 100 at (150, 100).
void ImageEditorMainView::layoutImage(const QImage& image, bool keepSmall) {
  imageContainerView_->setGeometry(0, 0, width(), height());
  setImageViewFrame(QRect(0, 0, width(), height()));
  // The image fitted in the image view, proportions kept.
  QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(imageViewFrame_.size()), Qt::KeepAspectRatio);
  QRectF r(QPointF((imageViewFrame_.width() - fitted.width()) / 2.0, (imageViewFrame_.height() - fitted.height()) / 2.0),
           fitted);
  if (keepSmall && (image.height() < r.height() || image.width() < r.width())) {
    r = QRectF((imageContainerView_->width() - image.width()) * 0.5, (imageContainerView_->height() - image.height()) * 0.5,
               image.width(), image.height());
  }
  // Rounds outwards to whole pixels, so the canvas covers the computed rectangle fully.
  canvasView_->setGeometry(r.toAlignedRect());
  // Only the first call places the bar; later ones leave it where the user dragged it.
  if (std::exchange(needDoInitialLayout_, false)) annotationsContainerView_->setGeometry(defaultBarFrame(mode_));
}

QRect ImageEditorMainView::defaultBarFrame(ImageEditorMainViewMode mode) const {
  const int w = width();
  const int h = height();
  switch (mode) {
    case ImageEditorMainViewMode::full: {
      const int f = int(std::ceil(fullBarWidth()));
      // Centred, with its lower edge 7 above the view's. A bar of 465 in a 600 x 400 view lands at
      // (67, 357).
      return QRect((w - f) / 2, h - 7 - barHeight, f, barHeight);
    }
    case ImageEditorMainViewMode::small: {
      // The round buttons alone, at the top left (undo and redo hold the
      // top right).
      const int c = int(std::ceil(smallBarSide()));
      return QRect(5, 5, c, barHeight);
    }
    case ImageEditorMainViewMode::noControls:
      // An empty frame will do, as applyMode hides the bar in this mode.
      return {};
  }
  return {};
}

// Both are measured from the right edge. In a 400 x 300 view undo and redo start at x = 290, and
// the text button sits at (366, 266).
void ImageEditorMainView::placeUndoRedoAndOCR() {
  undoRedoView_->setGeometry(width() - 10 - 100, 0, 100, 50);
  ocrTextButton_->setGeometry(width() - 7 - 27, height() - 7 - 27, 27, 27);
}

// The small mode drops the tool row and the handle, leaving the round buttons in the bar. Undo,
// redo and the text button stay unless there are no controls.
void ImageEditorMainView::applyMode(ImageEditorMainViewMode mode) {
  const bool full = mode == ImageEditorMainViewMode::full;
  const bool any = mode != ImageEditorMainViewMode::noControls;
  annotationsView_->setVisible(full);
  dragControl_->setVisible(full);
  undoRedoView_->setVisible(any);
  annotationsContainerView_->setVisible(any);
  ocrTextButton_->setVisible(any);
  if (!any) colorsPickerView_->hide();
}

// Puts the bar back to its default place even if the user had moved it, since a new size may call
// for another mode and width. The image is fitted without keepSmall here, unlike in the
// constructor.
void ImageEditorMainView::relayout() {
  if (!image().isNull()) layoutImage(image(), false);
  mode_ = modeForSize(size());
  annotationsContainerView_->setGeometry(defaultBarFrame(mode_));
  placeUndoRedoAndOCR();
  applyMode(mode_);
}

void ImageEditorMainView::showControls() {
  switch (mode_) {
    case ImageEditorMainViewMode::noControls:
      return;
    case ImageEditorMainViewMode::small:
      annotationsContainerView_->show();
      shareButton_->show();
      break;
    case ImageEditorMainViewMode::full:
      annotationsContainerView_->show();
      annotationsView_->show();
      dragControl_->show();
      undoRedoView_->show();
      // A bar dragged partly out of the view returns to its default place; one wholly inside stays
      // where it was.
      if (!rect().contains(annotationsContainerView_->geometry())) {
        annotationsContainerView_->setGeometry(defaultBarFrame(mode_));
      }
      break;
  }
  ocrTextButton_->show();
}

void ImageEditorMainView::hideControls() {
  if (mode_ == ImageEditorMainViewMode::noControls) return;
  annotationsContainerView_->hide();
  // In the small mode undo and redo are left alone, because showControls does not show them again
  // there.
  if (mode_ == ImageEditorMainViewMode::full) undoRedoView_->hide();
  ocrTextButton_->hide();
  colorsPickerView_->hide();
}

void ImageEditorMainView::toggleColorsPicker() {
  // isHidden() tells whether the picker itself was hidden, regardless of whether its window is on
  // screen.
  if (colorsPickerView_->isHidden()) {
    if (placeColorsPicker()) {
      colorsPickerView_->show();
      colorsPickerView_->raise();
    }
  } else {
    colorsPickerView_->hide();
  }
}

// Starts just past the drag handle, level with the tool row. For a picker 200 high, a bar at y =
// 257 puts it at 257 - 5 - 200 = 52; a bar at y = 20 has no room above, so it goes to 20 + 36 + 5
// = 61. When neither place lies wholly in the view it returns false, and the picker stays hidden.
bool ImageEditorMainView::placeColorsPicker() {
  const QSize size = colorsPickerView_->sizeHint();
  const QRect bar = annotationsContainerView_->geometry();
  const int x = bar.x() + dragControlSide + int(barSpacing);
  // Above the bar when it fits, else below it.
  QRect frame(x, bar.y() - 5 - size.height(), size.width(), size.height());
  if (!rect().contains(frame)) {
    frame.moveTop(bar.y() + bar.height() + 5);
    if (!rect().contains(frame)) return false;
  }
  colorsPickerView_->setGeometry(frame);
  return true;
}

// The event's value is an offset added to the present position. The picker is hidden because it
// was placed against the bar's old position. The bar is not kept inside the view here;
// showControls brings it back.
void ImageEditorMainView::moveBar(const DraggableEvent& event) {
  if (event.kind != DraggableEvent::Kind::mouseDragged) return;
  colorsPickerView_->hide();
  annotationsContainerView_->move(annotationsContainerView_->pos() + event.value.toPoint());
  if (delegate) delegate->barDidMove();
}

void ImageEditorMainView::mousePressEvent(QMouseEvent* event) {
  if (onMouseDown) onMouseDown(event);
  else QWidget::mousePressEvent(event);
}

// Only the corner controls follow a resize directly; the image, the mode and the bar wait for
// relayout.
void ImageEditorMainView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeUndoRedoAndOCR();
}

}  // namespace kelvo
