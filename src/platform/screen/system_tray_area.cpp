#include "platform/screen/system_tray_area.h"

#include "platform/screen/x11_connection.h"

#include <vector>

namespace kelvo {

std::optional<QRect> systemTrayArea() {
  const auto x11 = X11Connection::shared();
  if (!x11->isConnected()) return std::nullopt;
  xcb_connection_t* c = x11->connection();
  const xcb_atom_t selection = x11->atom("_NET_SYSTEM_TRAY_S0", true);
  if (selection == XCB_ATOM_NONE) return std::nullopt;
  const auto owner = xcbReply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
  if (!owner || owner->owner == XCB_WINDOW_NONE) return std::nullopt;
  // The selection is held by a window nobody sees; the tray's icons are in
  // other windows of the same client, which the server tells apart by the
  // bits of their ids outside the resource mask.
  const uint32_t mask = xcb_get_setup(c)->resource_id_mask;
  const uint32_t client = owner->owner & ~mask;
  // Its size now, which follows the monitors.
  const auto root = xcbReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, x11->root()), nullptr));
  if (!root) return std::nullopt;
  const QRect rootArea(0, 0, root->width, root->height);

  // Level by level from the root, each level's requests sent before its
  // replies are read; the first shown window of that client on the screen
  // holds the others (toolkits keep some of theirs far off it).
  std::vector<xcb_window_t> level{x11->root()};
  while (!level.empty()) {
    std::vector<xcb_query_tree_cookie_t> trees;
    trees.reserve(level.size());
    for (const xcb_window_t window : level) trees.push_back(xcb_query_tree(c, window));
    std::vector<xcb_window_t> next;
    for (const xcb_query_tree_cookie_t cookie : trees) {
      const auto tree = xcbReply(xcb_query_tree_reply(c, cookie, nullptr));
      if (!tree) continue;
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
    }
    struct Candidate {
      xcb_get_window_attributes_cookie_t attributes;
      xcb_get_geometry_cookie_t geometry;
      xcb_translate_coordinates_cookie_t origin;
    };
    std::vector<Candidate> candidates;
    for (const xcb_window_t window : next) {
      if ((window & ~mask) != client) continue;
      candidates.push_back({xcb_get_window_attributes(c, window), xcb_get_geometry(c, window),
                            xcb_translate_coordinates(c, window, x11->root(), 0, 0)});
    }
    std::optional<QRect> found;
    for (const Candidate& candidate : candidates) {
      const auto attributes = xcbReply(xcb_get_window_attributes_reply(c, candidate.attributes, nullptr));
      const auto geometry = xcbReply(xcb_get_geometry_reply(c, candidate.geometry, nullptr));
      const auto origin = xcbReply(xcb_translate_coordinates_reply(c, candidate.origin, nullptr));
      if (found || !attributes || !geometry || !origin || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      const QRect area(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
      if (!area.isEmpty() && area.intersects(rootArea)) found = area;
    }
    if (found) return found;
    level = std::move(next);
  }
  return std::nullopt;
}

}  // namespace kelvo
