/*
 * Lists the windows shown on the X screen, frontmost first, and tells where the pointer is and
 * what program a window belongs to. The list comes from the window manager's stacking property
 * when wmCheck() finds one running, and from the root window's children when there is none or its
 * list yields nothing. Both ways fill their entries through the same small helpers, which ask the
 * server one question at a time. A window can vanish between two questions, so a failed reply
 * skips that window or leaves a default. The EWMH atoms are shared between calls through ewmh().
 */
#include "platform/screen/window_list.h"

#include "platform/screen/x11_connection.h"

#include <QFile>

#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace kelvo {

namespace {

// The EWMH atoms of one connection, made once.
struct Ewmh {
  // Held so that the connection outlives the atoms, whose struct keeps a raw pointer to it.
  std::shared_ptr<X11Connection> x11;
  xcb_ewmh_connection_t atoms{};
  bool ready = false;

  ~Ewmh() {
    if (ready) xcb_ewmh_connection_wipe(&atoms);
  }
};

// Atoms belong to one connection, so the cached set is replaced when X11Connection::shared() hands
// out another object; a caller still holding the old set keeps it alive until it is done. The
// result is never null, but `ready` stays false without a server or when the atoms could not be
// read, and that outcome is cached for the same connection too.
std::shared_ptr<Ewmh> ewmh() {
  static std::mutex mutex;
  static std::shared_ptr<Ewmh> current;
  std::lock_guard lock(mutex);
  auto x11 = X11Connection::shared();
  if (current && current->x11 == x11) return current;
  auto made = std::make_shared<Ewmh>();
  made->x11 = x11;
  if (x11->isConnected()) {
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(x11->connection(), &made->atoms);
    // This call also frees the cookies.
    made->ready = xcb_ewmh_init_atoms_replies(&made->atoms, cookies, nullptr) != 0;
  }
  current = made;
  return current;
}

// The bytes of a property, empty when it is unset or of a type other than `type`. The length is
// counted in 32-bit units, so at most 4096 * 4 = 16384 bytes are read and a longer value is cut
// there.
QByteArray property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
  if (name == XCB_ATOM_NONE) return {};
  const auto reply = xcbReply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE) return {};
  return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                    xcb_get_property_value_length(reply.get()));
}

// Needs `e.ready`, since the request goes through the atoms' own connection pointer. A window that
// states no type, or only unknown ones, is normal.
X11WindowKind kindOf(const Ewmh& e, xcb_window_t window) {
  xcb_ewmh_get_atoms_reply_t types;
  auto* atoms = const_cast<xcb_ewmh_connection_t*>(&e.atoms);
  if (!xcb_ewmh_get_wm_window_type_reply(atoms, xcb_ewmh_get_wm_window_type(atoms, window), &types, nullptr)) {
    return X11WindowKind::normal;
  }
  X11WindowKind kind = X11WindowKind::normal;
  // The first type the program knows wins, in the order of the list above.
  for (uint32_t i = 0; i < types.atoms_len; ++i) {
    const xcb_atom_t type = types.atoms[i];
    if (type == atoms->_NET_WM_WINDOW_TYPE_DESKTOP) {
      kind = X11WindowKind::desktop;
    } else if (type == atoms->_NET_WM_WINDOW_TYPE_DOCK) {
      kind = X11WindowKind::dock;
    } else if (type == atoms->_NET_WM_WINDOW_TYPE_MENU || type == atoms->_NET_WM_WINDOW_TYPE_DROPDOWN_MENU ||
               type == atoms->_NET_WM_WINDOW_TYPE_POPUP_MENU || type == atoms->_NET_WM_WINDOW_TYPE_COMBO ||
               type == atoms->_NET_WM_WINDOW_TYPE_DND) {
      kind = X11WindowKind::menu;
    } else if (type == atoms->_NET_WM_WINDOW_TYPE_TOOLTIP) {
      kind = X11WindowKind::tooltip;
    } else if (type == atoms->_NET_WM_WINDOW_TYPE_NOTIFICATION) {
      kind = X11WindowKind::notification;
    } else if (type == atoms->_NET_WM_WINDOW_TYPE_NORMAL || type == atoms->_NET_WM_WINDOW_TYPE_DIALOG ||
               type == atoms->_NET_WM_WINDOW_TYPE_UTILITY || type == atoms->_NET_WM_WINDOW_TYPE_TOOLBAR ||
               type == atoms->_NET_WM_WINDOW_TYPE_SPLASH) {
      // Matched by name although normal is the default, so that the search ends here: DIALOG
      // followed by MENU stays normal.
      kind = X11WindowKind::normal;
    } else {
      // Skips the break below: an unknown type followed by DOCK gives dock.
      continue;
    }
    break;
  }
  xcb_ewmh_get_atoms_reply_wipe(&types);
  return kind;
}

