// The annotation window on the test desktop: where it stands, which clicks
// it takes, what it paints, and the capture scene reading its frame.
#include "capture/desktop_input.h"
#include "capture/screen_capture_scene_fakes.h"

#include "core/annotation_colors_helper.h"
#include "core/hot_key_settings_service.h"
#include "core/service_keys.h"
#include "editor/annotation_window.h"
#include "editor/undo_redo_window.h"
#include "support/key_ungrab_log.h"
#include "platform/screen/keyboard_focus.h"

#include "platform/screen/screen_provider.h"

#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace kelvo {
namespace {

// Counts the presses a widget receives.
class PressCounter final : public QObject {
 public:
  explicit PressCounter(QObject* target) { target->installEventFilter(this); }
  int presses = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // A press soon after one at the same place, also in another window,
    // comes as a double click.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) ++presses;
    return false;
  }
};

// The X server's own idea of a window's place.
QRect xGeometry(QWidget* window) {
  QProcess xwininfo;
  xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
  if (!xwininfo.waitForFinished(5000)) return {};
  int x = 0, y = 0, width = 0, height = 0;
  for (const QString& line : QString::fromUtf8(xwininfo.readAllStandardOutput()).split('\n')) {
    const QString trimmed = line.trimmed();
    auto value = [&trimmed](const char* prefix) { return trimmed.mid(QString::fromLatin1(prefix).size()).trimmed().toInt(); };
    if (trimmed.startsWith(QStringLiteral("Absolute upper-left X:"))) x = value("Absolute upper-left X:");
    if (trimmed.startsWith(QStringLiteral("Absolute upper-left Y:"))) y = value("Absolute upper-left Y:");
    if (trimmed.startsWith(QStringLiteral("Width:"))) width = value("Width:");
    if (trimmed.startsWith(QStringLiteral("Height:"))) height = value("Height:");
  }
  return QRect(x, y, width, height);
}

// The screen's pixels of a root rectangle.
QImage screenPixels(const QRect& root) {
  return QGuiApplication::primaryScreen()->grabWindow(0, root.x(), root.y(), root.width(), root.height()).toImage();
}

// The stored defaults: the overlay's undo is Control-Z.
class DefaultShortcuts final : public HotKeySettingsService {
 public:
  std::optional<KeyCombo> shortcut(ShortcutKey key) const override { return shortcut_key::defaultKeyCombo(key); }
  void writeInitialShortcuts() override {}
};

class AnnotationWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::haveXdotool()) GTEST_SKIP() << "needs xdotool";
    lock_ = std::make_unique<test::PointerLock>();
    pattern_ = std::make_unique<test::PatternWindow>(selection_);
    ASSERT_TRUE(pattern_->showAndWait());
    controller_ = makeAnnotationWindowController(container_);
    window()->setGeometry(selection_);
    window()->show();
    window()->raise();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    ASSERT_TRUE(test::waitUntilTheServerHasIt());
  }

  AnnotationWindow* window() const { return controller_->annotationWindow(); }
  AnnotationViewController* content() const { return controller_->contentViewController(); }

  // Every probe point of the selection shows the pattern's own colour.
  void expectPatternShows() {
    const QImage pixels = screenPixels(selection_);
    for (const QPoint local : {QPoint(20, 20), QPoint(380, 20), QPoint(20, 280), QPoint(380, 280), QPoint(199, 149)}) {
      EXPECT_EQ(pixels.pixelColor(local).rgb(), pattern_->colorAt(local).rgb()) << local.x() << "," << local.y();
    }
  }

  // Turns annotation mode on or off the way the session does.
  // The overlay over the selection with the default shortcuts, shown and
  // given the keyboard.
  void showWithTheDefaultShortcuts() {
    container_.registerFactory<HotKeySettingsService>(service_keys::hotkeySettingsService,
                                                      [] { return std::make_shared<DefaultShortcuts>(); });
    controller_ = makeAnnotationWindowController(container_);
    window()->setGeometry(selection_);
    window()->show();
    ASSERT_TRUE(test::waitUntil([&] { return window()->isActiveWindow(); })) << "shown, it takes the keyboard";
  }

  void setAnnotating(bool on) {
    window()->setIgnoresMouseEvents(!on);
    controller_->setAnnotationMode(on ? std::optional<AnnotationMode>(AnnotationMode::arrow) : std::nullopt);
    // The input shape is the X server's before the next click.
    ASSERT_TRUE(test::waitUntilTheServerHasIt());
  }

  const QRect selection_{300, 200, 400, 300};
  Container container_;
  std::unique_ptr<test::PointerLock> lock_;
  std::unique_ptr<test::PatternWindow> pattern_;
  std::unique_ptr<StandardAnnotationWindowController> controller_;
};

