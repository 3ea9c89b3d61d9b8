// The shared way of presenting the program's ordinary windows: a normal
// window in front, centred or at a given global frame, and the program
// brought to the front.
#include "controls/miniaturizable_window_controller.h"

#include "capture/desktop_input.h"
#include "platform/screen/qt_screen_provider.h"
#include "platform/screen/screen_coordinates.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kelvo {
namespace {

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
  const auto shownFrame = [&window] {
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    return test::rootGeometry(window).marginsAdded(margins);
  };
  ASSERT_TRUE(test::waitUntilShownInFront(window, [&] { return test::rootGeometry(window) == window.geometry(); }));
  EXPECT_LE((shownFrame().center() - centre).manhattanLength(), 4)
      << shownFrame().center().x() << "," << shownFrame().center().y();
  EXPECT_EQ(activations_, 1);

  // Presenting again changes nothing but bringing it forward once more.
  const QRect before = shownFrame();
  controller_.present();
  EXPECT_EQ(window.frameGeometry(), before);
  EXPECT_EQ(activations_, 2);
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
