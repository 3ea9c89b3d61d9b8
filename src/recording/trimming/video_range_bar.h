#pragma once

#include <QWidget>

namespace kelvo {

// The trimming editor's range bar: the movie's length as a track with two
// handles, the start and the end of the range to keep, and a mark where
// the player stands. Values in milliseconds. Disabled until a length is set.
class VideoRangeBar final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int handleWidth = 12;
  // The handles never come closer than this.
  static constexpr qint64 minimumLength = 100;

  explicit VideoRangeBar(QWidget* parent = nullptr);

  // A new length selects the whole movie.
  void setDuration(qint64 duration);
  qint64 duration() const { return duration_; }
  qint64 lowerValue() const { return lower_; }
  qint64 upperValue() const { return upper_; }
  void setRange(qint64 lower, qint64 upper);
  void setPosition(qint64 position);
  qint64 position() const { return position_; }

  // The centre of each handle, in the bar's coordinates (tests, drawing).
  QPoint lowerHandleCenter() const;
  QPoint upperHandleCenter() const;

  QSize sizeHint() const override { return {400, 34}; }
  QSize minimumSizeHint() const override { return {120, 34}; }

 signals:
  void rangeChanged(qint64 lower, qint64 upper);
  // A handle was let go; the player shows the frame at `value`.
  void handleReleased(qint64 value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Handle { none, lower, upper };
  QRectF track() const;
  double xFor(qint64 value) const;
  qint64 valueFor(double x) const;

  qint64 duration_ = 0;
  qint64 lower_ = 0;
  qint64 upper_ = 0;
  qint64 position_ = 0;
  Handle dragged_ = Handle::none;
};

}  // namespace kelvo
