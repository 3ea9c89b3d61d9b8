/*
 * Draws and drives one list cell, whose parts are child widgets placed by hand in layoutParts().
 * Content changes emit contentChanged(), which marks the picture cached by snapshot() as stale.
 * The upload state goes through applyActionState(), which turns a row of lookOf() into the
 * button's image, visibility, enabled state and spin. Thumbnails arrive asynchronously, and
 * thumbnailFileURL_ and thumbnailGeneration_ decide which requests may still act. Pointer input
 * comes as widget events or through pointerMoved(), pointerLeft() and clickAt(), and leaves
 * through the callbacks. overlayView_ doubles as the selected flag.
 */
#include "menubar/menu_bar_item_cell.h"

#include "controls/asset_catalogue.h"
#include "controls/image_aspect_fill_view.h"
#include "core/thumbnails_service.h"
#include "menubar/duration_view.h"
#include "menubar/view_count_view.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <cmath>

namespace kelvo {

namespace {

constexpr int buttonSide = 27;
constexpr int checkmarkSide = 25;
constexpr qreal thumbnailCornerRadius = 12;

// The shadow that a black band just under the thumbnail casts up into it
// (offset 5 upwards, blur radius 23, fully opaque), so the buttons on its
// bottom edge stand out on light pictures. Drawn over the picture, inside
// the thumbnail's rounded corners.
class ThumbnailBottomShadow final : public QWidget {
 public:
  static constexpr qreal offset = 5;
  static constexpr qreal radius = 23;

  explicit ThumbnailBottomShadow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("thumbnailBottomShadow"));
    // The shadow covers the whole picture, so without this it would take the mouse events meant
    // for what lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const qreal h = height();
    if (h <= 0) return;
    // A blurred edge: the share of a Gaussian (sigma = radius / 2) that lies
    // below the band's shifted top edge.
    const qreal edge = h - offset;
    const qreal sigma = radius / 2;
    QLinearGradient gradient(0, 0, 0, h);
    constexpr int stops = 16;
    // Seventeen stops approximate the curve. With a height of 156 the edge is at 151 and sigma is
    // 11.5, so alpha is 0.5 at y = 151 and about 0.67 at the bottom, which gives 170 of 255.
    for (int i = 0; i <= stops; ++i) {
      const qreal y = h * i / stops;
      const qreal alpha = 0.5 * std::erfc((edge - y) / (sigma * std::sqrt(2.0)));
      gradient.setColorAt(qreal(i) / stops, QColor(0, 0, 0, qRound(255 * alpha)));
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(rect()), thumbnailCornerRadius, thumbnailCornerRadius);
    painter.fillPath(corners, gradient);
  }
};

QLabel* makeLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont font = label->font();
  font.setPixelSize(11);
  label->setFont(font);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setAlignment(Qt::AlignCenter);
  // The default automatic format would show a string that looks like markup as rich text.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Rows are filled by position in lookOf(). The four bools are adjacent, so two swapped values
// would still compile.
struct StateLook {
  QString image;
  bool hidden;
  // False: disabled whatever the selection; true: enabled unless selected.
  bool enabledUnlessSelected;
  bool clearsProgress;
  bool spins;
};

// cancel and uploadAgain keep the progress text because they stand in for uploading and error only
// while the pointer is on the button. The return after the switch catches a value outside the enum
// and hides the button.
StateLook lookOf(MenuBarItemActionState state) {
  switch (state) {
    case MenuBarItemActionState::uploading:
      return {QStringLiteral("state_uploading_icon"), false, true, false, true};
    case MenuBarItemActionState::cancel:
      return {QStringLiteral("state_cancel_upload_icon"), false, true, false, false};
    case MenuBarItemActionState::error:
      return {QStringLiteral("state_error_uploading_icon"), false, true, false, false};
    case MenuBarItemActionState::uploadAgain:
      return {QStringLiteral("state_upload_again_icon"), false, true, false, false};
    case MenuBarItemActionState::uploaded:
      return {QString(), true, false, true, false};
    case MenuBarItemActionState::notUploaded:
      return {QStringLiteral("state_upload_again_icon"), false, true, true, false};
    case MenuBarItemActionState::unknown:
      return {QString(), true, true, true, false};
    case MenuBarItemActionState::cannotUpload:
      return {QString(), true, true, false, false};
  }
  return {QString(), true, true, false, false};
}

}  // namespace

