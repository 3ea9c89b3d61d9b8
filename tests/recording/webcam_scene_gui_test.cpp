// The webcam overlay over a selection: first placement, the fit rules, the
// snap after a drop, the drag clamp, the knob resize, duet mode, the stored
// place and size, and the camera's start, switch and failure.
#include "core/alerts_presenter.h"
#include "core/localized_error.h"
#include "platform/defaults/user_defaults.h"
#include "platform/media/camera_session.h"
#include "recording/webcam/webcam_scene_manager.h"
#include "recording/webcam/webcam_view.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace kelvo {
namespace {

// Both conversions flip y around this height, so a rectangle 15 above the bottom with a height of
// 120 gets its top edge at 1000 - 15 - 120 = 865 on the desktop.
constexpr double kScreenHeight = 1000;

// A selection on a screen 1000 pixels high: its coordinates have y up.
class FakeHost final : public WebcamSceneHost {
 public:
  std::optional<QRectF> selectionRect() const override { return selection; }
  QRectF toGlobal(const QRectF& f) const override { return {f.x(), kScreenHeight - f.y() - f.height(), f.width(), f.height()}; }
  // The flip is its own inverse: 1000 - (1000 - y - h) - h gives y again, so one function serves
  // both directions.
  QRectF fromGlobal(const QRectF& f) const override { return toGlobal(f); }
  // Only the corner is kept. No real knob exists here, so the resize test calls the scene's resize
  // methods directly.
  void setUpKnob(QWidget*, WebcamKnobCorner c, WebcamKnobDelegate*) override { corner = c; }
  void layoutKnobs() override {}
  void removeKnobs() override { corner.reset(); }

  // Tests change or reset this before the scene reads it; an empty value plays the case without a
  // selection window.
  std::optional<QRectF> selection = QRectF(0, 0, 400, 300);
  // Empty means that no knob is up: setUpKnob fills it and removeKnobs clears it.
  std::optional<WebcamKnobCorner> corner;
};

// Shared by the fixture and the fake sessions, because the scene owns the sessions and a test
// cannot reach them. It has no lock, so change or read it only between operations, after waiting
// for the camera's answer.
struct CameraScript {
  // Ids in this set make both start and switchDevice answer with an error.
  std::set<QString> failing;
  std::vector<QString> starts;
  std::vector<QString> switches;
  int stops = 0;
};

// A camera that answers at once and delivers a single red frame during a successful start.
class FakeCameraSession final : public CameraSession {
 public:
  explicit FakeCameraSession(std::shared_ptr<CameraScript> script) : script_(std::move(script)) {}
  std::optional<QString> start(const QString& id) override {
    // Written down before the failure check, so attempts that fail are listed too.
    script_->starts.push_back(id);
    if (script_->failing.count(id)) return QStringLiteral("The camera cannot be opened.");
    running_ = true;
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(Qt::red);
    // The frame goes out before start returns. The check is needed because calling an empty
    // std::function throws.
    if (handler_) handler_(frame);
    return std::nullopt;
  }
  std::optional<QString> switchDevice(const QString& id) override {
    script_->switches.push_back(id);
    // A failed switch leaves running_ alone, so a later stop of this session still counts.
    if (script_->failing.count(id)) return QStringLiteral("The camera cannot be opened.");
    return std::nullopt;
  }
  void stop() override {
    // Counts only the stop of a running camera; repeated stops, or one after a failed start, do
    // not change the number.
    if (running_) ++script_->stops;
    running_ = false;
  }
  bool isRunning() const override { return running_; }
  QSize format() const override { return {64, 48}; }
  void setFrameHandler(FrameHandler handler) override { handler_ = std::move(handler); }

 private:
  std::shared_ptr<CameraScript> script_;
  FrameHandler handler_;
  bool running_ = false;
};

struct RecordingErrors final : WebcamSceneErrorsPresenter {
  void present(const LocalizedError& error) override { texts.push_back(error.localizedDescription()); }
  std::vector<QString> texts;
};

struct RecordingDelegate final : WebcamSceneDelegate {
  void selectCaptureDevice(const std::optional<CaptureDevice>& device, CaptureDeviceType type) override {
    // Checked on each call, so every test that reaches the delegate also fails on a wrong device
    // type.
    EXPECT_EQ(type, CaptureDeviceType::video);
    // An empty entry records that the scene asked for no camera at all.
    calls.push_back(device);
  }
  std::vector<std::optional<CaptureDevice>> calls;
};

const CaptureDevice kCamera{QStringLiteral("cam-1"), QStringLiteral("Camera"), CaptureDeviceType::video};
const CaptureDevice kOtherCamera{QStringLiteral("cam-2"), QStringLiteral("Other"), CaptureDeviceType::video};

// Runs the main thread's event loop while it waits, because answers and animation steps need that
// loop to arrive. After the time limit the condition is tested once more, so a change in the last
// pass still counts.
bool waitUntil(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

class WebcamSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
  }

