// The shared way of presenting the program's ordinary windows: a normal
// window in front, centred or at a given global frame, and the program
// brought to the front.
#include "controls/miniaturizable_window_controller.h"

#include "capture/desktop_input.h"
#include "platform/screen/qt_screen_provider.h"
#include "platform/screen/screen_coordinates.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <memory>

namespace kelvo {
namespace {

// Where a window's frame stands the moment it is mapped, seen from a
// connection of the test's own: while the test waits there, the window's
// program (this process) handles no event, so nothing it does once the
// window is framed has happened yet.
class FirstMap {
 public:
  explicit FirstMap(quint32 window) : connection_(xcb_connect(nullptr, nullptr)), window_(window) {
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, window_, XCB_CW_EVENT_MASK, &mask);
    sync();
  }
  ~FirstMap() { xcb_disconnect(connection_); }
  FirstMap(const FirstMap&) = delete;
  FirstMap& operator=(const FirstMap&) = delete;

  // The window with its frame once it is mapped; empty when it was not
  // mapped within the time.
  QRect frameAtMap(int milliseconds = 10000) {
    QElapsedTimer waited;
    waited.start();
    bool mapped = false;
    while (!mapped && waited.elapsed() < milliseconds) {
      pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
      ::poll(&ready, 1, int(milliseconds - waited.elapsed()));
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        mapped = mapped || (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
      }
    }
    if (!mapped) return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    auto* size = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr);
    auto* origin = xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window_, root, 0, 0),
                                                   nullptr);
    QRect client;
    if (size && origin) client = QRect(origin->dst_x, origin->dst_y, size->width, size->height);
    std::free(size);
    std::free(origin);
    return client.marginsAdded(extents());
  }

 private:
  void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

  // _NET_FRAME_EXTENTS: left, right, top, bottom; none without a window manager.
  QMargins extents() {
    static const char name[] = "_NET_FRAME_EXTENTS";
    auto* atom = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
    QMargins margins;
    if (atom) {
      auto* reply = xcb_get_property_reply(
          connection_, xcb_get_property(connection_, 0, window_, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
      if (reply && xcb_get_property_value_length(reply) == 16) {
        const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
        margins = QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
      }
      std::free(reply);
    }
    std::free(atom);
    return margins;
  }

  xcb_connection_t* connection_;
  xcb_window_t window_;
};

// The window with the frame the window manager drew around it, as the
// screen shows it now.
QRect shownFrame(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                         frame.bottom() - client.bottom());
  return test::rootGeometry(window).marginsAdded(margins);
}

class Controller final : public MiniaturizableWindowController {
 public:
  QWidget* presentedWindow() const override { return window.get(); }
  std::unique_ptr<QWidget> window;
};

class WindowPresentationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setWindowPresentationActivator([this] { ++activations_; });
    controller_.window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    controller_.window->resize(300, 200);
  }
  void TearDown() override { setWindowPresentationActivator({}); }

  Controller controller_;
  int activations_ = 0;
};

TEST_F(WindowPresentationTest, WithoutAFrameTheWindowIsCentredAsANormalWindowInFront) {
  controller_.present();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(controller_.window.get()));
  QWidget& window = *controller_.window;
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // Where the screen shows it, with the window manager's frame around it.
  const QPoint centre = window.screen()->availableGeometry().center();
  ASSERT_TRUE(test::waitUntilShownInFront(window, [&] { return test::rootGeometry(window) == window.geometry(); }));
  EXPECT_LE((shownFrame(window).center() - centre).manhattanLength(), 4)
      << shownFrame(window).center().x() << "," << shownFrame(window).center().y();
  EXPECT_EQ(activations_, 1);

  // Presenting again changes nothing but bringing it forward once more.
  const QRect before = shownFrame(window);
  controller_.present();
  EXPECT_EQ(window.frameGeometry(), before);
  EXPECT_EQ(activations_, 2);
}

// A window is framed where it is to stand: it does not move once the window
// manager has framed it, however it was made (its gravity follows from
// whether it was placed before it was created), and its frame is centred.
TEST_F(WindowPresentationTest, TheWindowIsFramedCentredWhereItFirstAppearsAndStaysThere) {
  struct Case {
    const char* label;
    bool placedBeforeCreated;
    bool fixedSize;
  } cases[] = {{"made and presented", false, false},
               {"placed before it was made", true, false},
               {"of a fixed size", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    controller_.window = std::make_unique<QWidget>(nullptr, Qt::Window);
    QWidget& window = *controller_.window;
    if (c.fixedSize) {
      window.setFixedSize(360, 250);
    } else {
      window.resize(300, 200);
    }
    if (c.placedBeforeCreated) window.move(40, 60);
    FirstMap map(static_cast<quint32>(window.winId()));
    controller_.present();
    const QRect atMap = map.frameAtMap();
    ASSERT_FALSE(atMap.isEmpty()) << "the window was mapped";

    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::waitUntilShownInFront(window, [&] { return test::rootGeometry(window) == window.geometry(); }));
    EXPECT_EQ(shownFrame(window), atMap) << "it stands where it was framed, at " << atMap.x() << "," << atMap.y()
                                         << "; now at " << shownFrame(window).x() << "," << shownFrame(window).y();
    const QPoint centre = window.screen()->availableGeometry().center();
    EXPECT_LE((atMap.center() - centre).manhattanLength(), 1)
        << "centred at " << centre.x() << "," << centre.y() << ", not " << atMap.center().x() << ","
        << atMap.center().y();
    controller_.window.reset();
  }
}

TEST_F(WindowPresentationTest, AFrameInGlobalCoordinatesPlacesTheWindowThere) {
  const QRectF global(120, 300, 320, 240);
  controller_.present(global);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(controller_.window.get()));
  EXPECT_EQ(controller_.window->geometry(), QtScreenProvider().coordinates().globalToX11Pixels(global));
}

TEST_F(WindowPresentationTest, WithoutAWindowOnlyTheProgramComesToTheFront) {
  controller_.window.reset();
  controller_.present(QRectF(0, 0, 10, 10));
  EXPECT_EQ(activations_, 1);
}

}  // namespace
}  // namespace kelvo
