// The capture scene with its real windows on the test desktop: where the
// selection and its tool windows stand, and that Escape ends the session.
#include "app/service_catalogue.h"
#include "capture/desktop_input.h"
#include "capture/loading_button.h"
#include "capture/screen_capture_scene.h"
#include "capture/screen_capture_scene_geometry.h"
#include "capture/session_keyboard.h"
#include "controls/annotations_floating_color_picker_view.h"
#include "controls/annotations_floating_view.h"
#include "core/annotation_colors_helper.h"
#include "core/hot_key_settings_service.h"
#include "core/hot_keys_controller.h"
#include "core/input_settings.h"
#include "core/service_keys.h"
#include "editor/annotation_view_controller.h"
#include "editor/annotation_window.h"
#include "platform/container/container.h"
#include "platform/screen/screen_provider.h"
#include "platform/screen/x11_connection.h"
#include "support/posted_events.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>

namespace kelvo {
namespace {

// Where the window stands among the root's children, bottom first; -1 when
// it is not one of them.
int stackingPosition(QWidget* window) {
  // Without a usable X11 connection the answer is -1 as well, so a caller can't tell that case
  // from a window which isn't a child of the root.
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  if (!x11 || !x11->isConnected()) return -1;
  xcb_connection_t* connection = x11->connection();
  // The server lists the children in stacking order, so a larger index means nearer to the viewer.
  auto tree = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, x11->root()), nullptr));
  if (!tree) return -1;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const xcb_window_t* end = children + xcb_query_tree_children_length(tree.get());
  // Only direct children of the root are searched. A window that a window manager has put inside a
  // frame of its own isn't found and gives -1. winId() also creates the native window if the
  // widget has none yet.
  const xcb_window_t* found = std::find(children, end, static_cast<xcb_window_t>(window->winId()));
  return found == end ? -1 : static_cast<int>(found - children);
}

// Gives each test its own container of real services, a temporary home and the system's screens.
// The scenes are built inside the test bodies from container_, so they are gone before the
// fixture's members are.
class ScreenCaptureSceneDesktopTest : public ::testing::Test {
 protected:
  // A skip or a failed assertion here keeps the test body from running, so the tests may take
  // container_ and screens_ as filled.
  void SetUp() override {
    if (!test::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(home_.isValid());
    // The real services keep their files in a home of the test's own.
    qputenv("XDG_CONFIG_HOME", home_.filePath(QStringLiteral("config")).toUtf8());
    // Both variables have to be set before registerServices, so that a service reading them from
    // then on finds the temporary directories.
    qputenv("XDG_DATA_HOME", home_.filePath(QStringLiteral("data")).toUtf8());
    registerServices(container_, ServiceConfiguration{QStringLiteral("https://kelvo.example/"),
                                                      QStringLiteral("kelvo.example")});
    HotKeysController::installEventHandler();
    screens_ = systemScreenProvider();
  }

  // The X11 geometry a global frame gets.
  QRect x11(const QRectF& global) const { return screens_->coordinates().globalToX11Pixels(global); }

  // Members are destroyed in reverse order: the screens first, then the container with its
  // services, and the directory last. Moving home_ below container_ would remove the files while
  // services may still use them.
  QTemporaryDir home_;
  Container container_;
  std::shared_ptr<ScreenProvider> screens_;
};

// Opens a selection on one screen, compares each real window's X11 geometry with the layout
// functions, then checks the stacking order and ends the session by a real key press.
TEST_F(ScreenCaptureSceneDesktopTest, TheSelectionAndItsToolWindowsStandAroundItOnItsScreenAndEscapeEndsIt) {
  // Being the first local, the lock is destroyed last, after the scene, and so covers the whole
  // session.
  test::PointerLock lock;
  const QList<Screen> screens = screens_->screens();
  ASSERT_FALSE(screens.isEmpty());
  // A second screen is preferred because its origin normally isn't 0,0, which brings out a mix-up
  // of global and screen-local positions. The size check guards the index when the provider
  // reports just one screen.
  const Screen screen = test::haveSecondMonitor() && screens.size() > 1 ? screens[1] : screens[0];
  // The selection is placed relative to the screen's origin. For a screen at (1920, 0) it is
  // (2120, 300, 500, 300).
  const QRectF rect(screen.frame.x() + 200, screen.frame.y() + 300, 500, 300);

  auto scene = std::make_unique<ScreenCaptureScene>(container_);
  scene->showSelection(rect, screen, QImage(), InitialImageMode::part);
  ASSERT_TRUE(scene->hasSelectionController());
  scene->changeState(ScreenCaptureState::selection);

  QWidget* selection = scene->selectionController()->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(selection));
  // Geometry is compared in X11 pixels, while the scene and the layout functions work in global
  // coordinates. x11() converts the expected side.
  EXPECT_EQ(selection->geometry(), x11(screen.frame)) << "the selection window covers its screen";
  EXPECT_EQ(scene->framesManager().captureFrame(), rect);

