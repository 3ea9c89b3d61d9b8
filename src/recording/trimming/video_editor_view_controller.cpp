#include "recording/trimming/video_editor_view_controller.h"

#include "recording/trimming/video_range_bar.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <cmath>

namespace kelvo {

namespace {

QString timeText(qint64 milliseconds) {
  const qint64 tenths = milliseconds / 100;
  return QStringLiteral("%1:%2.%3")
      .arg(tenths / 600)
      .arg((tenths / 10) % 60, 2, 10, QLatin1Char('0'))
      .arg(tenths % 10);
}

}  // namespace

VideoEditorViewController::VideoEditorViewController(std::unique_ptr<VideoEditorViewModel> viewModel, QSize size,
                                                     std::optional<double> knownDuration, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), size_(size), knownDuration_(knownDuration) {
  setObjectName(QStringLiteral("videoEditorView"));
  resize(size_);

  videoWidget_ = new QVideoWidget(this);
  videoWidget_->setObjectName(QStringLiteral("videoEditorPlayer"));
  videoWidget_->setAttribute(Qt::WA_OpaquePaintEvent);
  QPalette dark = videoWidget_->palette();
  dark.setColor(QPalette::Window, Qt::black);
  videoWidget_->setPalette(dark);
  videoWidget_->setAutoFillBackground(true);

  player_ = new QMediaPlayer(this);
  audioOutput_ = new QAudioOutput(this);
  player_->setAudioOutput(audioOutput_);
  player_->setVideoOutput(videoWidget_);

  playButton_ = new QToolButton(this);
  playButton_->setObjectName(QStringLiteral("videoEditorPlay"));
  playButton_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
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
  exportingBackgroundView_->setObjectName(QStringLiteral("videoEditorExporting"));
  exportingBackgroundView_->setAttribute(Qt::WA_StyledBackground);
  exportingBackgroundView_->setStyleSheet(
      QStringLiteral("#videoEditorExporting { background-color: rgba(0, 0, 0, 204); border-radius: 11px; }"
                     " QLabel { color: white; }"));
  exportingLabel_ = new QLabel(qtTrId("video_editor_vc_trimming") + QLatin1Char(':'), exportingBackgroundView_);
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
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] { viewModel_->cancel(); });
  connect(player_, &QMediaPlayer::positionChanged, this, &VideoEditorViewController::positionChanged);
  connect(player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
    playButton_->setIcon(style()->standardIcon(state == QMediaPlayer::PlayingState ? QStyle::SP_MediaPause
                                                                                  : QStyle::SP_MediaPlay));
  });
  connect(rangeBar_, &VideoRangeBar::rangeChanged, this, [this](qint64 lower, qint64 upper) {
    timeLabel_->setText(timeText(upper - lower));
  });
  connect(rangeBar_, &VideoRangeBar::handleReleased, this, [this](qint64 value) {
    if (player_->isSeekable()) player_->setPosition(value);
  });

  player_->setSource(QUrl::fromLocalFile(viewModel_->videoFileURL().toLocalFile()));
  viewModel_->setView(this);
}

VideoEditorViewController::~VideoEditorViewController() {
  viewModel_->setView(nullptr);
  player_->stop();
}

qint64 VideoEditorViewController::movieDuration() const {
  if (player_->duration() > 0) return player_->duration();
  if (knownDuration_ && *knownDuration_ > 0) return qint64(std::llround(*knownDuration_ * 1000.0));
  return 0;
}

bool VideoEditorViewController::canBeginTrimming() const {
  switch (player_->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia:
      return player_->duration() > 0;
    case QMediaPlayer::InvalidMedia:
      // No picture, but the file's own length still lets the user trim.
      return movieDuration() > 0;
    default:
      return false;
  }
}

void VideoEditorViewController::beginTrimming() {
  if (!canBeginTrimming()) {
    viewModel_->scheduleBeginTrimming();
    return;
  }
  trimmingBegun_ = true;
  rangeBar_->setDuration(movieDuration());
  rangeBar_->setEnabled(true);
  playButton_->setEnabled(player_->mediaStatus() != QMediaPlayer::InvalidMedia);
  okButton_->setEnabled(true);
  okButton_->setFocus();
}

VideoTimeRange VideoEditorViewController::selectedRange() const {
  return {double(rangeBar_->lowerValue()) / 1000.0,
          double(rangeBar_->upperValue() - rangeBar_->lowerValue()) / 1000.0};
}

void VideoEditorViewController::okPressed() {
  if (!trimmingBegun_ || viewModel_->isExporting()) return;
  viewModel_->videoHasBeenTrimmed = true;
  if (!QFileInfo(viewModel_->videoFileURL().toLocalFile()).isFile()) {
    showErrorMessage(qtTrId("video_editor_vc_assetIsAbsent"));
    return;
  }
  player_->pause();
  okButton_->setEnabled(false);
  rangeBar_->setEnabled(false);
  viewModel_->trim(selectedRange());
}

void VideoEditorViewController::togglePlayback() {
  if (player_->playbackState() == QMediaPlayer::PlayingState) {
    player_->pause();
    return;
  }
  // Playback stays inside the range.
  const qint64 position = player_->position();
  if (position < rangeBar_->lowerValue() || position >= rangeBar_->upperValue() - 50) {
    player_->setPosition(rangeBar_->lowerValue());
  }
  player_->play();
}

void VideoEditorViewController::positionChanged(qint64 position) {
  rangeBar_->setPosition(position);
  if (player_->playbackState() == QMediaPlayer::PlayingState && position >= rangeBar_->upperValue()) {
    player_->pause();
    player_->setPosition(rangeBar_->upperValue());
  }
}

void VideoEditorViewController::showExportProgress(double fraction) {
  percentsLabel_->setText(QString::number(int(fraction * 100.0)) + QStringLiteral("%..."));
  exportingBackgroundView_->show();
  exportingBackgroundView_->raise();
  placeExportingView();
}

void VideoEditorViewController::hideExportingView() {
  exportingBackgroundView_->hide();
  okButton_->setEnabled(trimmingBegun_ && !viewModel_->hasReported());
  rangeBar_->setEnabled(trimmingBegun_ && !viewModel_->hasReported());
}

void VideoEditorViewController::showErrorMessage(const QString& message) {
  QMessageBox alert(QMessageBox::Warning, windowTitle(), message, QMessageBox::NoButton, window());
  alert.addButton(qtTrId("video_editor_vc_ok_btnTitle"), QMessageBox::AcceptRole);
  alert.exec();
}

void VideoEditorViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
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
  frame.moveCenter(rect().center());
  exportingBackgroundView_->setGeometry(frame);
}

}  // namespace kelvo
