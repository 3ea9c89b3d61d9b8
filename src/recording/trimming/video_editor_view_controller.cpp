/*
 * Lets the user choose a range of a movie and start its export. The constructor builds the
 * widgets, connects them to the player and the view model, and then sets the source. The first
 * show makes the view model poll canBeginTrimming and call beginTrimming once a length is
 * available. From then on the range bar holds the selection: playback is kept inside it, the label
 * shows its length, and OK sends it to the view model, which answers through the progress, hiding
 * and error methods.
 */
#include "recording/trimming/video_editor_view_controller.h"

#include "platform/logging/log.h"
#include "recording/trimming/video_range_bar.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kelvo {

namespace {

// Cuts to tenths: 83456 ms is 834 tenths, so 1 minute, 23 seconds and 4 tenths, shown as 1:23.4.
// Minutes do not wrap into hours, so a full hour reads 60:00.0.
QString timeText(qint64 milliseconds) {
  const qint64 tenths = milliseconds / 100;
  return QStringLiteral("%1:%2.%3")
      .arg(tenths / 600)
      .arg((tenths / 10) % 60, 2, 10, QLatin1Char('0'))
      .arg(tenths % 10);
}

// Without Qt Multimedia: no picture, and the movie's length as read from
// the file lets the user still trim.
class NoMoviePlayer final : public MultimediaMoviePlayer {
 public:
  explicit NoMoviePlayer(QWidget* parent) : view_(new QWidget(parent)) {}
  QWidget* videoView() const override { return view_; }
  void setSource(const QUrl&) override {}
  void play() override {}
  void pause() override {}
  void stop() override {}
  void setPosition(qint64) override {}
  qint64 position() const override { return 0; }
  qint64 duration() const override { return 0; }
  bool isSeekable() const override { return false; }
  State state() const override { return State::stopped; }
  // This status makes canBeginTrimming go by the length read from the file, and makes
  // beginTrimming leave the play button off.
  MediaStatus mediaStatus() const override { return MediaStatus::invalid; }
  void setPositionChanged(std::function<void(qint64)>) override {}
  void setStateChanged(std::function<void(State)>) override {}
  void setMediaStatusChanged(std::function<void(MediaStatus)>) override {}

 private:
  QWidget* view_;
};

std::unique_ptr<MultimediaMoviePlayer> makePlayer(QWidget* parent) {
  QString error;
  if (MultimediaBackend* backend = multimediaBackend(&error)) return backend->makeMoviePlayer(parent);
  Log::error(QStringLiteral("The trimming editor shows no picture: %1").arg(error));
  return std::make_unique<NoMoviePlayer>(parent);
}

}  // namespace