TEST_F(AnnotationWindowTest, StandsOverTheSelectionAndPaintsNothingOverIt) {
  EXPECT_EQ(xGeometry(window()), selection_);
  EXPECT_TRUE(window()->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window()->windowFlags().testFlag(Qt::X11BypassWindowManagerHint));
  EXPECT_TRUE(window()->testAttribute(Qt::WA_TranslucentBackground));
  expectPatternShows();
}

TEST_F(AnnotationWindowTest, TakesClicksExactlyWhileAnnotating) {
  PressCounter underneath(pattern_.get());
  PressCounter overlay(content()->annotationsParts().canvasView());
  const QPoint centre = selection_.center();

  // Made with annotation mode off: the selection beneath takes the click.
  ASSERT_TRUE(test::click(centre));
  ASSERT_TRUE(test::waitUntil([&] { return underneath.presses == 1; }));
  EXPECT_EQ(overlay.presses, 0);

  // On, with the selection's pixels loaded as the session does: the
  // overlay takes it, and the selection still looks the same.
  setAnnotating(true);
  controller_->showImage(screenPixels(selection_));
  ASSERT_TRUE(test::waitUntilTheServerHasIt());
  ASSERT_TRUE(test::click(centre));
  ASSERT_TRUE(test::waitUntil([&] { return overlay.presses == 1; }));
  EXPECT_EQ(underneath.presses, 1);
  expectPatternShows();

  setAnnotating(false);
  // A click elsewhere in the selection, as the user moves on.
  ASSERT_TRUE(test::click(centre + QPoint(40, 30)));
  ASSERT_TRUE(test::waitUntil([&] { return underneath.presses == 2; }));
  EXPECT_EQ(overlay.presses, 1);
  expectPatternShows();
}

TEST_F(AnnotationWindowTest, DrawsWithThePointerAndKeepsTheDrawingOnScreen) {
  setAnnotating(true);
  controller_->showImage(screenPixels(selection_));
  ASSERT_TRUE(test::waitUntilTheServerHasIt());
  const QPoint origin = selection_.topLeft();
  const auto orangeAt = [&](QPoint local) {
    const QColor shown = screenPixels(selection_).pixelColor(local);
    const QColor orange = ModelColor::orange.toColor();
    return std::abs(shown.red() - orange.red()) < 8 && std::abs(shown.green() - orange.green()) < 8 &&
           std::abs(shown.blue() - orange.blue()) < 8;
  };
  ASSERT_TRUE(test::drag(origin + QPoint(60, 100), origin + QPoint(340, 100)));
  ASSERT_TRUE(test::waitUntil([&] { return orangeAt(QPoint(200, 100)); })) << "the arrow shows on screen";
  EXPECT_TRUE(content()->annotationsParts().canvasModel().hasAnnotations());
  EXPECT_FALSE(orangeAt(QPoint(200, 130)));

  // Annotating off: the arrow stays, the rest of the selection is the
  // screen's own again and takes the clicks.
  setAnnotating(false);
  ASSERT_TRUE(test::waitUntil([&] { return orangeAt(QPoint(200, 100)); }));
  expectPatternShows();
  PressCounter underneath(pattern_.get());
  ASSERT_TRUE(test::click(origin + QPoint(200, 200)));
  ASSERT_TRUE(test::waitUntil([&] { return underneath.presses == 1; }));

  // What the session's analytics read of it.
  content()->setAnnotationColors({AnnotationColor{0, ModelColor::orange, HotKeyChar::one},
                                  AnnotationColor{1, ModelColor::yellow, HotKeyChar::two}});
  EXPECT_EQ(controller_->annotationTypes(), QStringList{QStringLiteral("arrow")});
  EXPECT_EQ(controller_->annotationColorTypes(), (QList<qint64>{1, 0}));

  // Undone, it is gone from the screen.
  content()->didTapUndo();
  ASSERT_TRUE(test::waitUntil([&] { return !orangeAt(QPoint(200, 100)); }));
  EXPECT_TRUE(content()->undoAnalyticsTapped());
}

