/*
 * An empty widget that takes up room in a layout, in one direction or both.
 */
#include "controls/spacer_view.h"

#include <cmath>

#include "controls/main_thread_check.h"

namespace kelvo {

SpacerView::SpacerView(std::optional<qreal> width, std::optional<qreal> height, QWidget* parent)
    : QWidget(parent),
      size_(width.value_or(noIntrinsicMetric), height.value_or(noIntrinsicMetric)) {
  checkMainThread("SpacerView");
  setSizePolicy(width ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                height ? QSizePolicy::Fixed : QSizePolicy::Preferred);
}

// QSize uses -1 for "no preference"; other values are rounded up, so a width of 12.3 with no
// height gives (13, -1).
QSize SpacerView::sizeHint() const {
  const auto metric = [](qreal value) {
    return value == noIntrinsicMetric ? -1 : static_cast<int>(std::ceil(value));
  };
  return QSize(metric(size_.width()), metric(size_.height()));
}

}  // namespace kelvo
