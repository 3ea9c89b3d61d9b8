/*
 * Draws the small bar above an editor window and passes what is pressed on it to an
 * ImageEditorBarDelegate. The manager makes a frameless tool window around one bar view and enters
 * it in the editor's childWindows() list, the route by which hideBar and updateBarFrame find it
 * again. The view checks its raw delegate pointer at each press, so the delegate can be set after
 * construction but must outlive the view. The centred group exists only with experimental features
 * on, and crop mode can put another widget in its place.
 */
#include "editor/image_editor_bar.h"

#include "controls/asset_catalogue.h"
#include "controls/button_with_image_insets.h"
#include "controls/image_helpers.h"
#include "core/settings.h"
#include "editor/image_editor_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvo {

namespace {
constexpr int barHeight = 30;
// Room for the close button, the centred group and the handle side by side: 5 + 20 + 120 + 20 + 5
// = 170. The group is 120 wide: four buttons of 20, three gaps of 10 and two margins of 5.
constexpr int minimumBarWidth = 170;
constexpr int buttonSide = 20;
}  // namespace

ImageEditorBarView::ImageEditorBarView(std::shared_ptr<SettingsService> settings, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  closeButton_ = makeButton(QStringLiteral("image_editor_close"), Qt::gray, this);
  connect(closeButton_, &QAbstractButton::clicked, this, [this] {
    if (delegate) delegate->barClosePressed();
  });
  auto* handle = new QLabel(this);
  // Light on the bar's dark pill.
  const QColor grey(Qt::lightGray);
  const QIcon dragImage = AssetCatalogue::image(QStringLiteral("drag_drop_icon"));
  if (!dragImage.isNull()) handle->setPixmap(tinted(dragImage, grey).pixmap(QSize(buttonSide, buttonSide)));
  // Presses fall through the label to the bar, whose mousePressEvent compares them with the
  // label's geometry.
  handle->setAttribute(Qt::WA_TransparentForMouseEvents);
  handle->setCursor(Qt::OpenHandCursor);
  dragDropImageView_ = handle;

  // Null settings count as off. The group and its four buttons then stay null, so callers of their
  // accessors must check.
  if (settings && settings->experimentalFeatures()) {
    centeredControlsView_ = new QWidget(this);
    centeredControlsView_->setAttribute(Qt::WA_StyledBackground);
    centeredControlsView_->setStyleSheet(QStringLiteral("background-color: rgba(128, 128, 128, 204); border-radius: 10px;"));
    auto* stack = new QHBoxLayout(centeredControlsView_);
    stack->setContentsMargins(5, 5, 5, 5);
    stack->setSpacing(10);
    cropButton_ = makeButton(QStringLiteral("crop_icon"), Qt::white, centeredControlsView_);
    rotateLeftButton_ = makeButton(QStringLiteral("rotate_left"), Qt::white, centeredControlsView_);
    rotateRightButton_ = makeButton(QStringLiteral("rotate_right"), Qt::white, centeredControlsView_);
    resizePinnedButton_ = makeButton(QStringLiteral("resize_pinned"), Qt::white, centeredControlsView_);
    for (QWidget* button : {static_cast<QWidget*>(cropButton_), static_cast<QWidget*>(rotateLeftButton_),
                            static_cast<QWidget*>(rotateRightButton_), static_cast<QWidget*>(resizePinnedButton_)}) {
      stack->addWidget(button);
    }
    connect(cropButton_, &QAbstractButton::clicked, this, [this] {
      if (delegate) delegate->barCropPressed();
    });
    connect(rotateLeftButton_, &QAbstractButton::clicked, this, [this] {
      // The sign alone tells the delegate which way to turn: positive for left, negative for
      // right.
      if (delegate) delegate->barRotatePressed(90.0);
    });
    connect(rotateRightButton_, &QAbstractButton::clicked, this, [this] {
      if (delegate) delegate->barRotatePressed(-90.0);
    });
    connect(resizePinnedButton_, &QAbstractButton::clicked, this, [this] {
      if (delegate) delegate->barResizePressed();
    });
  }
  layoutViews();
}

