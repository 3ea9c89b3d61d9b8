// The whole program under the test desktop's window manager: a window it
// presents centred (the picture decorator, opened by a kelvo://decorator
// link) is framed centred on the screen from the moment it is mapped, and
// is not moved once framed, where a quick click of the user would miss.
#include "signed_in_kelvo.h"

#include "platform/screen/window_list.h"

#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace kelvo {
namespace {

using test::SignedInKelvo;

// What happens to the children of the root window (the window manager's
// frames), in the server's order, heard on a connection of the test's own.
class FrameEvents {
 public:
  struct Event {
    bool map = false;
    xcb_window_t window = XCB_WINDOW_NONE;
    // Where the frame stands after the event.
    QRect frame;
  };

  FrameEvents() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    // In effect once the server has answered a request sent after it.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }
  ~FrameEvents() { xcb_disconnect(connection_); }
  FrameEvents(const FrameEvents&) = delete;
  FrameEvents& operator=(const FrameEvents&) = delete;

  // Takes in what the server has sent so far.
  const std::vector<Event>& events() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
          const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
          if (created->parent == root_) places_[created->window] = {created->x, created->y, created->width, created->height};
          break;
        }
        case XCB_CONFIGURE_NOTIFY: {
          const auto* configured = reinterpret_cast<xcb_configure_notify_event_t*>(event);
          if (configured->event != root_) break;
          places_[configured->window] = {configured->x, configured->y, configured->width, configured->height};
          events_.push_back({false, configured->window, places_[configured->window]});
          break;
        }
        case XCB_MAP_NOTIFY: {
          const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
          if (mapped->event == root_) events_.push_back({true, mapped->window, places_[mapped->window]});
          break;
        }
        default:
          break;
      }
      std::free(event);
    }
    return events_;
  }

  // The frame at the map of `window` (a child of the root); empty before.
  QRect atMap(xcb_window_t window) {
    for (const Event& event : events()) {
      if (event.map && event.window == window) return event.frame;
    }
    return {};
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  std::map<xcb_window_t, QRect> places_;
  std::vector<Event> events_;
};

TEST(WindowPlacementE2ETest, ADecoratorWindowIsFramedCentredWhereItFirstAppearsAndIsNotMovedAfter) {
  if (!WindowList::hasWindowManager()) GTEST_SKIP() << "needs a window manager";
  if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
  SignedInKelvo kelvo;
  ASSERT_TRUE(kelvo.start(QStringLiteral("placementKey1618")));
  // On the first monitor, where the pointer is.
  ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300")}));
  const QString title = QStringLiteral("Pictures decorator");
  const QString socket = kelvo.path(QStringLiteral("runtime/kelvo.socket"));

  FrameEvents frames;
  ASSERT_TRUE(SingleInstance::send(socket, {QStringLiteral("kelvo://decorator")}, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::windowsNamed(title).size() == 1; }, 15000)) << kelvo.log().toStdString();
  const xcb_window_t first = test::topLevelOf(test::windowsNamed(title).first().toUInt());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frames.atMap(first).isEmpty(); }, 15000)) << "the frame was mapped";
  const QRect atMap = frames.atMap(first);
  // The first monitor's: with more than one monitor Qt takes no panel's
  // room from them (_NET_WORKAREA spans them all).
  const QPoint centre = QRect(0, 0, 1920, 1080).center();
  EXPECT_LE((atMap.center() - centre).manhattanLength(), 1)
      << "the frame " << atMap.width() << "x" << atMap.height() << "+" << atMap.x() << "+" << atMap.y()
      << " is centred on " << centre.x() << "," << centre.y();

  // A second window, mapped once the program has long handled whatever the
  // first one's framing brought: until then the first one stood still.
  ASSERT_TRUE(SingleInstance::send(socket, {QStringLiteral("kelvo://decorator")}, 5000));
  xcb_window_t second = XCB_WINDOW_NONE;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const QString& id : test::windowsNamed(title)) {
          if (test::topLevelOf(id.toUInt()) != first) second = test::topLevelOf(id.toUInt());
        }
        return second != XCB_WINDOW_NONE && !frames.atMap(second).isEmpty();
      },
      15000))
      << kelvo.log().toStdString();
  bool mapped = false;
  for (const FrameEvents::Event& event : frames.events()) {
    if (event.window == second && event.map) break;
    if (event.window != first) continue;
    mapped = mapped || event.map;
    if (mapped) {
      EXPECT_EQ(event.frame.topLeft(), atMap.topLeft())
          << "moved after it was mapped, to " << event.frame.x() << "," << event.frame.y();
    }
  }
  EXPECT_EQ(test::rootGeometry(QString::number(first)).topLeft(), atMap.topLeft()) << "it stands where it was framed";
}

}  // namespace
}  // namespace kelvo