  // Builds the scene on first use, so that a test can first write defaults or change the selection
  // and have the scene start from them.
  WebcamSceneManager& scene() {
    if (!scene_) {
      // The factory captures its own shared pointer to the script, so a session can use the script
      // without depending on the fixture.
      scene_ = std::make_unique<WebcamSceneManager>(host_, errors_, *defaults_, [script = script_] {
        return std::make_unique<FakeCameraSession>(script);
      });
      scene_->setDelegate(&delegate_);
    }
    return *scene_;
  }

  // Presents the camera and waits for its start to answer.
  void present(const CaptureDevice& device = kCamera) {
    scene().presentWebcam(device);
    // The flag also goes down when the start fails, so failure tests can use this helper. A failed
    // ASSERT leaves only the helper, and the calling test goes on.
    ASSERT_TRUE(waitUntil([this] { return !scene().webcamIsBeingConfigured(); }));
  }
  // Snaps and mode changes are animated; a frame read before this returns may be one from the
  // middle of the way.
  void settle() { ASSERT_TRUE(waitUntil([this] { return !scene().isAnimating(); })); }
  // Plays a whole gesture through the view's closures, without real mouse events. The vector has y
  // up, so a positive y raises the webcam. The completed movement comes last, since that is what
  // starts the snap.
  void drag(QPointF vector) {
    WebcamView* view = scene().webcamView();
    view->draggableEventClosure(DraggableEvent::mouseDown({10, 10}));
    view->draggableEventClosure(DraggableEvent::mouseDragged(vector));
    view->draggableEventClosure(DraggableEvent::mouseUp({10, 10}));
    view->movementCompletedClosure();
  }
  // Empty as long as no place was ever written, which tells "not stored" apart from place 0.
  std::optional<qint64> storedPlace() const { return defaults_->integerForKey(QStringLiteral("stickyPlace")); }
  std::optional<double> storedSide() const { return defaults_->doubleForKey(QStringLiteral("webcamSizeDimensions")); }

  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
  std::shared_ptr<RecordingErrors> errors_ = std::make_shared<RecordingErrors>();
  std::shared_ptr<CameraScript> script_ = std::make_shared<CameraScript>();
  RecordingDelegate delegate_;
  // Declared last and so destroyed first: the scene holds references to the defaults and the
  // delegate above.
  std::unique_ptr<WebcamSceneManager> scene_;
};

TEST_F(WebcamSceneTest, FirstPresentationIsACircleAtTheBottomRightWithItsKnobFacingTheMiddle) {
  present();
  WebcamView* view = scene().webcamView();
  ASSERT_NE(view, nullptr);
  // With a margin of 15 and a side of 120, the left edge is 400 - 15 - 120 = 265; the bottom edge
  // is at 15 because y points up.
  EXPECT_EQ(scene().webcamFrame(), QRectF(265, 15, 120, 120));
  // The window sits at the same place on the desktop (y down there).
  EXPECT_EQ(view->geometry(), QRect(265, 1000 - 15 - 120, 120, 120));
  EXPECT_TRUE(view->isVisible());
  // Half of the side of 120, which makes the outline a circle.
  EXPECT_EQ(view->cornerRadius(), 60);
  EXPECT_EQ(host_->corner, WebcamKnobCorner::leftTop);
  EXPECT_FALSE(view->isLoading());
  EXPECT_EQ(script_->starts, std::vector<QString>{QStringLiteral("cam-1")});
  // The picture is waited for separately, so the test does not depend on it arriving together with
  // the start's answer.
  ASSERT_TRUE(waitUntil([view] { return !view->frame().isNull(); }));
  EXPECT_EQ(view->frame().pixel(0, 0), QColor(Qt::red).rgb());
  // The first layout already stores the side, without a resize by the user.
  EXPECT_EQ(storedSide(), 120);
}

TEST_F(WebcamSceneTest, AWebcamThatDoesNotFitShrinksAndAtLastIsHiddenAndTurnedOff) {
  defaults_->setDouble(QStringLiteral("webcamSizeDimensions"), 200);
  host_->selection = QRectF(0, 0, 150, 150);
  present();
  EXPECT_EQ(scene().webcamFrame(), QRectF(15, 15, 120, 120));  // 150 - 30, at rightBottom
  scene().updateWebcamFrame(QRectF(0, 0, 60, 60));
  // Both margins come off the selection: 60 - 30 leaves a side of 30, which is still shown.
  EXPECT_EQ(scene().webcamFrame(), QRectF(15, 15, 30, 30));
  EXPECT_TRUE(delegate_.calls.empty());
  // Here only 50 - 30 = 20 would be left. That is too small, so the webcam is hidden, its knob
  // removed and the delegate told to select no camera.
  scene().updateWebcamFrame(QRectF(0, 0, 50, 50));
  EXPECT_TRUE(scene().webcamHidden());
  EXPECT_FALSE(scene().webcamView()->isVisible());
  EXPECT_FALSE(host_->corner);
  ASSERT_EQ(delegate_.calls.size(), 1u);
  EXPECT_EQ(delegate_.calls[0], std::nullopt);
}

