/*
 * Reads the wallpaper pixmap and finds, marks and restacks windows at the bottom of the X stack.
 * Requests go over the connection from X11Connection::shared(); a method that uses it directly
 * first checks isConnected() and otherwise returns an empty result, false or its input. Searches
 * by window type pass through windowsOfKind(), which filters WindowList::windows() and keeps its
 * order. Property changes and restacking are only queued by xcb, so the methods that send them end
 * with a flush.
 */
#include "platform/screen/desktop_layer.h"

#include "platform/screen/window_list.h"
#include "platform/screen/x11_connection.h"

#include <cstring>

namespace kelvo {

namespace {

constexpr uint32_t allDesktops = 0xFFFFFFFF;

// Takes the first property that holds a non-zero pixmap id; one that is absent, of another type or
// empty passes the turn to the next name.
xcb_pixmap_t rootPixmap(const X11Connection& x11) {
  xcb_connection_t* c = x11.connection();
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    const xcb_atom_t atom = x11.atom(name, true);
    if (atom == XCB_ATOM_NONE) continue;
    const auto reply = xcbReply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, x11.root(), atom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    // On a type mismatch the server still replies, with the real type and no value bytes, so a
    // reply alone does not mean there are four bytes to copy.
    if (!reply || reply->type != XCB_ATOM_PIXMAP || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4) {
      continue;
    }
    xcb_pixmap_t pixmap = XCB_PIXMAP_NONE;
    std::memcpy(&pixmap, xcb_get_property_value(reply.get()), sizeof pixmap);
    if (pixmap != XCB_PIXMAP_NONE) return pixmap;
  }
  return XCB_PIXMAP_NONE;
}

// Whether pixels of `depth` are 32-bit words laid out as 0x00RRGGBB, the
// layout of QImage::Format_RGB32.
bool hasRgb32Layout(const X11Connection& x11, uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(x11.connection());
  // Depth does not tell the storage size: pixels of depth 24 may be stored in 24 or in 32 bits, so
  // the server's format list decides.
  bool wordPixels = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
    if (it.data->depth == depth) wordPixels = it.data->bits_per_pixel == 32;
  }
  // Least significant byte first puts 0x00RRGGBB in memory as B, G, R, 0.
  if (!wordPixels || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  // A pixmap has a depth but no visual, so the colour masks come from the screen's visuals of the
  // same depth; one match is enough.
  for (auto d = xcb_screen_allowed_depths_iterator(x11.screen()); d.rem > 0; xcb_depth_next(&d)) {
    if (d.data->depth != depth) continue;
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
      if (v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff) return true;
    }
  }
  return false;
}

QList<X11Window> windowsOfKind(X11WindowKind kind, const QList<quint32>& excluded) {
  QList<X11Window> found;
  for (const X11Window& window : WindowList::windows()) {
    if (window.kind != kind) continue;
    // A window manager may put a client window inside a frame, so an excluded id may name either
    // of the two.
    if (excluded.contains(window.id) || excluded.contains(window.topLevelId)) continue;
    found.append(window);
  }
  return found;
}

// Replaces the whole property. The caller flushes.
void setAtoms(const X11Connection& x11, xcb_window_t window, const char* property, const QList<xcb_atom_t>& atoms) {
  xcb_change_property(x11.connection(), XCB_PROP_MODE_REPLACE, window, x11.atom(property), XCB_ATOM_ATOM, 32,
                      static_cast<uint32_t>(atoms.size()), atoms.constData());
}

}  // namespace

std::optional<QImage> DesktopLayer::rootBackgroundImage() {
  const auto x11 = X11Connection::shared();
  if (!x11->isConnected()) return std::nullopt;
  xcb_connection_t* c = x11->connection();
  const xcb_pixmap_t pixmap = rootPixmap(*x11);
  if (pixmap == XCB_PIXMAP_NONE) return std::nullopt;
  // The pixmap belongs to the wallpaper setter and may be gone by now.
  const auto geometry = xcbReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
  if (!geometry || geometry->width == 0 || geometry->height == 0) return std::nullopt;
  if (!hasRgb32Layout(*x11, geometry->depth)) return std::nullopt;
  const auto reply = xcbReply(xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, geometry->width, geometry->height, ~0u),
      nullptr));
  if (!reply) return std::nullopt;
  const int width = geometry->width;
  const int height = geometry->height;
  // Pixels of 32 bits leave no padding at the end of a row: a width of 1920 gives 7680 bytes.
  const size_t stride = static_cast<size_t>(width) * 4;
  // Checked before copying, since the loop below reads exactly this many bytes: 1920 x 1080 needs
  // 8294400.
  if (static_cast<size_t>(xcb_get_image_data_length(reply.get())) < stride * static_cast<size_t>(height)) {
    return std::nullopt;
  }
  QImage image(width, height, QImage::Format_RGB32);
  const uint8_t* data = xcb_get_image_data(reply.get());
  // Going through scanLine() keeps the copy independent of the line length QImage chooses.
  for (int row = 0; row < height; ++row) {
    std::memcpy(image.scanLine(row), data + stride * static_cast<size_t>(row), stride);
  }
  return image;
}