VideoEditorViewController::VideoEditorViewController(std::unique_ptr<VideoEditorViewModel> viewModel, QSize size,
                                                     std::optional<double> knownDuration, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), size_(size), knownDuration_(knownDuration) {
  setObjectName(QStringLiteral("videoEditorView"));
  // The widget is still hidden, so Qt holds the resize event back until it is shown. That matters
  // because resizeEvent uses the exporting box, which is created further down.
  resize(size_);

  player_ = makePlayer(this);
  videoWidget_ = player_->videoView();
  videoWidget_->setObjectName(QStringLiteral("videoEditorPlayer"));
  videoWidget_->setAttribute(Qt::WA_OpaquePaintEvent);
  QPalette dark = videoWidget_->palette();
  dark.setColor(QPalette::Window, Qt::black);
  videoWidget_->setPalette(dark);
  videoWidget_->setAutoFillBackground(true);


  playButton_ = new QToolButton(this);
  playButton_->setObjectName(QStringLiteral("videoEditorPlay"));
  playButton_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  // Play and OK stay off until beginTrimming has given the range bar a length.
  playButton_->setEnabled(false);
  rangeBar_ = new VideoRangeBar(this);
  timeLabel_ = new QLabel(this);
  timeLabel_->setObjectName(QStringLiteral("videoEditorRangeLength"));
  timeLabel_->setMinimumWidth(timeLabel_->fontMetrics().horizontalAdvance(QStringLiteral("00:00.0")) + 4);
  cancelButton_ = new QPushButton(qtTrId("video_editor_vc_cancel_btnTitle"), this);
  cancelButton_->setObjectName(QStringLiteral("videoEditorCancel"));
  okButton_ = new QPushButton(qtTrId("video_editor_vc_ok_btnTitle"), this);
  okButton_->setObjectName(QStringLiteral("videoEditorOK"));
  okButton_->setDefault(true);
  okButton_->setEnabled(false);

  auto* controls = new QHBoxLayout;
  controls->setContentsMargins(8, 6, 8, 8);
  controls->setSpacing(8);
  controls->addWidget(playButton_);
  controls->addWidget(rangeBar_, 1);
  controls->addWidget(timeLabel_);
  controls->addWidget(cancelButton_);
  controls->addWidget(okButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(videoWidget_, 1);
  layout->addLayout(controls);

  // The progress box over the player while the trimmed copy is written.
  exportingBackgroundView_ = new QWidget(this);
  // The box is a child outside the layout, so it can overlap the player; placeExportingView gives
  // it its place.
  exportingBackgroundView_->setObjectName(QStringLiteral("videoEditorExporting"));
  exportingBackgroundView_->setAttribute(Qt::WA_StyledBackground);
  exportingBackgroundView_->setStyleSheet(
      QStringLiteral("#videoEditorExporting { background-color: rgba(0, 0, 0, 204); border-radius: 11px; }"
                     " QLabel { color: white; }"));
  exportingLabel_ = new QLabel(qtTrId("video_editor_vc_trimming") + QLatin1Char(':'), exportingBackgroundView_);
  // This text is not seen as it stands, since showExportProgress replaces it before showing the
  // box.
  percentsLabel_ = new QLabel(QStringLiteral("99%"), exportingBackgroundView_);
  percentsLabel_->setObjectName(QStringLiteral("videoEditorPercents"));
  auto* box = new QHBoxLayout(exportingBackgroundView_);
  box->setContentsMargins(7, 7, 7, 7);
  box->setSpacing(2);
  box->addWidget(exportingLabel_);
  box->addWidget(percentsLabel_);
  exportingBackgroundView_->hide();

  connect(okButton_, &QPushButton::clicked, this, &VideoEditorViewController::okPressed);
  connect(cancelButton_, &QPushButton::clicked, this, [this] { viewModel_->cancel(); });
  connect(playButton_, &QToolButton::clicked, this, &VideoEditorViewController::togglePlayback);
  // Escape does what Cancel does: it stops a running export and reports the cancel. Closing the
  // window is left to whoever receives the outcome.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] { viewModel_->cancel(); });
  player_->setPositionChanged([this](qint64 position) { positionChanged(position); });
  player_->setStateChanged([this](MultimediaMoviePlayer::State state) {
    playButton_->setIcon(style()->standardIcon(state == MultimediaMoviePlayer::State::playing ? QStyle::SP_MediaPause
                                                                                             : QStyle::SP_MediaPlay));
  });
  // The label shows the length of the selection, not the playback position.
  connect(rangeBar_, &VideoRangeBar::rangeChanged, this, [this](qint64 lower, qint64 upper) {
    timeLabel_->setText(timeText(upper - lower));
  });
  connect(rangeBar_, &VideoRangeBar::handleReleased, this, [this](qint64 value) {
    // The player jumps to the released handle's value so the picture can follow the edge being
    // set; a player that cannot seek stays where it is.
    if (player_->isSeekable()) player_->setPosition(value);
  });

  // Paused at the start once loaded: the first picture shows.
  player_->setMediaStatusChanged([this](MultimediaMoviePlayer::MediaStatus status) {
    // The stopped test limits this to a player not yet started, so a later loaded report does not
    // interrupt playback.
    if (status == MultimediaMoviePlayer::MediaStatus::loaded && player_->state() == MultimediaMoviePlayer::State::stopped) {
      player_->pause();
    }
  });
  // The source comes after the callbacks, so a status reported as soon as loading starts is not
  // missed.
  player_->setSource(QUrl::fromLocalFile(viewModel_->videoFileURL().toLocalFile()));
  viewModel_->setView(this);
}

VideoEditorViewController::~VideoEditorViewController() {
  // The view model loses its pointer before the widgets go, so its timer and progress reports
  // still in the queue find no view to call.
  viewModel_->setView(nullptr);
  player_->stop();
}

qint64 VideoEditorViewController::movieDuration() const {
  // The file's own length first: the player's first report on a fragmented
  // movie (a recording) can leave out its last fragment.
  if (knownDuration_ && *knownDuration_ > 0) return qint64(std::llround(*knownDuration_ * 1000.0));
  if (player_->duration() > 0) return player_->duration();
  return 0;
}

bool VideoEditorViewController::canBeginTrimming() const {
  switch (player_->mediaStatus()) {
    case MultimediaMoviePlayer::MediaStatus::loaded:
    case MultimediaMoviePlayer::MediaStatus::buffering:
    case MultimediaMoviePlayer::MediaStatus::buffered:
    case MultimediaMoviePlayer::MediaStatus::endOfMedia:
      // The player's own length is required even when the file's is known, so trimming waits until
      // the player has read the movie.
      return player_->duration() > 0;
    case MultimediaMoviePlayer::MediaStatus::invalid:
      // No picture, but the file's own length still lets the user trim.
      return movieDuration() > 0;
    default:
      // Other statuses leave the view model's timer running, and it asks again at the next tick.
      return false;
  }
}

void VideoEditorViewController::beginTrimming() {
  // A call that comes too early changes no control and goes back to waiting.
  if (!canBeginTrimming()) {
    viewModel_->scheduleBeginTrimming();
    return;
  }
  trimmingBegun_ = true;
  // The bar gets its length before it and OK are enabled, because OK sends whatever range the bar
  // holds.
  rangeBar_->setDuration(movieDuration());
  rangeBar_->setEnabled(true);
  playButton_->setEnabled(player_->mediaStatus() != MultimediaMoviePlayer::MediaStatus::invalid);
  okButton_->setEnabled(true);
  okButton_->setFocus();
}

VideoTimeRange VideoEditorViewController::selectedRange() const {
  // The second value is a length, not an end: handles at 1500 and 4000 ms give a start of 1.5 s
  // and a length of 2.5 s.
  return {double(rangeBar_->lowerValue()) / 1000.0,
          double(rangeBar_->upperValue() - rangeBar_->lowerValue()) / 1000.0};
}

void VideoEditorViewController::okPressed() {
  const QString movie = viewModel_->videoFileURL().toLocalFile();
  if (!trimmingBegun_ || viewModel_->isExporting()) {
    Log::info(QStringLiteral("The trimming editor of %1 ignores OK: %2")
                  .arg(movie, trimmingBegun_ ? QStringLiteral("its copy is being written")
                                             : QStringLiteral("the movie is not ready yet")));
    return;
  }
  // Must be set before trim is called, which otherwise reports the movie as saved without trimming
  // and exports nothing.
  viewModel_->videoHasBeenTrimmed = true;
  // The movie can disappear while the editor is open. The user then gets a message, and OK and the
  // bar stay enabled.
  if (!QFileInfo(movie).isFile()) {
    Log::error(QStringLiteral("The trimming editor's movie %1 is gone").arg(movie));
    showErrorMessage(qtTrId("video_editor_vc_assetIsAbsent"));
    return;
  }
  const VideoTimeRange range = selectedRange();
  Log::notice(QStringLiteral("The trimming editor keeps %1 s to %2 s of %3")
                  .arg(range.start, 0, 'f', 3)
                  .arg(range.end(), 0, 'f', 3)
                  .arg(movie));
  player_->pause();
  // The range is locked while the copy is written; hideExportingView unlocks it unless an outcome
  // has been reported.
  okButton_->setEnabled(false);
  rangeBar_->setEnabled(false);
  viewModel_->trim(range);
}

void VideoEditorViewController::togglePlayback() {
  if (player_->state() == MultimediaMoviePlayer::State::playing) {
    player_->pause();
    return;
  }
  // Playback stays inside the range.
  const qint64 position = player_->position();
  // Playback restarts at the lower handle when the position is outside the range or in its last 50
  // ms. With handles at 2000 and 5000, a position of 4960 goes back to 2000, while 4900 plays on.
  if (position < rangeBar_->lowerValue() || position >= rangeBar_->upperValue() - 50) {
    player_->setPosition(rangeBar_->lowerValue());
  }
  player_->play();
}

void VideoEditorViewController::positionChanged(qint64 position) {
  rangeBar_->setPosition(position);
  // A report can arrive when playback is already past the upper handle, so the position is set
  // back to it. Pausing comes first, so that a report caused by this seek does not find the player
  // still playing.
  if (player_->state() == MultimediaMoviePlayer::State::playing && position >= rangeBar_->upperValue()) {
    player_->pause();
    player_->setPosition(rangeBar_->upperValue());
  }
}

void VideoEditorViewController::showExportProgress(double fraction) {
  // The percentage is cut, not rounded: 0.756 shows as 75%, and 100% appears only when the
  // fraction reaches 1.
  percentsLabel_->setText(QString::number(int(fraction * 100.0)) + QStringLiteral("%..."));
  exportingBackgroundView_->show();
  exportingBackgroundView_->raise();
  // Placed after the text is set, because the size of the box follows its labels.
  placeExportingView();
}

void VideoEditorViewController::hideExportingView() {
  exportingBackgroundView_->hide();
  // Once an outcome is out, OK and the bar stay off, as the editor is only waiting to be closed.
  okButton_->setEnabled(trimmingBegun_ && !viewModel_->hasReported());
  rangeBar_->setEnabled(trimmingBegun_ && !viewModel_->hasReported());
}

void VideoEditorViewController::showErrorMessage(const QString& message) {
  QMessageBox alert(QMessageBox::Warning, windowTitle(), message, QMessageBox::NoButton, window());
  alert.addButton(qtTrId("video_editor_vc_ok_btnTitle"), QMessageBox::AcceptRole);
  // This runs its own event loop and returns when the user dismisses the alert, so a caller's next
  // step, such as reporting the outcome, waits for that.
  alert.exec();
}

void VideoEditorViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show starts the wait; showing the window again must not reset the range.
  if (appeared_) return;
  appeared_ = true;
  viewModel_->scheduleBeginTrimming();
}

void VideoEditorViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeExportingView();
}

void VideoEditorViewController::placeExportingView() {
  exportingBackgroundView_->adjustSize();
  QRect frame(QPoint(), exportingBackgroundView_->sizeHint());
  // Centred on the whole view, controls included, not on the player alone.
  frame.moveCenter(rect().center());
  exportingBackgroundView_->setGeometry(frame);
}

}  // namespace kelvo
