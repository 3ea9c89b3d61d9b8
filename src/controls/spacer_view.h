#pragma once

#include <QWidget>
#include <optional>

namespace kelvo {

// An empty view with a fixed size hint. A dimension given none has no
// preferred size (noIntrinsicMetric) and is left to the layout; a given one
// is kept fixed.
class SpacerView : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal noIntrinsicMetric = -1;

  SpacerView(std::optional<qreal> width, std::optional<qreal> height, QWidget* parent = nullptr);

  // Named apart from QWidget::size(), which stays the widget's own size.
  QSizeF intrinsicSize() const { return size_; }
  QSize sizeHint() const override;

 private:
  const QSizeF size_;
};

}  // namespace kelvo