  // These are fatal assertions because the table below calls through the pointers.
  ASSERT_NE(scene->selectionHeaderWindowController(), nullptr);
  ASSERT_NE(scene->sizeControlWindowController(), nullptr);
  ASSERT_NE(scene->toolbarWindowController(), nullptr);
  ASSERT_NE(scene->ocrToolbarWindowController(), nullptr);
  // The expected frames come from the layout functions themselves. The test therefore checks that
  // the real windows follow the layout, not that the layout's numbers are right.
  const struct {
    const char* name;
    ScreenCaptureSceneWindow* window;
    QRectF frame;
  } cases[] = {
      {"header", scene->selectionHeaderWindowController(), scene_geometry::headerFrame(rect)},
      {"size control", scene->sizeControlWindowController(), scene_geometry::sizeControlFrame(rect)},
      {"text button", scene->ocrToolbarWindowController(), scene_geometry::ocrToolbarFrame(rect)},
      {"bottom toolbar", scene->toolbarWindowController(),
       ScreenCaptureSceneFramesManager::toolbarFrame(rect, screen.frame)},
  };
  for (const auto& c : cases) {
    // A window's geometry is read only once it is exposed; before that the window system may still
    // have to place it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window->window())) << c.name;
    EXPECT_EQ(c.window->window()->geometry(), x11(c.frame)) << c.name;
  }
  // Brings Qt and the X server into step, so the stacking query that follows sees the raises and
  // moves already requested.
  QApplication::sync();
  const int selectionAt = stackingPosition(selection);
  // A selection window that isn't found would have position -1, and then every tool window found
  // would count as standing above it.
  ASSERT_GE(selectionAt, 0);
  for (const auto& c : cases) {
    EXPECT_GT(stackingPosition(c.window->window()), selectionAt) << c.name << " stands over the selection window";
  }
  EXPECT_GT(stackingPosition(scene->sizeControlWindowController()->window()),
            stackingPosition(scene->selectionHeaderWindowController()->window()))
      << "the size control's level is above the header's";

  QApplication::processEvents();
  QTest::qWait(400);  // the fades settle before the picture is taken
  // This call blocks until the program ends. Its result is not looked at, so the test goes on
  // where the import command can't be started.
  QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                               home_.filePath(QStringLiteral("session.png"))});

  // The key goes in through the desktop, not by a call on the scene, so the whole way from
  // keyboard to session is tested. The state is then polled because the event arrives later.
  ASSERT_TRUE(test::pressKey(QStringLiteral("Escape")));
  ASSERT_TRUE(test::waitUntil([&] { return scene->state() == ScreenCaptureState::hidden; }))
      << "Escape reaches the session";
  // These are checked while the scene object still exists: going to hidden must itself drop the
  // controllers, without waiting for the scene's destruction.
  EXPECT_FALSE(scene->hasSelectionController());
  EXPECT_EQ(scene->selectionHeaderWindowController(), nullptr);
  scene.reset();
  ASSERT_TRUE(test::waitForPostedEvents());
  // The list holds every top-level widget of the process, hidden ones too, so a widget counts as
  // left over only if it is visible and touches the selection's area.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(window->isVisible() && window->geometry().intersects(x11(rect)))
        << "a window of the session is still shown: " << window->metaObject()->className();
  }
}

