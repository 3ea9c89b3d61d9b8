// Fading views on the test desktop: a view with shadowed, dimmed or
// recoloured parts inside fades out and back in, and every part is drawn
// again, without Qt reporting painters it could not start.
#include "capture/fading_view.h"

#include "capture/desktop_input.h"
#include "capture/painter_warnings.h"
#include "capture/size_control_window_controller.h"

#include "capture/selection_presets_manager.h"
#include "controls/color_clamp_effect.h"
#include "core/service_keys.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kelvo {
namespace {

// What the desktop shows in the window's place, from the root window.
QImage onScreen(const QWidget& window) {
  const QRect frame = window.geometry();
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// Paints the window in full now and returns once the X server has drawn
// what that sent it.
bool paintedOnScreen(QWidget& window) {
  window.repaint();
  return test::xServerCaughtUp();
}

// Fades the view out and back in, waiting for each fade to end, and lets
// the window paint itself once more in full.
void fadeOutAndIn(FadingView& view) {
  view.setHidden(true);
  ASSERT_TRUE(test::waitUntil([&] { return !view.isFading(); }));
  EXPECT_EQ(view.currentAlpha(), 0.0);
  view.setHidden(false);
  ASSERT_TRUE(test::waitUntil([&] { return !view.isFading(); }));
  EXPECT_EQ(view.currentAlpha(), 1.0);
  ASSERT_TRUE(paintedOnScreen(*view.window()));
}

// A grey panel holding a blue square that carries a graphics effect of its
// own, as the toolbar's shutter carries its shadow.
class Panel final : public FadingView {
 public:
  explicit Panel(const std::function<QGraphicsEffect*()>& effect) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    square_ = new Square(this);
    square_->setGeometry(40, 20, 40, 40);
    square_->setGraphicsEffect(effect());
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x60, 0x60, 0x60)); }

 private:
  class Square final : public QWidget {
   public:
    using QWidget::QWidget;

   protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::blue); }
  };
  QWidget* square_;
};

TEST(FadingViewTest, PartsWithEffectsOfTheirOwnAreDrawnAgainAfterAFadeOutAndIn) {
  test::PointerLock lock;
  struct Case {
    const char* name;
    std::function<QGraphicsEffect*()> effect;
  };
  const Case cases[] = {
      {"drop shadow",
       [] {
         auto* shadow = new QGraphicsDropShadowEffect;
         shadow->setColor(Qt::black);
         shadow->setOffset(0, 0);
         shadow->setBlurRadius(6);
         return shadow;
       }},
      {"dimmed",
       [] {
         auto* dimmed = new QGraphicsOpacityEffect;
         dimmed->setOpacity(0.5);
         return dimmed;
       }},
      {"recoloured", [] { return new ColorClampEffect(Qt::red); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel panel(c.effect);
    panel.setGeometry(300, 300, 160, 80);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_TRUE(paintedOnScreen(panel));
    const QImage before = onScreen(panel);

    test::PainterWarnings warnings;
    fadeOutAndIn(panel);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.text().toStdString();
    EXPECT_EQ(onScreen(panel), before);
  }
}

TEST(FadingViewTest, TheSizeControlWithItsShadowedButtonFadesOutAndInCleanly) {
  test::PointerLock lock;
  Container container;
  container.registerFactory<SelectionPresetService>(service_keys::selectionPresetsService,
                                                    [] { return std::make_shared<SelectionPresetsManager>(); });
  SizeControlWindowController control(container);
  control.setFrame(QRectF(467, 367, 28, 28));
  control.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(control.window()));
  ASSERT_TRUE(paintedOnScreen(*control.window()));
  const QImage before = onScreen(*control.window());

  test::PainterWarnings warnings;
  fadeOutAndIn(*control.contentViewController());
  EXPECT_TRUE(warnings.isEmpty()) << warnings.text().toStdString();
  EXPECT_EQ(onScreen(*control.window()), before);
}

}  // namespace
}  // namespace kelvo
