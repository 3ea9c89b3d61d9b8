/*
 * Turns the strut properties of top-level windows into rectangles at the root window's edges, and
 * trims areas by them. panelStruts() sends the requests for all the root's children, reads the
 * answers through cardinals() and lets addStruts() build the rectangles. withoutStruts() is plain
 * geometry and asks no server.
 */
#include "platform/screen/panel_struts.h"

#include "platform/screen/x11_connection.h"

#include <algorithm>
#include <vector>

namespace kelvo {

namespace {

// One window's requests in flight. Each cookie has to be redeemed, or its reply stays in xcb's
// memory.
struct Pending {
  xcb_get_window_attributes_cookie_t attributes;
  xcb_get_property_cookie_t partial;
  xcb_get_property_cookie_t full;
};

// Empty when the property is absent or not a list of 32-bit cardinals. The length comes in bytes:
// 48 make 12 values.
std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  const auto reply = xcbReply(xcb_get_property_reply(c, cookie, nullptr));
  if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32) return {};
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

// The values are the widths for left, right, top and bottom, then in the same order a start and
// end for each edge, from index 4 on. Fewer than four values add nothing.
void addStruts(const std::vector<uint32_t>& v, int rootWidth, int rootHeight, QList<PanelStrut>& out) {
  if (v.size() < 4) return;
  // With the partial form, each edge's strut spans only its start to end.
  const bool partial = v.size() >= 12;
  auto span = [&](size_t start, int whole) -> std::pair<int, int> {
    // Ends are inclusive: a height of 1080 spans 0 to 1079.
    if (!partial) return {0, whole - 1};
    return {int(v[start]), int(v[start + 1])};
  };
  if (v[0] > 0) {
    const auto [y0, y1] = span(4, rootHeight);
    out.append({PanelStrut::Edge::left, QRect(QPoint(0, y0), QPoint(int(v[0]) - 1, y1))});
  }
  if (v[1] > 0) {
    const auto [y0, y1] = span(6, rootHeight);
    // QRect includes both corners: a strut of 40 on a root 1920 wide covers 1880 to 1919.
    out.append({PanelStrut::Edge::right, QRect(QPoint(rootWidth - int(v[1]), y0), QPoint(rootWidth - 1, y1))});
  }
  if (v[2] > 0) {
    const auto [x0, x1] = span(8, rootWidth);
    out.append({PanelStrut::Edge::top, QRect(QPoint(x0, 0), QPoint(x1, int(v[2]) - 1))});
  }
  if (v[3] > 0) {
    const auto [x0, x1] = span(10, rootWidth);
    out.append({PanelStrut::Edge::bottom, QRect(QPoint(x0, rootHeight - int(v[3])), QPoint(x1, rootHeight - 1))});
  }
}

}  // namespace

QList<PanelStrut> panelStruts() {
  QList<PanelStrut> result;
  const auto x11 = X11Connection::shared();
  if (!x11->isConnected()) return result;
  xcb_connection_t* c = x11->connection();
  const xcb_atom_t partialAtom = x11->atom("_NET_WM_STRUT_PARTIAL", true);
  const xcb_atom_t fullAtom = x11->atom("_NET_WM_STRUT", true);
  if (partialAtom == XCB_ATOM_NONE && fullAtom == XCB_ATOM_NONE) return result;

  const auto tree = xcbReply(xcb_query_tree_reply(c, xcb_query_tree(c, x11->root()), nullptr));
  if (!tree) return result;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  // All requests first, then the replies: one round trip, not three a window.
  std::vector<Pending> pending;
  pending.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    // One of the two atoms may be none here; its request then fails and reads as an empty list.
    pending.push_back({xcb_get_window_attributes(c, children[i]),
                       xcb_get_property(c, 0, children[i], partialAtom, XCB_ATOM_CARDINAL, 0, 12),
                       xcb_get_property(c, 0, children[i], fullAtom, XCB_ATOM_CARDINAL, 0, 4)});
  }
  const QSize root = x11->rootSize();
  const int rootWidth = root.width();
  const int rootHeight = root.height();
  for (const Pending& p : pending) {
    const auto attributes = xcbReply(xcb_get_window_attributes_reply(c, p.attributes, nullptr));
    std::vector<uint32_t> values = cardinals(c, p.partial);
    const std::vector<uint32_t> full = cardinals(c, p.full);
    // Tested only after all three replies are taken, so that skipping a window leaves none behind.
    // Missing attributes mean the window has gone.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    addStruts(values.size() >= 12 ? values : full, rootWidth, rootHeight, result);
  }
  return result;
}

QRect withoutStruts(const QRect& area, const QList<PanelStrut>& struts) {
  QRect result = area;
  for (const PanelStrut& strut : struts) {
    // Compares with the area as trimmed so far, not with the original.
    if (!strut.area.intersects(result)) continue;
    switch (strut.edge) {
      // bottom() is the strut's last row: one covering 0 to 29 moves the top to 30. The maximum
      // keeps the deeper of two struts at the same edge.
      case PanelStrut::Edge::top: result.setTop(std::max(result.top(), strut.area.bottom() + 1)); break;
      case PanelStrut::Edge::bottom: result.setBottom(std::min(result.bottom(), strut.area.top() - 1)); break;
      case PanelStrut::Edge::left: result.setLeft(std::max(result.left(), strut.area.right() + 1)); break;
      case PanelStrut::Edge::right: result.setRight(std::min(result.right(), strut.area.left() - 1)); break;
    }
  }
  // When the struts leave nothing, the whole area is returned instead of an invalid rectangle.
  return result.isValid() ? result : area;
}

}  // namespace kelvo