// The colour picker of the bottom toolbar's window.
AnnotationsFloatingColorPickerView* bottomPicker(ScreenCaptureScene& scene) {
  // Null means there is no bottom toolbar or that it has no picker. The picker belongs to the
  // toolbar's window, so the pointer must not be used after the session's windows are gone.
  ScreenCaptureSceneToolbarWindow* toolbar = scene.toolbarWindowController();
  return toolbar ? toolbar->window()->findChild<AnnotationsFloatingColorPickerView*>() : nullptr;
}

// Follows the colours from the shared list, through the pickers that hold them, to the pixels on
// the screen, and then back from a digit key to the selected colour.
TEST_F(ScreenCaptureSceneDesktopTest, TheToolbarsOfferTheFiveColoursAndTheDigitKeysPickThem) {
  test::PointerLock lock;
  const QList<Screen> screens = screens_->screens();
  ASSERT_FALSE(screens.isEmpty());
  const Screen screen = screens[0];
  const QRectF rect(screen.frame.x() + 300, screen.frame.y() + 300, 600, 360);
  // With the annotation overlay of the editor, as the program builds it.
  ScreenCaptureScene::Environment environment = ScreenCaptureScene::Environment::standard(container_);
  // The standard environment is kept except for its window factory, which is replaced by one that
  // can also make the annotation overlay. The replacement must happen before the environment is
  // moved into the scene.
  SceneEditorWindowMakers editorWindows;
  // The lambda captures the fixture and may be called whenever the scene needs an overlay. That
  // holds because the fixture outlives the scene.
  editorWindows.makeAnnotationWindowController = [this]() -> std::unique_ptr<AnnotationWindowController> {
    return makeAnnotationWindowController(container_);
  };
  environment.windows = makeStandardSceneWindowFactory(container_, std::move(editorWindows));
  auto scene = std::make_unique<ScreenCaptureScene>(container_, std::move(environment));
  scene->showSelection(rect, screen, QImage(), InitialImageMode::part);
  ASSERT_TRUE(scene->hasSelectionController());
  scene->changeState(ScreenCaptureState::selection);
  ASSERT_NE(scene->toolbarWindowController(), nullptr);
  ASSERT_NE(scene->annotationWindowController(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(scene->toolbarWindowController()->window()));

  const std::vector<AnnotationColor>& colors = AnnotationColorsHelper::colors();
  // The count is asserted before the loop, which uses the same index for the two five-entry
  // tables.
  ASSERT_EQ(colors.size(), 5u);
  // The canvas's own five colours, in order.
  const std::vector<QColor> expected = {ModelColor::orange.toColor(), ModelColor::yellow.toColor(),
                                        ModelColor::green.toColor(), ModelColor::fuschia.toColor(),
                                        ModelColor::violet.toColor()};
  const std::vector<HotKeyChar> keys = {HotKeyChar::one, HotKeyChar::two, HotKeyChar::three, HotKeyChar::four,
                                        HotKeyChar::five};
  for (std::size_t i = 0; i < colors.size(); ++i) {
    // The id equals the position in the list, so the list must keep its order when a colour is
    // changed.
    EXPECT_EQ(colors[i].id, static_cast<int>(i));
    EXPECT_EQ(colors[i].hotkey, keys[i]);
    // rgb() leaves the alpha out, so only the red, green and blue parts have to agree.
    EXPECT_EQ(colors[i].color.toColor().rgb(), expected[i].rgb()) << i;
  }

  // Both toolbars' pickers hold the list, the first colour selected.
  std::vector<ScreenCaptureSceneToolbarWindow*> toolbars = {scene->toolbarWindowController()};
  // The embedded toolbar is optional here, so it is checked only if the scene made one.
  if (scene->embeddedToolbarWindowController()) toolbars.push_back(scene->embeddedToolbarWindowController());
  for (ScreenCaptureSceneToolbarWindow* toolbar : toolbars) {
    auto* picker = toolbar->window()->findChild<AnnotationsFloatingColorPickerView*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->colors(), QList<AnnotationColor>(colors.begin(), colors.end()));
    EXPECT_EQ(picker->selectedColor(), colors.front().color);
  }

  // A press on the toolbar's colour swatch opens the picker: its five
  // swatches in the five colours on the screen.
  auto* swatch = scene->toolbarWindowController()->window()->findChild<AnnotationsColorSwatch*>();
  ASSERT_NE(swatch, nullptr);
  // A real click at the swatch's centre, in global coordinates, so anything lying over the swatch
  // would catch it and the picker would stay closed.
  ASSERT_TRUE(test::click(swatch->mapToGlobal(swatch->rect().center())));
  AnnotationsFloatingColorPickerView* picker = bottomPicker(*scene);
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return picker->isVisible(); })) << "the picker opens";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(picker->window()));
  // Adds up the differences of the three channels between the pixel on the screen and the expected
  // colour. Shown (250, 100, 10) against expected (255, 104, 8) gives 5 + 4 + 2 = 11, just inside
  // the limit of 12.
  const auto distance = [&](int i) {
    const QColor shown = test::rootPixel(picker->mapToGlobal(picker->swatchRect(i).center()));
    return std::abs(shown.red() - expected[i].red()) + std::abs(shown.green() - expected[i].green()) +
           std::abs(shown.blue() - expected[i].blue());
  };
  // Once it has faded in.
  test::waitUntil([&] {
    // The outcome of this wait is deliberately not asserted. If the colours never settle, the loop
    // below names the swatch and the colour it shows. Both places must use the same limit.
    for (int i = 0; i < 5; ++i) {
      if (distance(i) > 12) return false;
    }
    return true;
  });
  for (int i = 0; i < 5; ++i) {
    EXPECT_LE(distance(i), 12) << "swatch " << i << " shows "
                               << test::rootPixel(picker->mapToGlobal(picker->swatchRect(i).center())).name().toStdString();
  }

  // The overlay's keys, as when its window becomes key: each digit picks its
  // colour on the canvas and in both toolbars.
  scene->annotationWindowController()->registerHotKeys();
  // The first colour is selected at the start, so the row begins with another one and ends with 1.
  // Each press has to change the selection; \"3\" leads to index 2, which is green.
  const struct {
    const char* key;
    int index;
  } presses[] = {{"3", 2}, {"5", 4}, {"2", 1}, {"4", 3}, {"1", 0}};
  for (const auto& press : presses) {
    SCOPED_TRACE(press.key);
    ASSERT_TRUE(test::pressKey(QString::fromLatin1(press.key)));
    const ModelColor wanted = colors[static_cast<std::size_t>(press.index)].color;
    EXPECT_TRUE(test::waitUntil([&] { return picker->selectedColor() == wanted; }, 3000));
    // Read without a further wait: by the time the picker reports the new colour, the toolbar's
    // swatch must have it too.
    EXPECT_EQ(swatch->backgroundColor().rgb(), wanted.toColor().rgb());
  }

  ASSERT_TRUE(test::pressKey(QStringLiteral("Escape")));
  ASSERT_TRUE(test::waitUntil([&] { return scene->state() == ScreenCaptureState::hidden; }));
  // The session's windows go once the event loop comes round.
  scene.reset();
  ASSERT_TRUE(test::waitForPostedEvents());
}

