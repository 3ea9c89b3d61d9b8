#pragma once

#include "menubar/menu_bar_item_button.h"
#include "menubar/menu_bar_item_view_model.h"

#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace kelvo {

class DurationView;
class ImageAspectFillView;
class ThumbnailCreatorRequest;
class ThumbnailsService;
class ViewCountView;

// One capture of the popover's list: its thumbnail, the upload-state button
// (bottom left) and the share button (bottom right) on it, the description
// and view-count badges (top right), the date and upload-progress lines
// under it, and a checkmark while selected. The list configures and updates
// it; the cell reports clicks through its callbacks only. Cells are reused:
// prepareForReuse() returns one to the look of a new cell. Main thread.
class MenuBarItemCell final : public QWidget, public MenuBarItemButtonDelegate {
  Q_OBJECT

 public:
  static inline const QString identifier = QStringLiteral("MenuBarItemCell");
  // The strip under the thumbnail for the two text lines.
  static constexpr int labelsHeight = 28;

  explicit MenuBarItemCell(QWidget* parent = nullptr);
  ~MenuBarItemCell() override;

  // Resizes the cell and lays its parts out for the new size.
  void setCellSize(const QSize& size);

  // The cell drawn at `ratio` device pixels per point, kept until its
  // content or size changes.
  const QPixmap& snapshot(qreal ratio);

  // --- upload state
  MenuBarItemActionState actionState() const { return actionState_; }
  // Applied to the upload button only when it differs from the current one.
  void setActionState(MenuBarItemActionState state);
  void applyActionState(MenuBarItemActionState state);
  void menuBarItemButtonMouseEntered(MenuBarItemButton* button) override;
  void menuBarItemButtonMouseExited(MenuBarItemButton* button) override;

  // --- content
  void setThumbnailService(std::weak_ptr<ThumbnailsService> service) { thumbnailService_ = std::move(service); }
  bool hasThumbnailService() const { return !thumbnailService_.expired(); }
  // Asks for the thumbnail of `fileURL`; the image is shown only while the
  // cell still shows that file.
  void loadThumbnail(const QUrl& fileURL, QSizeF size, double scale);
  // The same, asked once the events being handled now are done: a cell
  // filled while the list paints starts no image decoding beside that paint.
  // A reset or another file before then drops it.
  void loadThumbnailLater(const QUrl& fileURL, QSizeF size, double scale);
  void setProgressText(const std::optional<QString>& text);
  void setItemDescriptionText(const std::optional<QString>& text);
  void setSelectedAppearance(bool selected);
  void prepareForReuse();

  // The file the thumbnail is for; empty after a reset.
  const QUrl& thumbnailFileURL() const { return thumbnailFileURL_; }
  // The file whose view count is being fetched for this cell.
  std::optional<QUrl> viewCountFileURL;

  // --- input; the list routes its pointer here, in cell coordinates
  void pointerMoved(const QPoint& position);
  void pointerLeft();
  void clickAt(const QPoint& position);

  std::function<void(MenuBarItemActionState)> actionButtonPressed;
  std::function<void(QAbstractButton* button)> shareButtonPressed;
  std::function<void(MenuBarItemCell* cell)> singleClickPerformed;

  // --- parts
  ImageAspectFillView* cellImageView() const { return cellImageView_; }
  MenuBarItemButton* actionButton() const { return actionButton_; }
  QAbstractButton* shareButton() const { return shareButton_; }
  QLabel* dateTextField() const { return dateTextField_; }
  QLabel* progressTextField() const { return progressTextField_; }
  DurationView* durationView() const { return durationView_; }
  ViewCountView* viewCountView() const { return viewCountView_; }
  QWidget* overlayView() const { return overlayView_; }
  const std::shared_ptr<ThumbnailCreatorRequest>& thumbnailRequest() const { return thumbnailRequest_; }

 signals:
  // Something it shows changed; a list that draws the cell draws it again.
  void contentChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void layoutParts();
  void showThumbnail(const QImage& image);

  ImageAspectFillView* cellImageView_;
  QWidget* bottomShadow_ = nullptr;
  MenuBarItemButton* actionButton_;
  QAbstractButton* shareButton_;
  QLabel* dateTextField_;
  QLabel* progressTextField_;
  DurationView* durationView_;
  ViewCountView* viewCountView_;
  QPointer<QWidget> overlayView_;
  std::weak_ptr<ThumbnailsService> thumbnailService_;
  std::shared_ptr<ThumbnailCreatorRequest> thumbnailRequest_;
  QUrl thumbnailFileURL_;
  // Counts the thumbnails asked for and the resets: a later request runs
  // only if nothing came after it.
  quint64 thumbnailGeneration_ = 0;
  MenuBarItemActionState actionState_ = MenuBarItemActionState::notUploaded;
  bool pointerOnActionButton_ = false;
  QPixmap snapshot_;
  bool snapshotValid_ = false;
};

}  // namespace kelvo