TEST_F(AnnotationWindowTest, TheToolRowsPickToolsAndColoursOfTheOverlay) {
  struct Requests final : AnnotationViewControllerDelegate {
    std::vector<std::optional<AnnotationMode>> selected;  // none: toggled
    std::vector<int> colours;
    void selectAnnotationMode(AnnotationMode mode) override { selected.push_back(mode); }
    void toggleAnnotationMode() override { selected.push_back(std::nullopt); }
    void didChangeAnnotationColor(const AnnotationColor& color) override { colours.push_back(color.id); }
  } requests;
  controller_->setRequestsDelegate(&requests);
  content()->setAnnotationColors({AnnotationColor{0, ModelColor::orange, HotKeyChar::one},
                                  AnnotationColor{1, ModelColor::green, HotKeyChar::two}});
  // Without a tool a pick selects it; the current tool picked again
  // toggles annotating.
  controller_->didSelectAnnotationMode(AnnotationMode::pen);
  controller_->setAnnotationMode(AnnotationMode::pen);
  controller_->didSelectAnnotationMode(AnnotationMode::pen);
  controller_->didSelectAnnotationMode(AnnotationMode::text);
  EXPECT_EQ(requests.selected, (std::vector<std::optional<AnnotationMode>>{AnnotationMode::pen, std::nullopt,
                                                                          AnnotationMode::text}));
  controller_->didSelectAnnotationColor(ModelColor::green);
  EXPECT_EQ(requests.colours, std::vector<int>{1});
  EXPECT_EQ(content()->annotationsParts().settings().color().value(), ModelColor::green);
  controller_->setRequestsDelegate(nullptr);
}

TEST_F(AnnotationWindowTest, KeepsTheImageItIsGivenAndPublishesTheBackground) {
  EXPECT_FALSE(controller_->showsImage());
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(QColor(10, 200, 30));
  controller_->showImage(image);
  EXPECT_TRUE(controller_->showsImage());
  EXPECT_EQ(content()->image(), image);
  EXPECT_EQ(content()->imageView()->pixmap().toImage().convertToFormat(QImage::Format_RGB32), image);

  QImage published;
  const Cancellable subscription =
      content()->annotationsParts().settings().backgroundImage().sink([&](const QImage& value) { published = value; });
  controller_->publishBackgroundImage(image);
  EXPECT_EQ(published, image);
}

TEST_F(AnnotationWindowTest, SendsTheToolToTheCanvas) {
  int tool = -1;
  bool active = true;
  const Cancellable tools = content()->annotationsParts().settings().tool().sink([&](const int& value) { tool = value; });
  const Cancellable actives =
      content()->annotationsParts().settings().annotatingActive().sink([&](const bool& value) { active = value; });
  const struct {
    std::optional<AnnotationMode> mode;
    int tool;
    bool active;
  } cases[] = {{AnnotationMode::pen, 2, true}, {AnnotationMode::number, 6, true}, {std::nullopt, 7, false}};
  for (const auto& entry : cases) {
    controller_->setAnnotationMode(entry.mode);
    EXPECT_EQ(controller_->annotationMode(), entry.mode);
    EXPECT_EQ(content()->annotationMode(), entry.mode);
    EXPECT_EQ(tool, entry.tool);
    EXPECT_EQ(active, entry.active);
  }
  window()->drawCredentials();
  EXPECT_EQ(content()->annotationMode(), AnnotationMode::credentials);
  EXPECT_EQ(tool, 4);
}

TEST_F(AnnotationWindowTest, RegistersHotKeysWhileShown) {
  // The overlay is the session's key window: its shortcuts are in force
  // from the moment it is shown, without a click into it, until it hides.
  window()->hide();
  ASSERT_TRUE(test::waitUntil([&] { return !content()->hasHotKeys(); }));
  window()->show();
  ASSERT_TRUE(test::waitUntil([&] { return content()->hasHotKeys(); }));
  pattern_->activateWindow();
  QTest::qWait(100);
  EXPECT_TRUE(content()->hasHotKeys()) << "another window taking the focus changes nothing";
  window()->hide();
  ASSERT_TRUE(test::waitUntil([&] { return !content()->hasHotKeys(); }));
}