MenuBarItemCell::MenuBarItemCell(QWidget* parent)
    : QWidget(parent),
      cellImageView_(new ImageAspectFillView(this)),
      actionButton_(new MenuBarItemButton(this)),
      shareButton_(new QToolButton(this)),
      dateTextField_(makeLabel(this)),
      progressTextField_(makeLabel(this)),
      durationView_(new DurationView(this)),
      viewCountView_(new ViewCountView(this)) {
  setObjectName(identifier);
  // A new cell shows the look of a capture never uploaded.
  actionButton_->setObjectName(QStringLiteral("actionButton"));
  // Set directly, since actionState_ already starts as notUploaded and setActionState() would
  // return without applying anything.
  actionButton_->setImageName(QStringLiteral("state_upload_again_icon"));
  actionButton_->setDelegate(this);
  cellImageView_->setCornerRadius(thumbnailCornerRadius);
  // A child of the picture, so it paints over the image yet under the buttons, labels and badges,
  // which are later siblings of cellImageView_.
  bottomShadow_ = new ThumbnailBottomShadow(cellImageView_);
  // Connected before outside slots can be. Qt runs slots in connection order, so a listener that
  // calls snapshot() on this signal finds the flag already cleared.
  connect(this, &MenuBarItemCell::contentChanged, this, [this] { snapshotValid_ = false; });
  connect(actionButton_, &MenuBarItemButton::appearanceChanged, this, &MenuBarItemCell::contentChanged);
  connect(actionButton_, &QAbstractButton::clicked, this, [this] {
    if (actionButtonPressed) actionButtonPressed(actionState_);
  });

  // The member is typed QAbstractButton, but the initialiser list made a QToolButton, so the
  // static cast holds.
  auto* share = static_cast<QToolButton*>(shareButton_);
  share->setObjectName(QStringLiteral("shareButton"));
  share->setAutoRaise(true);
  share->setFocusPolicy(Qt::NoFocus);
  share->setIcon(AssetCatalogue::image(QStringLiteral("menu_bar_item_share")));
  share->setIconSize(QSize(buttonSide, buttonSide));
  // Its own shadow keeps the white image visible on a white picture.
  auto* shareShadow = new QGraphicsDropShadowEffect(share);
  shareShadow->setColor(QColor(0, 0, 0, 128));
  shareShadow->setOffset(0, 2);
  shareShadow->setBlurRadius(2);
  share->setGraphicsEffect(shareShadow);
  connect(share, &QToolButton::clicked, this, [this] {
    if (shareButtonPressed) shareButtonPressed(shareButton_);
  });

  // Hidden before setCellSize(), as layoutParts() gives the date the whole strip only while the
  // progress line is hidden.
  progressTextField_->hide();
  durationView_->hide();
  viewCountView_->hide();
  setCellSize(QSize(161, 184));
}

// The rounding in the size test matters for fractional ratios: at 1.25 a width of 161 becomes 201
// pixels, which reads back as 160.8 and rounds to 161 again. The reference is to the member, so a
// later call may change what it shows.
const QPixmap& MenuBarItemCell::snapshot(qreal ratio) {
  if (!snapshotValid_ || snapshot_.devicePixelRatio() != ratio || snapshot_.deviceIndependentSize().toSize() != size()) {
    snapshot_ = QPixmap(size() * ratio);
    snapshot_.setDevicePixelRatio(ratio);
    snapshot_.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the pixmap transparent wherever no part paints.
    render(&snapshot_, QPoint(), QRegion(), QWidget::DrawChildren);
    snapshotValid_ = true;
  }
  return snapshot_;
}