// Shows two sides of the mode letters: another program can still grab them during a session, yet
// they switch the capture mode while the overlay is the active window.
TEST_F(ScreenCaptureSceneDesktopTest, TheToolbarLettersActWhileTheOverlayHasTheKeyboardWithoutBeingGrabbed) {
  test::PointerLock lock;
  const QList<Screen> screens = screens_->screens();
  ASSERT_FALSE(screens.isEmpty());
  const Screen screen = screens[0];
  const QRectF rect(screen.frame.x() + 300, screen.frame.y() + 300, 600, 360);
  ScreenCaptureScene::Environment environment = ScreenCaptureScene::Environment::standard(container_);
  SceneEditorWindowMakers editorWindows;
  editorWindows.makeAnnotationWindowController = [this]() -> std::unique_ptr<AnnotationWindowController> {
    return makeAnnotationWindowController(container_);
  };
  environment.windows = makeStandardSceneWindowFactory(container_, std::move(editorWindows));
  auto scene = std::make_unique<ScreenCaptureScene>(container_, std::move(environment));
  auto inputSettings = container_.resolve<InputSettingsService>(service_keys::inputSettingsService);
  ASSERT_TRUE(inputSettings);
  // The starting mode is fixed so that the first letter pressed below, v, has something to change.
  inputSettings->setCaptureModeType(CaptureModeType::screenshot);
  // The shortcuts a first start writes: S, V and G for the modes.
  container_.resolve<HotKeySettingsService>(service_keys::hotkeySettingsService)->writeInitialShortcuts();
  // The shortcuts are already written at this point, so the session opens with the letters in
  // place.
  scene->showSelection(rect, screen, QImage(), InitialImageMode::part);
  ASSERT_TRUE(scene->hasSelectionController());
  scene->changeState(ScreenCaptureState::selection);
  ASSERT_NE(scene->toolbarWindowController(), nullptr);
  ASSERT_NE(scene->annotationWindowController(), nullptr);
  // The overlay's window is what must become active; the toolbar is only waited for until it is
  // exposed.
  QWidget* overlay = scene->annotationWindowController()->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(scene->toolbarWindowController()->window()));
  // The overlay takes the keyboard once it is shown.
  ASSERT_TRUE(test::waitUntil([&] { return overlay->isActiveWindow(); }));

  // The default mode letters S, V, G: left to other programs on the desktop.
  ASSERT_GE(SessionKeyboard::combos().size(), 3);
  // X11 lets just one client hold a grab on a key combination and refuses the next one with an
  // error. A result of 0 for another program therefore means that the session holds no grab. For
  // these letters the character code is also the X11 keysym, 0x73 for s.
  for (const char* letter : {"s", "v", "g"}) {
    EXPECT_EQ(test::grabByAnotherProgram(static_cast<quint32>(*letter), 0), 0) << letter;
  }
  // The order makes each press a real change: screenshot to screencast, then gif, then back to
  // screenshot. A press that did nothing would run into the time limit.
  const struct {
    const char* key;
    CaptureModeType mode;
  } presses[] = {{"v", CaptureModeType::screencast}, {"g", CaptureModeType::gif}, {"s", CaptureModeType::screenshot}};
  for (const auto& press : presses) {
    SCOPED_TRACE(press.key);
    ASSERT_TRUE(test::pressKey(QString::fromLatin1(press.key)));
    EXPECT_TRUE(test::waitUntil([&] { return inputSettings->captureModeType() == press.mode; }, 3000));
  }

  ASSERT_TRUE(test::pressKey(QStringLiteral("Escape")));
  ASSERT_TRUE(test::waitUntil([&] { return scene->state() == ScreenCaptureState::hidden; }));
  // The session's windows go once the event loop comes round.
  scene.reset();
  ASSERT_TRUE(test::waitForPostedEvents());
}

