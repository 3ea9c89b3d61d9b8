// The camera session behind the webcam: starts, switches and stops one after
// another on its own thread, answers on the main thread, and the
// test-pattern camera's moving picture.
#include "platform/media/camera_session.h"
#include "recording/webcam/webcam_session_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace kelvo {
namespace {

// The session's answers are delivered by the main thread's event loop, so waiting has to run that
// loop; a plain sleep would never see them. Each pass is limited to 10 ms, so a busy queue cannot
// keep the condition from being tested again.
bool waitUntil(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// What the fake cameras did, in order.
struct Journal {
  // The cameras write from the session's thread while the test reads on the main thread.
  std::mutex mutex;
  std::vector<QString> lines;
  void add(QString line) {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
  // Returns a copy made under the lock, so the caller can compare it while a camera goes on
  // writing.
  std::vector<QString> read() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

// A camera without pictures that only writes down its calls. The id "broken" is the one it refuses
// to start.
class JournalCamera final : public CameraSession {
 public:
  explicit JournalCamera(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  std::optional<QString> start(const QString& id) override {
    // Written before the refusal, so a failed start also leaves a line.
    journal_->add(QStringLiteral("start ") + id);
    if (id == QLatin1String("broken")) return QStringLiteral("The camera cannot be opened.");
    running_ = true;
    return std::nullopt;
  }
  std::optional<QString> switchDevice(const QString& id) override {
    journal_->add(QStringLiteral("switch ") + id);
    return std::nullopt;
  }
  void stop() override {
    // Only a running camera leaves a line; stopping one that never started, or stopping twice,
    // adds nothing.
    if (running_) journal_->add(QStringLiteral("stop"));
    running_ = false;
  }
  bool isRunning() const override { return running_; }
  QSize format() const override { return {}; }
  void setFrameHandler(FrameHandler) override {}

 private:
  // All sessions of one test share this journal, which is what lets a test see the order of calls
  // across two cameras.
  std::shared_ptr<Journal> journal_;
  bool running_ = false;
};

CaptureDevice camera(const QString& id) { return {id, id, CaptureDeviceType::video}; }

class WebcamSessionManagerTest : public ::testing::Test {
 protected:
  std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
  // Declared after journal_, because the factory copies that pointer while this member is
  // initialized.
  WebcamSessionManager manager_{[journal = journal_] { return std::make_unique<JournalCamera>(journal); }};
};

TEST_F(WebcamSessionManagerTest, ASecondStartStopsTheFirstCameraBeforeTheNextOneAndAnswersOnTheMainThread) {
  int answers = 0;
  // Used for both starts, so the first one must also answer without an error although the second
  // replaces its camera.
  auto answer = [&answers](std::optional<QString> error) {
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    ++answers;
  };
  manager_.startSession(camera(QStringLiteral("a")), answer);
  // The flag goes up inside startSession itself, before any event is processed.
  EXPECT_TRUE(manager_.sessionIsBeingSetup());
  // Requested before the first answer can be delivered, since the event loop has not run in
  // between.
  manager_.startSession(camera(QStringLiteral("b")), answer);
  ASSERT_TRUE(waitUntil([&answers] { return answers == 2; }));
  EXPECT_FALSE(manager_.sessionIsBeingSetup());
  // The stop between the two starts shows that the cameras are never open at the same time.
  EXPECT_EQ(journal_->read(), (std::vector<QString>{"start a", "stop", "start b"}));
  EXPECT_EQ(manager_.currentCaptureDeviceId(), QStringLiteral("b"));
}

TEST_F(WebcamSessionManagerTest, SwitchingWithoutACameraAnswersWithoutAnErrorAndStaysIdle) {
  bool answered = false;
  manager_.switchDevice(camera(QStringLiteral("a")), [&answered](std::optional<QString> error) {
    EXPECT_EQ(error, std::nullopt);
    answered = true;
  });
  ASSERT_TRUE(waitUntil([&answered] { return answered; }));
  // The request ends in the manager: no camera was started or switched for it.
  EXPECT_TRUE(journal_->read().empty());
  EXPECT_EQ(manager_.currentCaptureDeviceId(), std::nullopt);
}

TEST_F(WebcamSessionManagerTest, ACameraThatCannotBeOpenedAnswersItsErrorAndLeavesNoSession) {
  std::optional<QString> error;
  // Only an answer with an error ends the wait below; a start that succeeded by mistake would run
  // into the time limit.
  manager_.startSession(camera(QStringLiteral("broken")), [&error](std::optional<QString> e) { error = e; });
  ASSERT_TRUE(waitUntil([&error] { return error.has_value(); }));
  EXPECT_EQ(*error, "The camera cannot be opened.");
  EXPECT_EQ(manager_.currentCaptureDeviceId(), std::nullopt);
}

TEST_F(WebcamSessionManagerTest, AStopWithoutACameraStillCallsBack) {
  bool stopped = false;
  // Callers may depend on this callback to go on, so it has to come even with nothing to stop.
  manager_.stopSession([&stopped] { stopped = true; });
  ASSERT_TRUE(waitUntil([&stopped] { return stopped; }));
}

TEST(TestPatternCameraTest, MovesItsPictureOverTheKnownBackground) {
  // The variable holds for the whole process, so it is set before the manager is made and removed
  // again after the block.
  qputenv("KELVO_TEST_PATTERN_CAMERA", "1");
  std::vector<QImage> frames;
  {
    // The block ends the manager before the frames are examined. The vector is declared outside
    // because the receiver refers to it.
    WebcamSessionManager manager;
    manager.setFrameReceiver([&frames](const QImage& frame) { frames.push_back(frame); });
    // The outer optional tells whether an answer came, the inner one whether it was an error.
    std::optional<std::optional<QString>> answer;
    manager.startSession(camera(test_pattern_camera::id), [&answer](std::optional<QString> e) { answer = e; });
    ASSERT_TRUE(waitUntil([&answer] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
    // Several frames are needed, because the test compares the first with the last to see
    // movement.
    ASSERT_TRUE(waitUntil([&frames] { return frames.size() >= 3; }));
  }
  qunsetenv("KELVO_TEST_PATTERN_CAMERA");
  EXPECT_EQ(frames.front().size(), QSize(640, 480));
  // The centre of the 640 by 480 picture has to stay background, so the moving part must not cover
  // it in this frame.
  EXPECT_EQ(frames.back().pixel(320, 240), test_pattern_camera::backgroundColor);
  EXPECT_NE(frames.front(), frames.back());
}

TEST(TestPatternCameraTest, IsNotThereUnlessAsked) {
  // Clears a value that the test run may have inherited from its environment.
  qunsetenv("KELVO_TEST_PATTERN_CAMERA");
  std::unique_ptr<CameraSession> session = CameraSession::make();
  EXPECT_TRUE(session->start(test_pattern_camera::id).has_value());
  EXPECT_FALSE(session->isRunning());
}

TEST(CameraFormatLadderTest, AsksForTheLargestCommonSizesFirst) {
  // The list comparison includes the order, so a new size has to be added at its place by size.
  EXPECT_EQ(cameraFormatLadder(), (QList<QSize>{{1920, 1080}, {1280, 720}, {960, 540}, {640, 480}, {352, 288}, {320, 240}}));
}

}  // namespace
}  // namespace kelvo