// While a selection is up, a program the user clicks into keeps its own
// Control-Z: the overlay holds its combinations with a modifier only while
// its window has the keyboard.
TEST_F(AnnotationWindowTest, HoldsItsModifiedKeysOnlyWhileItsWindowIsActive) {
  ASSERT_NO_FATAL_FAILURE(showWithTheDefaultShortcuts());
  const quint16 control = XCB_MOD_MASK_CONTROL;
  ASSERT_TRUE(content()->hasHotKeys());
  EXPECT_EQ(test::grabByAnotherProgram('z', control), 10) << "Control-Z is the overlay's while it is active";

  pattern_->activateWindow();
  ASSERT_TRUE(keyboard_focus::take(*pattern_));
  ASSERT_TRUE(test::waitUntil([&] { return !window()->isActiveWindow(); }));
  EXPECT_TRUE(content()->hasHotKeys()) << "the overlay's keys stay registered";
  EXPECT_EQ(content()->hotkeys()->size(), 0u);
  EXPECT_EQ(test::grabByAnotherProgram('z', control), 0) << "another window has the keyboard: Control-Z is free";
  EXPECT_EQ(test::grabByAnotherProgram('c', control), 0);

  // With the keyboard back, the keys come back.
  ASSERT_TRUE(keyboard_focus::take(*window()));
  ASSERT_TRUE(test::waitUntil([&] { return window()->isActiveWindow(); }));
  EXPECT_EQ(test::grabByAnotherProgram('z', control), 10);
  window()->hide();
  ASSERT_TRUE(test::waitUntil([&] { return !content()->hasHotKeys(); }));
  EXPECT_EQ(test::grabByAnotherProgram('z', control), 0);
}

// Another program holding the whole keyboard for a moment (a window
// manager's key binding, say) takes Qt's focus from the overlay but leaves
// the X server's focus on it: the combinations stay the overlay's.
TEST_F(AnnotationWindowTest, KeepsItsCombinationsWhileAnotherProgramHoldsTheKeyboardForAMoment) {
  ASSERT_NO_FATAL_FAILURE(showWithTheDefaultShortcuts());
  const quint16 control = XCB_MOD_MASK_CONTROL;
  ASSERT_EQ(test::grabByAnotherProgram('z', control), 10);

  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(other));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
  const std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> grab(
      xcb_grab_keyboard_reply(
          other, xcb_grab_keyboard(other, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr),
      &std::free);
  ASSERT_TRUE(grab && grab->status == XCB_GRAB_STATUS_SUCCESS);
  EXPECT_TRUE(test::waitUntil([&] { return !window()->isActiveWindow(); })) << "the grab takes Qt's focus";
  EXPECT_EQ(test::grabByAnotherProgram('z', control), 10) << "Control-Z stays the overlay's during the grab";

  xcb_ungrab_keyboard(other, XCB_CURRENT_TIME);
  xcb_disconnect(other);
  ASSERT_TRUE(test::waitUntil([&] { return window()->isActiveWindow(); }));
  EXPECT_EQ(test::grabByAnotherProgram('z', control), 10);
}

// The session registers the overlay's keys again as its toolbars come (new
// colours): the combinations stay grabbed all along, or Control-C pressed
// at that moment would reach the overlay as a plain key press and be lost.
TEST_F(AnnotationWindowTest, KeepsItsCombinationsGrabbedWhileTheyAreRegisteredAgain) {
  ASSERT_NO_FATAL_FAILURE(showWithTheDefaultShortcuts());
  const quint16 control = XCB_MOD_MASK_CONTROL;
  ASSERT_EQ(test::grabByAnotherProgram('c', control), 10);

  test::ungrabbedKeys().clear();
  content()->registerHotKeys();
  controller_->setAnnotationColors(AnnotationColorsHelper::colors());
  EXPECT_TRUE(test::ungrabbedKeys().empty()) << test::ungrabbedKeys().size() << " grabs let go of";
  EXPECT_EQ(test::grabByAnotherProgram('c', control), 10) << "Control-C is still the overlay's";
  EXPECT_EQ(test::grabByAnotherProgram('z', control), 10);
}