void MenuBarItemCell::setCellSize(const QSize& size) {
  // Laid out at once: a cell drawn into the list is never shown itself, and
  // a hidden widget gets its resize event only when shown.
  resize(size);
  layoutParts();
}

MenuBarItemCell::~MenuBarItemCell() {
  if (auto service = thumbnailService_.lock(); service && thumbnailRequest_) service->cancelRequest(thumbnailRequest_);
}

void MenuBarItemCell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutParts();
}

void MenuBarItemCell::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A palette or theme change can alter the parts' look without a setter running, so the cached
  // picture is dropped here.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange) emit contentChanged();
}

// In a cell of 161 by 184 the thumbnail is 156 high and the buttons start at y = 134, at x = 3 and
// x = 134; a checkmark lands at (68, 135). Under a height of 28 the thumbnail gets height 0, not a
// negative one.
void MenuBarItemCell::layoutParts() {
  const int w = width();
  const int thumbnailHeight = std::max(0, height() - labelsHeight);
  cellImageView_->setGeometry(0, 0, w, thumbnailHeight);
  bottomShadow_->setGeometry(cellImageView_->rect());
  // The buttons sit on the thumbnail's bottom edge, reaching 5 below it.
  const int buttonTop = thumbnailHeight + 5 - buttonSide;
  actionButton_->setGeometry(3, buttonTop, buttonSide, buttonSide);
  shareButton_->setGeometry(w - buttonSide, buttonTop, buttonSide, buttonSide);
  if (overlayView_) {
    overlayView_->setGeometry(w / 2 - checkmarkSide / 2, buttonTop + (buttonSide - checkmarkSide) / 2, checkmarkSide,
                              checkmarkSide);
  }
  // isVisible() would be false for the parts of a cell that is never shown, so the hidden flag is
  // asked instead. Two lines get 14 pixels each, a lone date all 28.
  const bool twoLines = !progressTextField_->isHidden();
  const int lineHeight = twoLines ? labelsHeight / 2 : labelsHeight;
  dateTextField_->setGeometry(0, thumbnailHeight, w, lineHeight);
  progressTextField_->setGeometry(0, thumbnailHeight + lineHeight, w, lineHeight);
  durationView_->setGeometry(w - 2 - 50, 2, 50, 20);
  // Placed beside the duration badge's fixed slot even while that badge is hidden, so the count
  // does not jump when a duration arrives.
  const int countWidth = viewCountView_->sizeHint().width();
  viewCountView_->setGeometry(durationView_->x() - 4 - countWidth, 2, countWidth, 20);
}

// Repeating the current state does nothing, so a running spin is not restarted from 0.
void MenuBarItemCell::setActionState(MenuBarItemActionState state) {
  if (state == actionState_) return;
  actionState_ = state;
  applyActionState(state);
}

// Does not write actionState_; the callers here set it first. Whether the button is enabled
// depends on overlayView_ at this moment.
void MenuBarItemCell::applyActionState(MenuBarItemActionState state) {
  const StateLook look = lookOf(state);
  actionButton_->setImageName(look.image);
  actionButton_->setHidden(look.hidden);
  actionButton_->setEnabled(look.enabledUnlessSelected && !overlayView_);
  if (look.clearsProgress) setProgressText(std::nullopt);
  if (look.spins) {
    actionButton_->startRotationAnimation();
  } else {
    actionButton_->removeRotationAnimation();
  }
  emit contentChanged();
}

