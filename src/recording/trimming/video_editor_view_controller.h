#pragma once

#include "platform/media/multimedia_backend.h"
#include "recording/trimming/video_editor_view_model.h"

#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace kelvo {

class VideoRangeBar;

// The trimming editor's content: the movie in a player, a range bar with a
// start and an end handle, play, Cancel and OK, and a progress box over the
// player while the trimmed copy is written.
class VideoEditorViewController final : public QWidget, public VideoEditorView {
  Q_OBJECT

 public:
  // `knownDuration`: the movie's length in seconds as read from the file,
  // used when the player cannot read it itself.
  VideoEditorViewController(std::unique_ptr<VideoEditorViewModel> viewModel, QSize size,
                            std::optional<double> knownDuration = std::nullopt, QWidget* parent = nullptr);
  ~VideoEditorViewController() override;

  VideoEditorViewModel& viewModel() const { return *viewModel_; }

  bool canBeginTrimming() const override;
  void beginTrimming() override;
  void showExportProgress(double fraction) override;
  void hideExportingView() override;
  void showErrorMessage(const QString& message) override;

  // The handles' range, in seconds.
  VideoTimeRange selectedRange() const;

  // Parts (tests).
  VideoRangeBar* rangeBar() const { return rangeBar_; }
  QPushButton* okButton() const { return okButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QToolButton* playButton() const { return playButton_; }
  QWidget* exportingBackgroundView() const { return exportingBackgroundView_; }
  QLabel* percentsLabel() const { return percentsLabel_; }
  MultimediaMoviePlayer* player() const { return player_.get(); }

  QSize sizeHint() const override { return size_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void okPressed();
  void togglePlayback();
  void positionChanged(qint64 position);
  void placeExportingView();
  qint64 movieDuration() const;

  std::unique_ptr<VideoEditorViewModel> viewModel_;
  QSize size_;
  std::optional<double> knownDuration_;
  std::unique_ptr<MultimediaMoviePlayer> player_;
  QWidget* videoWidget_ = nullptr;
  VideoRangeBar* rangeBar_ = nullptr;
  QToolButton* playButton_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QWidget* exportingBackgroundView_ = nullptr;
  QLabel* exportingLabel_ = nullptr;
  QLabel* percentsLabel_ = nullptr;
  bool appeared_ = false;
  bool trimmingBegun_ = false;
};

}  // namespace kelvo