ButtonWithImageInsets* ImageEditorBarView::makeButton(const QString& imageName, const QColor& tint, QWidget* parent) {
  auto* button = new ButtonWithImageInsets(0, 0, parent);
  const QIcon image = AssetCatalogue::image(imageName);
  // A missing asset leaves a null icon, which is handed on untinted; the button still works.
  button->setImage(image.isNull() ? image : tinted(image, tint));
  QColor clear(0, 0, 0);
  clear.setAlphaF(0.01f);
  button->setBackgroundColor(clear);
  button->setFixedSize(buttonSide, buttonSide);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// Runs after a resize and after a change of the middle content. The group and the replacing view
// are centred on the same spot, so one has to be hidden while the other shows.
void ImageEditorBarView::layoutViews() {
  // Inside the pill's round ends.
  closeButton_->setGeometry(5, (height() - buttonSide) / 2, buttonSide, buttonSide);
  dragDropImageView_->setGeometry(width() - 5 - buttonSide, (height() - buttonSide) / 2, buttonSide, buttonSide);
  const auto centre = [this](QWidget* view) {
    view->adjustSize();
    view->move((width() - view->width()) / 2, (height() - view->height()) / 2);
  };
  if (centeredControlsView_) centre(centeredControlsView_);
  if (anotherContentView_) centre(anotherContentView_);
}

void ImageEditorBarView::paintEvent(QPaintEvent*) {
  // A dark pill, so the buttons read on any background.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor grey(0x2c, 0x2c, 0x2e);
  grey.setAlphaF(0.85f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(grey);
  // A radius of half the height makes both ends semicircles at whatever height the bar has.
  painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

void ImageEditorBarView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutViews();
}

// The bar becomes the view's parent and would delete it with itself, until removeAnotherContent
// lets it go. Only the latest view is remembered, so take the previous one out first.
void ImageEditorBarView::showAnotherContent(QWidget* view) {
  if (centeredControlsView_) centeredControlsView_->hide();
  view->setParent(this);
  anotherContentView_ = view;
  // Needed even for a view that was visible before: setParent hides a widget.
  view->show();
  layoutViews();
}

void ImageEditorBarView::removeAnotherContent() {
  if (centeredControlsView_) centeredControlsView_->show();
  // Detaching hides the view and gives its ownership back to the caller. The QPointer is already
  // null if the view was destroyed in the meantime.
  if (anotherContentView_) anotherContentView_->setParent(nullptr);
  anotherContentView_.clear();
}

void ImageEditorBarView::mousePressEvent(QMouseEvent* event) {
  // The handle's area: the image and a little around it.
  const QRect handle = dragDropImageView_->geometry().adjusted(-5, -5, 5, 5);
  if (event->button() == Qt::LeftButton && handle.contains(event->position().toPoint()) && delegate) {
    // Accepted before the call, and no member is touched after it: the delegate may run a whole
    // drag before it returns.
    event->accept();
    delegate->barBeginDrag(this);
    return;
  }
  QWidget::mousePressEvent(event);
}

// Neither showing nor clicking the bar should take activation from the editor, since the bar is
// meant to go when its editor stops being key.
ImageEditorBarWindow::ImageEditorBarWindow(QWidget* editorWindow)
    : QWidget(editorWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QStringLiteral("Kelvo bar"));
}

void ImageEditorBarWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A mask is a fixed shape, so it has to be made again for each new size.
  setMask(roundedRegion(rect(), height() / 2.0));
}

// An editor at (100, 200), 120 wide, gets a bar 170 wide at x = 100 + 60 - 85 = 75 and y = 200 - 5
// - 30 = 165, so it sticks out 25 on both sides.
QRect ImageEditorBarWindowManager::barFrame(const QRect& editorFrame) {
  const int width = std::max(editorFrame.width(), minimumBarWidth);
  const int x = editorFrame.x() + editorFrame.width() / 2 - width / 2;
  return QRect(x, editorFrame.y() - 5 - barHeight, width, barHeight);
}

// Makes a new window on each call without looking for an earlier one, so pair it with hideBar. The
// editor window is the bar's parent, and the bar owns the returned view.
ImageEditorBarView* ImageEditorBarWindowManager::showBar(QWidget* editorWindow, ImageEditorBarDelegate* delegate,
                                                         std::shared_ptr<SettingsService> settings) {
  auto* bar = new ImageEditorBarWindow(editorWindow);
  bar->setAttribute(Qt::WA_DeleteOnClose);
  bar->setGeometry(barFrame(editorWindow->geometry()));
  auto* view = new ImageEditorBarView(std::move(settings), bar);
  view->delegate = delegate;
  auto* layout = new QVBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  if (auto* editor = qobject_cast<ImageEditorWindow*>(editorWindow)) editor->childWindows().append(bar);
  bar->show();
  currentBarView_ = view;
  return view;
}

// Acts on the editor's whole childWindows() list, not just on currentBarView_. Hiding takes effect
// at once, while deleteLater waits for the event loop, so a click handler of the bar itself may
// lead here.
void ImageEditorBarWindowManager::hideBar(QWidget* editorWindow) {
  auto* editor = qobject_cast<ImageEditorWindow*>(editorWindow);
  if (editor == nullptr) return;
  for (const QPointer<QWidget>& child : editor->childWindows()) {
    // Null when the window was already destroyed, for example by closing, which deletes it.
    if (!child) continue;
    child->hide();
    child->deleteLater();
  }
  editor->childWindows().clear();
}

// Reads the editor's present geometry, so call it after the editor has moved or resized. Each
// listed child window gets the same frame.
void ImageEditorBarWindowManager::updateBarFrame(QWidget* editorWindow) {
  auto* editor = qobject_cast<ImageEditorWindow*>(editorWindow);
  if (editor == nullptr) return;
  for (const QPointer<QWidget>& child : editor->childWindows()) {
    if (child) child->setGeometry(barFrame(editor->geometry()));
  }
}

}  // namespace kelvo