// Swaps uploading for cancel and error for uploadAgain, and stores the result in actionState_ so
// that a press reports the swapped state.
void MenuBarItemCell::menuBarItemButtonMouseEntered(MenuBarItemButton*) {
  if (overlayView_) return;
  if (actionState_ == MenuBarItemActionState::uploading) {
    actionState_ = MenuBarItemActionState::cancel;
    applyActionState(actionState_);
  } else if (actionState_ == MenuBarItemActionState::error) {
    actionState_ = MenuBarItemActionState::uploadAgain;
    applyActionState(actionState_);
  }
}

// Undoes only the two hover states; if another state was set meanwhile, it stays. Going back to
// uploading starts the spin from 0.
void MenuBarItemCell::menuBarItemButtonMouseExited(MenuBarItemButton*) {
  if (overlayView_) return;
  if (actionState_ == MenuBarItemActionState::cancel) {
    actionState_ = MenuBarItemActionState::uploading;
    applyActionState(actionState_);
  } else if (actionState_ == MenuBarItemActionState::uploadAgain) {
    actionState_ = MenuBarItemActionState::error;
    applyActionState(actionState_);
  }
}

// The URL is replaced ahead of the queued call, so an answer for the previous file is refused at
// once. If a new cell is asked for A and then B before the event loop runs, generations 1 and 2
// are queued: the call for A compares 1 with 2 and does nothing, the call for B loads. Qt drops
// the queued call if the cell is destroyed first.
void MenuBarItemCell::loadThumbnailLater(const QUrl& fileURL, QSizeF size, double scale) {
  if (thumbnailRequest_) {
    if (auto service = thumbnailService_.lock()) service->cancelRequest(thumbnailRequest_);
    thumbnailRequest_.reset();
  }
  thumbnailFileURL_ = fileURL;
  const quint64 generation = ++thumbnailGeneration_;
  QMetaObject::invokeMethod(
      this,
      [this, fileURL, size, scale, generation] {
        if (generation == thumbnailGeneration_) loadThumbnail(fileURL, size, scale);
      },
      Qt::QueuedConnection);
}

void MenuBarItemCell::loadThumbnail(const QUrl& fileURL, QSizeF size, double scale) {
  // Counting up here also voids a loadThumbnailLater() still queued, so an older request cannot
  // replace this one.
  ++thumbnailGeneration_;
  const std::shared_ptr<ThumbnailsService> service = thumbnailService_.lock();
  if (!service) {
    thumbnailRequest_.reset();
    return;
  }
  if (thumbnailRequest_) service->cancelRequest(thumbnailRequest_);
  thumbnailFileURL_ = fileURL;
  // A QPointer, since the answer may come after the cell is deleted.
  QPointer<MenuBarItemCell> self(this);
  thumbnailRequest_ = service->requestThumbnail(fileURL, size, scale, [self, fileURL](ThumbnailImageResult result) {
    // A late answer for a file the cell no longer shows is dropped.
    if (!self || self->thumbnailFileURL_ != fileURL) return;
    if (!result.ok() || result.image.isNull()) return;
    self->showThumbnail(result.image);
  });
}

void MenuBarItemCell::showThumbnail(const QImage& image) {
  thumbnailRequest_.reset();
  cellImageView_->setImage(image);
  emit contentChanged();
}

// No value hides the line, while an empty string keeps it shown with its half of the strip.
void MenuBarItemCell::setProgressText(const std::optional<QString>& text) {
  if (!text) {
    progressTextField_->setText(QString());
    progressTextField_->hide();
  } else {
    progressTextField_->show();
    progressTextField_->setText(*text);
  }
  layoutParts();
  emit contentChanged();
}

void MenuBarItemCell::setItemDescriptionText(const std::optional<QString>& text) {
  durationView_->setHidden(!text.has_value());
  durationView_->durationTextField()->setText(text.value_or(QString()));
  emit contentChanged();
}

