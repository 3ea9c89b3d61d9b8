#pragma once

#include "controls/annotations_button.h"
#include "controls/annotations_floating_view.h"

#include <QRect>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

namespace kelvo::test {

using NamedControls = std::vector<std::pair<std::string, QWidget*>>;

inline std::string describeFrame(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
         std::to_string(r.y());
}

// What is wrong with the layout of `controls` (each shown one) in `view`:
// a control not wholly inside the view, or two that overlap. Empty when
// every one stands whole and apart.
inline std::string layoutFaults(QWidget* view, const NamedControls& controls) {
  std::string faults;
  const QRect inside(QPoint(0, 0), view->size());
  std::vector<std::pair<std::string, QRect>> frames;
  for (const auto& [name, control] : controls) {
    if (!control->isVisibleTo(view)) continue;
    const QRect frame(control->mapTo(view, QPoint(0, 0)), control->size());
    if (!inside.contains(frame)) faults += name + " at " + describeFrame(frame) + " is cut; ";
    for (const auto& [otherName, other] : frames) {
      if (other.intersects(frame)) {
        faults += name + " at " + describeFrame(frame) + " overlaps " + otherName + " at " + describeFrame(other) + "; ";
      }
    }
    frames.emplace_back(name, frame);
  }
  return faults;
}

// The tool row's swatch and buttons, whole inside the row and apart.
inline std::string toolRowFaults(AnnotationsFloatingView* tools) {
  NamedControls items{{"swatch", tools->roundView()}};
  for (AnnotationsButton* button : tools->buttons()) items.emplace_back("tool " + std::to_string(button->tag()), button);
  return layoutFaults(tools, items);
}

}  // namespace kelvo::test