TEST_F(AnnotationWindowTest, TurnsClickThroughWhenARecordingOrItsCountdownStarts) {
  for (const bool countdown : {true, false}) {
    setAnnotating(true);
    auto undoRedo = makeUndoRedoWindowController();
    undoRedo->setAnnotationController(controller_.get());
    content()->registerHotKeys();
    EXPECT_FALSE(undoRedo->isHidden());
    if (countdown) controller_->timerBeforeRecordingDidStart(3);
    else controller_->screencastDidStart();
    EXPECT_TRUE(window()->ignoresMouseEvents());
    EXPECT_FALSE(content()->hasHotKeys());
    EXPECT_TRUE(undoRedo->isHidden());
    // The overlay forgets the buttons once their window goes.
    undoRedo.reset();
    EXPECT_EQ(content()->undoRedoView(), nullptr);
    controller_->screencastDidStart();
  }
  PressCounter underneath(pattern_.get());
  ASSERT_TRUE(test::click(selection_.center()));
  ASSERT_TRUE(test::waitUntil([&] { return underneath.presses == 1; }));
}

TEST_F(AnnotationWindowTest, TheCountdownAloneLetsThePointerThroughToTheWindowBelowAndKeepsTheDrawing) {
  setAnnotating(true);
  controller_->showImage(screenPixels(selection_));
  ASSERT_TRUE(test::waitUntilTheServerHasIt());
  const QPoint origin = selection_.topLeft();
  const auto orangeAt = [&](QPoint local) {
    return test::near(screenPixels(selection_).pixelColor(local), ModelColor::orange.toColor(), 8);
  };
  ASSERT_TRUE(test::drag(origin + QPoint(60, 100), origin + QPoint(340, 100)));
  ASSERT_TRUE(test::waitUntil([&] { return orangeAt(QPoint(200, 100)); }));

  // The countdown before a recording starts; the recording itself has not.
  PressCounter underneath(pattern_.get());
  PressCounter overlay(content()->annotationsParts().canvasView());
  controller_->timerBeforeRecordingDidStart(3);
  ASSERT_TRUE(test::waitUntilTheServerHasIt());
  EXPECT_TRUE(window()->ignoresMouseEvents());
  ASSERT_TRUE(test::click(origin + QPoint(200, 200)));
  ASSERT_TRUE(test::waitUntil([&] { return underneath.presses == 1; })) << "the press reaches the window below";
  ASSERT_TRUE(test::click(origin + QPoint(200, 100)));
  ASSERT_TRUE(test::waitUntil([&] { return underneath.presses == 2; })) << "also where the arrow is drawn";
  EXPECT_EQ(overlay.presses, 0);
  EXPECT_TRUE(orangeAt(QPoint(200, 100))) << "the drawing stays on screen for the recording";
}

// The capture scene with this build's annotation and undo/redo windows.
class AnnotationWindowSceneTest : public test::ScreenCaptureSceneTest {
 protected:
  ScreenCaptureScene::Environment environment() {
    ScreenCaptureScene::Environment environment = test::ScreenCaptureSceneTest::environment();
    SceneEditorWindowMakers makers;
    makers.makeAnnotationWindowController = [this]() -> std::unique_ptr<AnnotationWindowController> {
      return makeAnnotationWindowController(container_);
    };
    makers.makeUndoRedoWindowController = []() -> std::unique_ptr<UndoRedoWindowController> {
      return makeUndoRedoWindowController();
    };
    standard_ = makeStandardSceneWindowFactory(container_, std::move(makers));
    environment.windows = std::make_shared<EditorWindowsOnly>(factory_, standard_);
    return environment;
  }
  ScreenCaptureScene& realScene() {
    if (!sceneWithEditorWindows_) sceneWithEditorWindows_ = std::make_unique<ScreenCaptureScene>(container_, environment());
    return *sceneWithEditorWindows_;
  }