TEST_F(WebcamSceneTest, ASelectionThatOnlyMovesTakesTheWebcamAlongWithoutTheFitTest) {
  present();
  scene().updateWebcamFrame(QRectF(100, 50, 400, 300));
  // The size is unchanged, so the frame is just shifted by (100, 50): 265 + 100 and 15 + 50.
  EXPECT_EQ(scene().webcamFrame(), QRectF(365, 65, 120, 120));
  // A new size lays it out again.
  scene().updateWebcamFrame(QRectF(100, 50, 200, 200));
  // Laid out from the new size: 100 + 200 - 15 - 120 = 165 across and 50 + 15 = 65 up.
  EXPECT_EQ(scene().webcamFrame(), QRectF(165, 65, 120, 120));
  EXPECT_EQ(scene().lastSourceFrame(), QRectF(100, 50, 200, 200));
}

TEST_F(WebcamSceneTest, AnInvalidStoredPlaceLaysOutBottomLeftUntilADropStoresARealOne) {
  // No place has the number 9. It is written before the scene exists, so the first layout already
  // meets it.
  defaults_->setInteger(QStringLiteral("stickyPlace"), 9);
  present();
  EXPECT_EQ(scene().webcamFrame(), QRectF(15, 15, 120, 120));
  EXPECT_EQ(host_->corner, WebcamKnobCorner::rightTop);
  // Dropped near the top left: it snaps there and remembers it.
  drag({10, 140});
  EXPECT_FALSE(host_->corner);  // no knob while moving
  settle();
  // The top left place is stored as 4; the resize test below shows that the bottom right one is 0.
  EXPECT_EQ(storedPlace(), 4);
  EXPECT_EQ(scene().webcamFrame(), QRectF(15, 165, 120, 120));
  EXPECT_EQ(host_->corner, WebcamKnobCorner::rightBottom);
}

TEST_F(WebcamSceneTest, DraggingKeepsTheWebcamInsideTheSelectionGrownByOneAndAHalf) {
  present();
  WebcamView* view = scene().webcamView();
  view->draggableEventClosure(DraggableEvent::mouseDown({10, 10}));
  view->draggableEventClosure(DraggableEvent::mouseDragged({-500, 0}));
  // The step asks for 265 - 500 = -235, and the left edge stops 1.5 outside the selection.
  EXPECT_EQ(scene().webcamFrame(), QRectF(-1.5, 15, 120, 120));
  view->draggableEventClosure(DraggableEvent::mouseDragged({0, 500}));
  // The top limit is 300 + 1.5 - 120 = 181.5. This step starts from the clamped frame, so x stays
  // at -1.5.
  EXPECT_EQ(scene().webcamFrame(), QRectF(-1.5, 181.5, 120, 120));
  // No release was sent, so the gesture is still running and the knob stays away.
  EXPECT_FALSE(host_->corner);
}

TEST_F(WebcamSceneTest, TheKnobResizesAboveTheMinimumAndInsideTheSelectionOnly) {
  present();
  // The cases build on each other: a refused proposal leaves the frame of the case before it. A
  // side of 40 is refused and 41 accepted, and 300 + 150 = 450 is refused whole, not cut to fit.
  const struct {
    QRectF proposed;
    QRectF result;
  } cases[] = {
      {{300, 15, 40, 40}, {265, 15, 120, 120}},   // too small
      {{300, 15, 41, 41}, {300, 15, 41, 41}},     // accepted
      {{300, 15, 150, 150}, {300, 15, 41, 41}},   // beyond the right edge
  };
  for (const auto& c : cases) {
    scene().resizeWebcam(c.proposed);
    EXPECT_EQ(scene().webcamFrame(), c.result) << c.proposed.width();
  }
  // The refused side of 150 was not stored.
  EXPECT_EQ(storedSide(), 41);
  // The end of a resize snaps like a drop: the smaller webcam moves from x 300 to the bottom right
  // place, which is stored as 0.
  scene().resizeEnded();
  settle();
  EXPECT_EQ(scene().webcamFrame(), QRectF(400 - 15 - 41, 15, 41, 41));
  EXPECT_EQ(storedPlace(), 0);
}