// Compares three pictures at the same points: the screen before the session, the screen with the
// tool windows on it, and the image the overlay starts from. The last must equal the first.
TEST_F(ScreenCaptureSceneDesktopTest, AnnotatingStartsOverTheCapturedPixelsWithoutTheToolWindowsOnThem) {
  test::PointerLock lock;
  const QList<Screen> screens = screens_->screens();
  ASSERT_FALSE(screens.isEmpty());
  const Screen screen = screens[0];
  // A window of four colours over the screen before the session starts
  // (a window manager keeps its frame and the tray's panel on it too): what
  // the screen shows then is what the overlay must start from.
  test::PatternWindow pattern(x11(screen.frame));
  ASSERT_TRUE(pattern.showAndWait());
  const QRect shown = x11(screen.frame);
  // Taken before the scene exists, so none of the session's windows can be in it.
  const QImage before =
      QGuiApplication::primaryScreen()->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height()).toImage();
  ScreenCaptureScene::Environment environment = ScreenCaptureScene::Environment::standard(container_);
  SceneEditorWindowMakers editorWindows;
  editorWindows.makeAnnotationWindowController = [this]() -> std::unique_ptr<AnnotationWindowController> {
    return makeAnnotationWindowController(container_);
  };
  environment.windows = makeStandardSceneWindowFactory(container_, std::move(editorWindows));
  auto scene = std::make_unique<ScreenCaptureScene>(container_, std::move(environment));
  container_.resolve<InputSettingsService>(service_keys::inputSettingsService)->setCaptureModeType(CaptureModeType::screenshot);
  // The whole screen: the vertical toolbar stands inside the selection, the
  // size control and the text button in its corners.
  scene->showSelection(screen.frame, screen, QImage(), InitialImageMode::part);
  ASSERT_TRUE(scene->hasSelectionController());
  scene->changeState(ScreenCaptureState::selection);
  ASSERT_NE(scene->annotationWindowController(), nullptr);
  ASSERT_NE(scene->embeddedToolbarWindowController(), nullptr);
  ASSERT_NE(scene->sizeControlWindowController(), nullptr);
  ASSERT_NE(scene->ocrToolbarWindowController(), nullptr);
  // The embedded toolbar may be created hidden, so existence alone isn't enough; it must be shown
  // before its pixels are probed.
  ASSERT_TRUE(test::waitUntil([&] { return !scene->embeddedToolbarWindowController()->isHidden(); }));
  const struct {
    const char* name;
    QWidget* window;
  } tools[] = {{"vertical toolbar", scene->embeddedToolbarWindowController()->window()},
               {"size control", scene->sizeControlWindowController()->window()},
               {"text button", scene->ocrToolbarWindowController()->window()}};
  // All three windows have to be on the screen before annotating starts, otherwise their absence
  // from the image would prove nothing.
  for (const auto& tool : tools) ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.window)) << tool.name;
  QTest::qWait(400);  // the fades settle

  // Choosing a mode is what makes the overlay take its image, which is why it comes after the tool
  // windows have settled.
  scene->selectAnnotationMode(AnnotationMode::rectangle);
  auto* overlay = scene->annotationWindowController()->window()->findChild<AnnotationViewController*>();
  ASSERT_NE(overlay, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return overlay->showsImage(); }));
  const QImage background = overlay->image();
  const QRect area = x11(screen.frame);
  // Equal sizes mean one image pixel for each X11 pixel, which the coordinate conversion below
  // relies on.
  ASSERT_EQ(background.size(), area.size());
  for (const auto& tool : tools) {
    SCOPED_TRACE(tool.name);
    // The middle of each of the tool window's controls, where they show.
    const QRect frame = tool.window->geometry();
    // For the vertical toolbar the point lies inside one of its buttons, 30 pixels from the
    // button's corner on both axes. For the other two the window's centre is used.
    const QPoint probe = tool.window == tools[0].window
                             ? scene->embeddedToolbarWindowController()->window()->findChild<LoadingButton*>()->mapToGlobal(QPoint(30, 30))
                             : frame.center();
    // Global position to image position: with the area at (0, 24), a probe at (100, 74) reads the
    // image at (100, 50).
    const QPoint inImage = probe - area.topLeft();
    // Without this the next check could pass for the wrong reason: if the control had the same
    // colour as the pattern under it, an image containing the control would look right.
    ASSERT_NE(test::rootPixel(probe).rgb(), before.pixelColor(inImage).rgb()) << "the control shows on screen";
    EXPECT_EQ(background.pixelColor(inImage).rgb(), before.pixelColor(inImage).rgb())
        << "the overlay starts from the pixels under the control";
  }

  ASSERT_TRUE(test::pressKey(QStringLiteral("Escape")));
  ASSERT_TRUE(test::waitUntil([&] { return scene->state() == ScreenCaptureState::hidden; }));
  scene.reset();
  ASSERT_TRUE(test::waitForPostedEvents());
}

}  // namespace
}  // namespace kelvo
