#pragma once

#include <QWidget>

class QLabel;

namespace kelvo {

// The dark rounded badge in a cell's top-right corner with the capture's
// description text (a screencast's duration, for instance); "00:00" until
// the cell sets its text.
class DurationView final : public QWidget {
  Q_OBJECT

 public:
  explicit DurationView(QWidget* parent = nullptr);

  QLabel* durationTextField() const { return durationTextField_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* durationTextField_;
};

}  // namespace kelvo