TEST_F(WebcamSceneTest, ADoubleClickSwitchesToDuetWhereDropsDoNotSnapAndBack) {
  present();
  WebcamView* view = scene().webcamView();
  view->doubleClickPerformed();
  settle();
  EXPECT_EQ(scene().mode(), WebcamSceneMode::duet);
  // The left half of the selection, grown by 1.5 at its outer edges: x runs from -1.5 to 200 and y
  // from -1.5 to 301.5.
  EXPECT_EQ(scene().webcamFrame(), QRectF(-1.5, -1.5, 201.5, 303));
  EXPECT_EQ(view->layoutType(), WebcamViewLayoutType::roundedCorners);
  EXPECT_EQ(view->cornerRadius(), 5);
  EXPECT_FALSE(host_->corner);
  EXPECT_EQ(storedSide(), 120);  // duet frames are not stored
  drag({100, 0});
  EXPECT_FALSE(scene().isAnimating());
  // The right edge lands at 98.5 + 201.5 = 300, inside the limit of 401.5, so the step is applied
  // in full.
  EXPECT_EQ(scene().webcamFrame(), QRectF(98.5, -1.5, 201.5, 303));  // clamped: stays where dropped
  EXPECT_EQ(storedPlace(), std::nullopt);
  view->doubleClickPerformed();
  settle();
  EXPECT_EQ(scene().mode(), WebcamSceneMode::sticky);
  EXPECT_EQ(scene().webcamFrame(), QRectF(265, 15, 120, 120));
  EXPECT_EQ(view->layoutType(), WebcamViewLayoutType::circular);
  EXPECT_EQ(host_->corner, WebcamKnobCorner::leftTop);
}

TEST_F(WebcamSceneTest, NoKnobWhileRecording) {
  present();
  scene().setRecordingActive(true);
  EXPECT_FALSE(host_->corner);
  // Outside a recording this drop would end with a snap and a new knob; the check after settling
  // shows that the knob stays away.
  drag({-10, 0});
  settle();
  EXPECT_FALSE(host_->corner);
}

TEST_F(WebcamSceneTest, TheSameCameraTwiceChangesNothingAndAnotherOneIsSwitchedTo) {
  present();
  // Called without the helper, whose wait would hide a setup that had been started by mistake.
  scene().presentWebcam(kCamera);
  EXPECT_FALSE(scene().webcamIsBeingConfigured());
  present(kOtherCamera);
  // Still one start: the second camera goes to the running session as a switch.
  EXPECT_EQ(script_->starts.size(), 1u);
  EXPECT_EQ(script_->switches, std::vector<QString>{QStringLiteral("cam-2")});
  EXPECT_EQ(scene().sessionManager().currentCaptureDeviceId(), QStringLiteral("cam-2"));
  EXPECT_FALSE(scene().webcamView()->isLoading());
}

TEST_F(WebcamSceneTest, ACameraThatCannotStartIsReportedAndRemovedAndALaterOneWorks) {
  script_->failing = {QStringLiteral("cam-1")};
  present();
  EXPECT_EQ(errors_->texts, std::vector<QString>{QStringLiteral("The camera cannot be opened.")});
  EXPECT_EQ(scene().webcamView(), nullptr);
  EXPECT_EQ(scene().sessionManager().currentCaptureDeviceId(), std::nullopt);
  present(kOtherCamera);
  ASSERT_NE(scene().webcamView(), nullptr);
  EXPECT_EQ(scene().sessionManager().currentCaptureDeviceId(), QStringLiteral("cam-2"));
}

TEST_F(WebcamSceneTest, AFailedSwitchRemovesTheWebcam) {
  present();
  // Set only after the first camera runs, so the switch fails and not the start. The scene does
  // not fall back to the first camera.
  script_->failing = {QStringLiteral("cam-2")};
  present(kOtherCamera);
  EXPECT_EQ(errors_->texts.size(), 1u);
  EXPECT_EQ(scene().webcamView(), nullptr);
}

TEST_F(WebcamSceneTest, RemovingStopsTheCameraAndCallsBackOnTheMainThread) {
  present();
  bool done = false;
  scene().removeWebcam([&done] { done = true; });
  // The view is gone at once, while the callback arrives later through the event loop. The wait
  // must come before the test returns, since the callback writes to a local variable.
  EXPECT_EQ(scene().webcamView(), nullptr);
  ASSERT_TRUE(waitUntil([&done] { return done; }));
  EXPECT_EQ(script_->stops, 1);
  EXPECT_EQ(scene().sessionManager().currentCaptureDeviceId(), std::nullopt);
}

TEST_F(WebcamSceneTest, NoSelectionWindowNoWebcam) {
  host_->selection.reset();
  // Nothing is set up without a selection, so there is no answer to wait for.
  scene().presentWebcam(kCamera);
  EXPECT_EQ(scene().webcamView(), nullptr);
  EXPECT_FALSE(scene().webcamIsBeingConfigured());
}

}  // namespace
}  // namespace kelvo