QList<QRect> DesktopLayer::desktopWindowFrames(const QList<quint32>& excluded) {
  QList<QRect> frames;
  for (const X11Window& window : windowsOfKind(X11WindowKind::desktop, excluded)) frames.append(window.frame);
  return frames;
}

QList<QRect> DesktopLayer::windowFramesAboveDesktop() {
  QList<QRect> frames;
  for (const X11Window& window : WindowList::windows()) {
    if (window.kind == X11WindowKind::desktop || window.kind == X11WindowKind::dock) continue;
    frames.append(window.frame);
  }
  return frames;
}

// True means that the requests were sent; the server's verdict on them is not awaited.
bool DesktopLayer::makeDesktopWindow(quint32 window) {
  const auto x11 = X11Connection::shared();
  if (!x11->isConnected()) return false;
  setAtoms(*x11, window, "_NET_WM_WINDOW_TYPE", {x11->atom("_NET_WM_WINDOW_TYPE_DESKTOP")});
  // Before mapping, a client writes _NET_WM_STATE itself; once the window is mapped, EWMH wants
  // changes requested by a message to the root window.
  setAtoms(*x11, window, "_NET_WM_STATE", {x11->atom("_NET_WM_STATE_SKIP_TASKBAR"), x11->atom("_NET_WM_STATE_SKIP_PAGER")});
  xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, window, x11->atom("_NET_WM_DESKTOP"),
                      XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
  xcb_flush(x11->connection());
  return true;
}

void DesktopLayer::stackAboveDesktop(quint32 window, const QList<quint32>& excluded) {
  const auto x11 = X11Connection::shared();
  if (!x11->isConnected()) return;
  xcb_connection_t* c = x11->connection();
  QList<quint32> others = excluded;
  // Without this, a window marked as a desktop window could be picked as its own sibling.
  others.append(window);
  const QList<X11Window> desktops = windowsOfKind(X11WindowKind::desktop, others);
  // Stacking is relative to children of the same parent, hence the top-level id and not the
  // client's.
  const std::optional<quint32> sibling =
      desktops.isEmpty() ? std::nullopt : std::optional<quint32>(desktops.first().topLevelId);
  if (WindowList::hasWindowManager()) {
    // The window manager keeps desktop windows in its lowest layer; without
    // a sibling it places a new one there by itself.
    if (!sibling) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    // The message names the client window; finding its frame is up to the window manager.
    message.window = window;
    message.type = x11->atom("_NET_RESTACK_WINDOW");
    message.data.data32[0] = 2;  // a pager or similar tool asks
    message.data.data32[1] = *sibling;
    message.data.data32[2] = XCB_STACK_MODE_ABOVE;
    // These two masks deliver the event to the client that manages the root's children, the window
    // manager.
    xcb_send_event(c, 0, x11->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
  } else {
    const xcb_window_t topLevel = topLevelOf(window);
    if (sibling) {
      // The values must follow the order of the mask bits: sibling first, then stack mode.
      const uint32_t values[] = {*sibling, XCB_STACK_MODE_ABOVE};
      xcb_configure_window(c, topLevel, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    } else {
      // Below without a sibling means the bottom of the whole stack.
      const uint32_t values[] = {XCB_STACK_MODE_BELOW};
      xcb_configure_window(c, topLevel, XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
  }
  xcb_flush(c);
}

QList<quint32> DesktopLayer::stackingOrder() {
  const auto x11 = X11Connection::shared();
  if (!x11->isConnected()) return {};
  xcb_connection_t* c = x11->connection();
  const auto tree = xcbReply(xcb_query_tree_reply(c, xcb_query_tree(c, x11->root()), nullptr));
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return QList<quint32>(children, children + xcb_query_tree_children_length(tree.get()));
}

// Climbs from parent to parent, one round trip a level. A client inside a frame gives the frame; a
// window already directly below the root gives itself.
quint32 DesktopLayer::topLevelOf(quint32 window) {
  const auto x11 = X11Connection::shared();
  if (!x11->isConnected()) return window;
  xcb_connection_t* c = x11->connection();
  xcb_window_t current = window;
  for (int depth = 0; depth < 64; ++depth) {
    const auto tree = xcbReply(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
    // No reply means the window is gone, and no parent means it is the root itself: both end the
    // climb at the current id.
    if (!tree || tree->parent == x11->root() || tree->parent == XCB_WINDOW_NONE) return current;
    current = tree->parent;
  }
  return current;
}

}  // namespace kelvo
