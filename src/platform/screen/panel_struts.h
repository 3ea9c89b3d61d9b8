#pragma once

#include <QList>
#include <QRect>

namespace kelvo {

// The room a panel keeps for itself at an edge of the screen
// (_NET_WM_STRUT_PARTIAL, or _NET_WM_STRUT), in X11 root coordinates.
struct PanelStrut {
  enum class Edge { left, right, top, bottom };
  Edge edge = Edge::top;
  QRect area;
};

// The struts of the mapped top-level windows. Window managers fold them into
// the work area they publish; without one, nobody does, and a window placed
// by the screen's whole area would cover the panel.
QList<PanelStrut> panelStruts();

// `area` less the struts that cut into it, each from its own edge.
QRect withoutStruts(const QRect& area, const QList<PanelStrut>& struts);

}  // namespace kelvo