bool isHidden(const Ewmh& e, xcb_window_t window) {
  auto* atoms = const_cast<xcb_ewmh_connection_t*>(&e.atoms);
  xcb_ewmh_get_atoms_reply_t states;
  // Without a state property the window counts as not hidden.
  if (!xcb_ewmh_get_wm_state_reply(atoms, xcb_ewmh_get_wm_state(atoms, window), &states, nullptr)) return false;
  const bool hidden = std::find(states.atoms, states.atoms + states.atoms_len, atoms->_NET_WM_STATE_HIDDEN) !=
                      states.atoms + states.atoms_len;
  xcb_ewmh_get_atoms_reply_wipe(&states);
  return hidden;
}

// The child of the root window that contains `window`.
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
  xcb_window_t current = window;
  // Under a reparenting window manager a client's parent is its frame and the frame's parent is
  // the root, so the second round returns the frame. The bound limits the round trips for deep
  // nesting.
  for (int depth = 0; depth < 64; ++depth) {
    const auto tree = xcbReply(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
    // Falls back to the window asked about, not to the ancestor reached so far.
    if (!tree) return window;
    if (tree->parent == root || tree->parent == XCB_WINDOW_NONE) return current;
    current = tree->parent;
  }
  return current;
}

// The window's outer rectangle (border included) in root coordinates.
std::optional<QRect> outerRect(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
  const auto geometry = xcbReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  if (!geometry) return std::nullopt;
  const auto position =
      xcbReply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
  if (!position) return std::nullopt;
  // X11 sizes leave the border out, and the translated origin lies inside it. With the origin at
  // (100, 50), size 300x200 and border 2, the result is (98, 48) and 304x204.
  const int border = geometry->border_width;
  return QRect(position->dst_x - border, position->dst_y - border, geometry->width + 2 * border,
               geometry->height + 2 * border);
}

// Title, class and pid of a client window.
void describe(const Ewmh& e, xcb_window_t window, X11Window* entry) {
  xcb_connection_t* c = e.x11->connection();
  auto* atoms = const_cast<xcb_ewmh_connection_t*>(&e.atoms);
  xcb_ewmh_get_utf8_strings_reply_t name;
  if (e.ready && xcb_ewmh_get_wm_name_reply(atoms, xcb_ewmh_get_wm_name(atoms, window), &name, nullptr)) {
    entry->title = QString::fromUtf8(name.strings, name.strings_len);
    xcb_ewmh_get_utf8_strings_reply_wipe(&name);
  }
  // Also reached when the EWMH atoms are not ready, so older clients and bare servers still give
  // titles.
  if (entry->title.isEmpty()) {
    entry->title = QString::fromLocal8Bit(property(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY));
  }
  entry->properties.insert(QStringLiteral("title"), entry->title);
  const QByteArray wmClass = property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
  // The property holds two null-terminated strings: "xterm\0XTerm\0" splits into "xterm", "XTerm"
  // and an empty rest. Without the property both names stay empty.
  const QList<QByteArray> parts = wmClass.split('\0');
  if (!parts.isEmpty()) entry->instanceName = QString::fromLocal8Bit(parts.value(0));
  if (parts.size() > 1) entry->className = QString::fromLocal8Bit(parts.value(1));
  entry->properties.insert(QStringLiteral("WM_CLASS"), QStringList{entry->instanceName, entry->className});
  uint32_t pid = 0;
  // A pid of 0 counts as unset, which leaves `entry->pid` without a value for ownerName() to test.
  if (e.ready && xcb_ewmh_get_wm_pid_reply(atoms, xcb_ewmh_get_wm_pid(atoms, window), &pid, nullptr) && pid > 0) {
    entry->pid = pid;
    entry->properties.insert(QStringLiteral("_NET_WM_PID"), static_cast<qint64>(pid));
  }
}

// Viewable means mapped with all ancestors mapped; input-only windows are refused because they
// show no pixels. `overrideRedirect` may be null, and is left untouched when the request fails, so
// callers initialise it.
bool isViewable(xcb_connection_t* c, xcb_window_t window, bool* overrideRedirect) {
  const auto attributes =
      xcbReply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  if (!attributes) return false;
  if (overrideRedirect) *overrideRedirect = attributes->override_redirect != 0;
  return attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
}