// Deletes an old checkmark first, so selecting twice leaves one. It is deleted immediately because
// other methods read overlayView_ as the selected flag, and a label waiting for deleteLater()
// would still be drawn by snapshot().
void MenuBarItemCell::setSelectedAppearance(bool selected) {
  if (overlayView_) {
    delete overlayView_.data();
    overlayView_ = nullptr;
  }
  if (selected) {
    auto* checkmark = new QLabel(this);
    checkmark->setObjectName(QStringLiteral("selectedCheckmark"));
    checkmark->setPixmap(
        AssetCatalogue::requiredImage(QStringLiteral("selected_checkmark")).pixmap(checkmarkSide, checkmarkSide));
    checkmark->raise();
    checkmark->show();
    overlayView_ = checkmark;
    // Must follow the assignment, as layoutParts() places the checkmark through overlayView_.
    layoutParts();
  }
  emit contentChanged();
}

// Pending thumbnail work is stopped in three ways: the running request is cancelled, the cleared
// URL refuses a late answer, and the raised generation voids a queued load.
void MenuBarItemCell::prepareForReuse() {
  cellImageView_->setImage(std::nullopt);
  actionButton_->removeRotationAnimation();
  if (overlayView_) {
    delete overlayView_.data();
    overlayView_ = nullptr;
  }
  setActionState(MenuBarItemActionState::notUploaded);
  progressTextField_->setText(QString());
  progressTextField_->hide();
  durationView_->hide();
  viewCountView_->hide();
  viewCountFileURL.reset();
  if (auto service = thumbnailService_.lock(); service && thumbnailRequest_) service->cancelRequest(thumbnailRequest_);
  thumbnailRequest_.reset();
  thumbnailFileURL_.clear();
  ++thumbnailGeneration_;
  // The button is not told of an exit: the state is already notUploaded, so no hover state is left
  // to swap back.
  if (pointerOnActionButton_) pointerOnActionButton_ = false;
  layoutParts();
  emit contentChanged();
}

// Turns a stream of positions into single enter and exit calls. A hidden button counts as outside,
// so if it vanishes under the pointer the next move reports the exit.
void MenuBarItemCell::pointerMoved(const QPoint& position) {
  const bool inside = !actionButton_->isHidden() && actionButton_->geometry().contains(position);
  if (inside == pointerOnActionButton_) return;
  pointerOnActionButton_ = inside;
  if (inside) {
    actionButton_->pointerEntered();
  } else {
    actionButton_->pointerExited();
  }
}

void MenuBarItemCell::pointerLeft() {
  if (!pointerOnActionButton_) return;
  pointerOnActionButton_ = false;
  actionButton_->pointerExited();
}

void MenuBarItemCell::clickAt(const QPoint& position) {
  if (!actionButton_->isHidden() && actionButton_->geometry().contains(position)) {
    // A click on the button is never a click on the cell, also while the
    // button is disabled.
    if (actionButton_->isEnabled() && actionButtonPressed) actionButtonPressed(actionState_);
    return;
  }
  if (!shareButton_->isHidden() && shareButton_->geometry().contains(position)) {
    if (shareButtonPressed) shareButtonPressed(shareButton_);
    return;
  }
  // The cell's own click areas lie on the thumbnail: all of it above the
  // buttons, and the strip between them. Where a hidden upload button
  // would be, and under the thumbnail, a click is no click on the cell.
  const QRect thumbnail = cellImageView_->geometry();
  const int buttonsTop = shareButton_->geometry().top();
  // QRect corners are inclusive, hence the steps of one. At 161 by 184, upper spans y 0 to 133,
  // and between spans x 30 to 133 and y 134 to 155.
  const QRect upper(thumbnail.topLeft(), QPoint(thumbnail.right(), buttonsTop - 1));
  const QRect between(QPoint(actionButton_->geometry().right() + 1, buttonsTop),
                      QPoint(shareButton_->geometry().left() - 1, thumbnail.bottom()));
  if (!upper.contains(position) && !between.contains(position)) return;
  if (singleClickPerformed) singleClickPerformed(this);
}

}  // namespace kelvo