  // The fakes' windows, with the editor's real ones.
  class EditorWindowsOnly final : public ScreenCaptureSceneWindowFactory {
   public:
    EditorWindowsOnly(std::shared_ptr<ScreenCaptureSceneWindowFactory> fakes,
                      std::shared_ptr<ScreenCaptureSceneWindowFactory> standard)
        : fakes_(std::move(fakes)), standard_(std::move(standard)) {}
    std::unique_ptr<ScreenCaptureSceneSelectionWindow> makeSelectionWindow(const Screen& screen,
                                                                           SelectionWindowEvents events) override {
      return fakes_->makeSelectionWindow(screen, std::move(events));
    }
    std::unique_ptr<ScreenCaptureSceneAnnotationWindow> makeAnnotationWindow(ScreenCaptureScene& scene) override {
      return standard_->makeAnnotationWindow(scene);
    }
    std::unique_ptr<ScreenCaptureSceneToolbarWindow> makeToolbarWindow(ScreenCaptureScene& scene) override {
      return fakes_->makeToolbarWindow(scene);
    }
    std::unique_ptr<ScreenCaptureSceneToolWindow> makeHeaderWindow(ScreenCaptureScene& scene) override {
      return fakes_->makeHeaderWindow(scene);
    }
    std::unique_ptr<ScreenCaptureSceneToolbarWindow> makeEmbeddedToolbarWindow(ScreenCaptureScene& scene) override {
      return fakes_->makeEmbeddedToolbarWindow(scene);
    }
    std::unique_ptr<ScreenCaptureSceneSizeControlWindow> makeSizeControlWindow(ScreenCaptureScene& scene) override {
      return fakes_->makeSizeControlWindow(scene);
    }
    std::unique_ptr<ScreenCaptureSceneOCRToolbarWindow> makeOCRToolbarWindow(ScreenCaptureScene& scene) override {
      return fakes_->makeOCRToolbarWindow(scene);
    }
    std::unique_ptr<ScreenCaptureSceneToolWindow> makeUndoRedoWindow() override { return standard_->makeUndoRedoWindow(); }
    std::unique_ptr<WebcamScene> makeWebcamScene(ScreenCaptureSceneSelectionWindow& selection) override {
      return fakes_->makeWebcamScene(selection);
    }
    void configureToolbars(ScreenCaptureSceneToolWindow* header, ScreenCaptureSceneToolbarWindow* embedded,
                           ScreenCaptureSceneToolbarWindow* bottom) override {
      fakes_->configureToolbars(header, embedded, bottom);
    }
    void linkUndoRedo(ScreenCaptureSceneToolWindow& undoRedo, ScreenCaptureSceneAnnotationWindow* annotation) override {
      standard_->linkUndoRedo(undoRedo, annotation);
    }

   private:
    std::shared_ptr<ScreenCaptureSceneWindowFactory> fakes_;
    std::shared_ptr<ScreenCaptureSceneWindowFactory> standard_;
  };

  void TearDown() override {
    sceneWithEditorWindows_.reset();
    // The scene's windows delete their controllers when the event loop comes
    // round.
    ASSERT_TRUE(test::waitForPostedEvents());
    test::ScreenCaptureSceneTest::TearDown();
  }

  std::shared_ptr<ScreenCaptureSceneWindowFactory> standard_;
  std::unique_ptr<ScreenCaptureScene> sceneWithEditorWindows_;
};

TEST_F(AnnotationWindowSceneTest, ScreenshotFrameIsTheAnnotationWindowOverTheSelection) {
  ScreenCaptureScene& session = realScene();
  session.showSelection(QRectF(100, 100, 400, 300), test::mainScreen(), QImage(), InitialImageMode::part);
  session.changeState(ScreenCaptureState::selection);
  ASSERT_NE(session.annotationWindowController(), nullptr);
  ASSERT_NE(session.annotationWindowController()->window(), nullptr);
  ASSERT_NE(session.undoRedoWindowController(), nullptr);
  session.layoutToolWindows(QRectF(100, 100, 400, 300));

  const CaptureResult<ScreenshotInput> input = session.screenshotFrame();
  ASSERT_TRUE(input) << input.errorDescription().toStdString();
  EXPECT_EQ(input.value().originalFrame, QRectF(100, 100, 400, 300));
  EXPECT_EQ(input.value().quartzConvertedFrame, QRectF(100, test::mainScreen().frame.height() - 400, 400, 300));
  // The real window stands there: global y-up turned into the root's
  // top-left pixels.
  QWidget* window = session.annotationWindowController()->window();
  EXPECT_EQ(window->geometry(), systemScreenProvider()->coordinates().globalToX11Pixels(QRectF(100, 100, 400, 300)));
  // Undo/redo inside the top-right corner, shown for a selection this big.
  EXPECT_EQ(session.undoRedoWindowController()->frame(), QRectF(410, 355, 80, 40));
  EXPECT_FALSE(session.undoRedoWindowController()->isHidden());

  session.changeState(ScreenCaptureState::hidden);
  EXPECT_EQ(session.annotationWindowController(), nullptr);
}

}  // namespace
}  // namespace kelvo