// Needs `e.ready`, which wmCheck() has established before windows() calls this.
QList<X11Window> managedWindows(const Ewmh& e) {
  QList<X11Window> result;
  xcb_connection_t* c = e.x11->connection();
  auto* atoms = const_cast<xcb_ewmh_connection_t*>(&e.atoms);
  xcb_ewmh_get_windows_reply_t clients;
  if (!xcb_ewmh_get_client_list_stacking_reply(atoms, xcb_ewmh_get_client_list_stacking(atoms, 0), &clients,
                                               nullptr)) {
    return result;
  }
  // The list runs bottom to top.
  for (uint32_t i = clients.windows_len; i-- > 0;) {
    const xcb_window_t window = clients.windows[i];
    if (!isViewable(c, window, nullptr) || isHidden(e, window)) continue;
    const auto area = outerRect(c, e.x11->root(), window);
    if (!area) continue;
    X11Window entry;
    entry.id = window;
    entry.topLevelId = topLevelOf(c, e.x11->root(), window);
    entry.kind = kindOf(e, window);
    describe(e, window, &entry);
    // Stays zero when the window manager set no extents, and the frame is then the client's own
    // rectangle. With extents 2, 2, 30, 2, a client at (102, 130) of 800x600 gets the frame (100,
    // 100) of 804x632.
    uint32_t extents[4] = {0, 0, 0, 0};  // left, right, top, bottom
    xcb_ewmh_get_extents_reply_t frame;
    if (xcb_ewmh_get_frame_extents_reply(atoms, xcb_ewmh_get_frame_extents(atoms, window), &frame, nullptr)) {
      extents[0] = frame.left;
      extents[1] = frame.right;
      extents[2] = frame.top;
      extents[3] = frame.bottom;
    }
    entry.frame = area->adjusted(-static_cast<int>(extents[0]), -static_cast<int>(extents[2]),
                                 static_cast<int>(extents[1]), static_cast<int>(extents[3]));
    result.append(entry);
  }
  xcb_ewmh_get_windows_reply_wipe(&clients);
  return result;
}

// Works without EWMH atoms. The entries are top-level windows themselves, so both ids are the same
// and no extents are added.
QList<X11Window> rootChildren(const Ewmh& e) {
  QList<X11Window> result;
  xcb_connection_t* c = e.x11->connection();
  const xcb_window_t root = e.x11->root();
  const auto tree = xcbReply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
  if (!tree) return result;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  // Children come bottom to top.
  for (int i = xcb_query_tree_children_length(tree.get()); i-- > 0;) {
    bool overrideRedirect = false;
    if (!isViewable(c, children[i], &overrideRedirect)) continue;
    const auto area = outerRect(c, root, children[i]);
    if (!area) continue;
    X11Window entry;
    entry.id = children[i];
    entry.topLevelId = children[i];
    entry.frame = *area;
    entry.kind = e.ready ? kindOf(e, children[i]) : X11WindowKind::normal;
    // A stated type says more than the flag, so a menu that bypasses the window manager stays a
    // menu.
    if (overrideRedirect && entry.kind == X11WindowKind::normal) entry.kind = X11WindowKind::overrideRedirect;
    entry.properties.insert(QStringLiteral("override_redirect"), overrideRedirect);
    describe(e, children[i], &entry);
    result.append(entry);
  }
  return result;
}

bool wmCheck(const Ewmh& e) {
  if (!e.ready) return false;
  auto* atoms = const_cast<xcb_ewmh_connection_t*>(&e.atoms);
  xcb_window_t check = XCB_WINDOW_NONE;
  if (!xcb_ewmh_get_supporting_wm_check_reply(atoms, xcb_ewmh_get_supporting_wm_check(atoms, e.x11->root()), &check,
                                              nullptr)) {
    return false;
  }
  // The check window names itself; a stale property of a window manager that
  // is gone does not.
  xcb_window_t self = XCB_WINDOW_NONE;
  // Asking a destroyed check window fails, which also gives false.
  return xcb_ewmh_get_supporting_wm_check_reply(atoms, xcb_ewmh_get_supporting_wm_check(atoms, check), &self,
                                                nullptr) &&
         self == check;
}

}  // namespace

QList<X11Window> WindowList::windows() {
  const auto e = ewmh();
  if (!e->x11->isConnected()) return {};
  if (wmCheck(*e)) {
    QList<X11Window> managed = managedWindows(*e);
    // An empty list falls through to the root's children.
    if (!managed.isEmpty()) return managed;
  }
  return rootChildren(*e);
}

bool WindowList::hasWindowManager() {
  const auto e = ewmh();
  return e->x11->isConnected() && wmCheck(*e);
}

std::optional<QPoint> WindowList::pointerPosition() {
  const auto x11 = X11Connection::shared();
  if (!x11->isConnected()) return std::nullopt;
  xcb_connection_t* c = x11->connection();
  const auto reply = xcbReply(xcb_query_pointer_reply(c, xcb_query_pointer(c, x11->root()), nullptr));
  if (!reply) return std::nullopt;
  return QPoint(reply->root_x, reply->root_y);
}

QString WindowList::ownerName(const X11Window& window) {
  if (!window.className.isEmpty()) return window.className;
  if (!window.pid) return {};
  QFile comm(QStringLiteral("/proc/%1/comm").arg(*window.pid));
  if (!comm.open(QIODevice::ReadOnly)) return {};
  // The kernel ends the name with a newline, which trimmed() removes, and cuts it to 15
  // characters.
  return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

}  // namespace kelvo
