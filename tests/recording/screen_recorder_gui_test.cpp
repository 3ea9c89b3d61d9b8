#include "capture/desktop_input.h"
#include "platform/media/session_interruptions.h"
#include "platform/screen/screen_grabber.h"
#include "recording/engine/modern_screen_recorder.h"
#include "recording/movie_probe.h"
#include "recording/recording_fakes.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace kelvo {
namespace {

using namespace kelvo::testing;

// The colours the window shows, one after another.
const QList<QColor> sequence{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan, Qt::white};

// A window that shows the next colour of the sequence every `stepMs`.
class ColourWindow final : public QWidget {
 public:
  ColourWindow(const QRect& geometry, int stepMs) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setGeometry(geometry);
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setInterval(stepMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      index_ = std::min<int>(index_ + 1, static_cast<int>(sequence.size()) - 1);
      repaint();
    });
  }
  bool showAndWait() {
    show();
    raise();
    if (!QTest::qWaitForWindowExposed(this)) return false;
    return test::waitUntil([this] { return showsOnTheScreen(sequence[index_]); });
  }
  void run() { timer_.start(); }
  // Once the window painted its last colour: waits until the screen shows it.
  bool waitForTheLastColour() {
    return test::waitUntil([this] { return index_ == sequence.size() - 1 && showsOnTheScreen(sequence.last()); },
                           10000);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), sequence[index_]); }

 private:
  bool showsOnTheScreen(const QColor& colour) const {
    const QRect area = geometry();
    return test::rootPixelIs(area.topLeft() + QPoint(2, 2), colour) && test::rootPixelIs(area.center(), colour) &&
           test::rootPixelIs(area.bottomRight() - QPoint(2, 2), colour);
  }

  QTimer timer_;
  int index_ = 0;
};

// The desktop's frames, counted as they are handed on.
class CountedFrameSource final : public ScreenFrameSource {
 public:
  CountedFrameSource(std::unique_ptr<ScreenFrameSource> source, std::shared_ptr<std::atomic<int>> delivered)
      : source_(std::move(source)), delivered_(std::move(delivered)) {}
  QString start(FrameHandler handler) override {
    return source_->start([handler = std::move(handler), delivered = delivered_](ScreenFrame frame) {
      handler(std::move(frame));
      ++*delivered;
    });
  }
  void stop() override { source_->stop(); }

 private:
  std::unique_ptr<ScreenFrameSource> source_;
  std::shared_ptr<std::atomic<int>> delivered_;
};

class NoInterruptions final : public SessionInterruptions {
 public:
  void startObserving(std::function<void()>) override {}
  void stopObserving() override {}
};

class ScreenRecorderDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Monitor& monitor : ScreenGrabber::system()->monitors()) {
      if (monitor.primary) primary = monitor;
    }
    ASSERT_TRUE(primary) << "the test desktop has a primary monitor";
    screen.id = primary->name;
    screen.frame = QRectF(0, 0, primary->geometry.width(), primary->geometry.height());
  }

  // Records the window's area (an odd-sized selection) of the primary
  // monitor on the desktop.
  std::shared_ptr<ModernScreenRecorder> make(const QRect& area) {
    ModernScreenRecorder::Input input;
    input.destination = QUrl::fromLocalFile(path());
    input.screen = screen;
    input.selectionRectangle = QRectF(area.translated(-primary->geometry.topLeft()));
    input.quality = VideoQuality::high;
    ModernScreenRecorder::Environment environment = ModernScreenRecorder::Environment::standard();
    environment.makeInterruptions = [] { return std::make_unique<NoInterruptions>(); };
    environment.makeFrameSource = [delivered = delivered,
                                   make = environment.makeFrameSource](const QRect& rect, int framesPerSecond) {
      return std::unique_ptr<ScreenFrameSource>(
          std::make_unique<CountedFrameSource>(make(rect, framesPerSecond), delivered));
    };
    QString error;
    auto recorder = ModernScreenRecorder::make(input, false, nullptr, environment, &error);
    EXPECT_NE(recorder, nullptr) << error.toStdString();
    return recorder;
  }

  void stopAndWait(ModernScreenRecorder& recorder) {
    bool done = false;
    recorder.stop([&done] { done = true; });
    ASSERT_TRUE(waitUntil([&done] { return done; }));
  }

  QString path() const { return dir.filePath(QStringLiteral("Screen Cast.mp4")); }

  // Returns once the movie holds `seconds` of frames at 30 a second.
  static bool recordedSeconds(ModernScreenRecorder& recorder, double seconds) {
    const int frames = static_cast<int>(seconds * 30 + 0.5);
    return waitUntil([&] { return recorder.framesWritten() >= frames; });
  }

  // Returns once a frame grabbed after the call has been handed to the
  // recorder: the grab of the second frame after the call starts after it.
  bool grabbedAfterNow(int frames = 2) {
    const int after = delivered->load() + frames;
    return waitUntil([&] { return delivered->load() >= after; });
  }

  QTemporaryDir dir;
  std::shared_ptr<std::atomic<int>> delivered = std::make_shared<std::atomic<int>>(0);
  std::optional<Monitor> primary;
  Screen screen;
};

bool sameColour(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

TEST_F(ScreenRecorderDesktopTest, RecordsTheWindowsColoursInOrderAtTheEvenOutputSize) {
  const QRect area(primary->geometry.topLeft() + QPoint(101, 77), QSize(241, 181));
  ColourWindow window(area, 280);
  ASSERT_TRUE(window.showAndWait());
  auto recorder = make(area);
  ASSERT_NE(recorder, nullptr);
  QElapsedTimer running;
  running.start();
  ASSERT_EQ(recorder->start(), std::nullopt);
  window.run();
  // Two seconds of movie, and the window's last colour in it.
  ASSERT_TRUE(recordedSeconds(*recorder, 2.0));
  ASSERT_TRUE(window.waitForTheLastColour());
  ASSERT_TRUE(test::xServerCaughtUp());
  ASSERT_TRUE(grabbedAfterNow());
  stopAndWait(*recorder);
  const double ranFor = static_cast<double>(running.nsecsElapsed()) / 1e9;
  EXPECT_EQ(recorder->droppedFrames(), 0);

  const MovieProbe probe = probeMovie(path());
  ASSERT_TRUE(probe.readable);
  ASSERT_EQ(probe.count(QStringLiteral("video")), 1);
  EXPECT_EQ(probe.count(QStringLiteral("audio")), 0);
  const MovieStream* video = probe.first(QStringLiteral("video"));
  EXPECT_EQ(video->codec, QStringLiteral("h264"));
  EXPECT_EQ(QSize(video->width, video->height), QSize(240, 180));
  // At least the seconds waited for, at most as long as it ran.
  EXPECT_GE(probe.duration, 2.0 - 0.01);
  EXPECT_LE(probe.duration, ranFor + 0.05);
  // The display's frames at 30 a second, whatever the grabber's timing.
  EXPECT_EQ(video->averageFrameRate, QStringLiteral("30/1"));
  EXPECT_EQ(video->baseFrameRate, QStringLiteral("30/1"));
  EXPECT_NEAR(video->packets, video->duration * 30, 1.5);

  // The colours appear in the window's order, none left out or repeated.
  QList<QColor> seen;
  for (const QColor& colour : frameColours(path())) {
    if (seen.isEmpty() || !sameColour(seen.last(), colour)) seen.append(colour);
  }
  ASSERT_GE(seen.size(), 6);
  for (int i = 0; i < seen.size(); ++i) {
    EXPECT_TRUE(sameColour(seen[i], sequence[i])) << i << ": " << seen[i].name().toStdString();
  }
}

TEST_F(ScreenRecorderDesktopTest, APausedSpanIsCutOutWithStrictlyIncreasingTimes) {
  const QRect area(primary->geometry.topLeft() + QPoint(400, 300), QSize(160, 120));
  ColourWindow window(area, 1000);
  ASSERT_TRUE(window.showAndWait());
  auto recorder = make(area);
  ASSERT_NE(recorder, nullptr);
  QElapsedTimer running;
  running.start();
  ASSERT_EQ(recorder->start(), std::nullopt);
  window.run();
  ASSERT_TRUE(recordedSeconds(*recorder, 1.0));
  QElapsedTimer paused;
  paused.start();
  recorder->pause();
  // Three seconds of the desktop's frames go by while it is paused.
  ASSERT_TRUE(grabbedAfterNow(90));
  recorder->resume();
  const double pausedFor = static_cast<double>(paused.nsecsElapsed()) / 1e9;
  ASSERT_TRUE(recordedSeconds(*recorder, 2.0));
  stopAndWait(*recorder);
  const double ranFor = static_cast<double>(running.nsecsElapsed()) / 1e9;

  // The two seconds recorded, without the paused span.
  const double duration = probeMovie(path()).duration;
  EXPECT_GE(duration, 2.0 - 0.01);
  EXPECT_LE(duration, ranFor - pausedFor + 0.05);
  const std::vector<double> times = videoPacketTimes(path());
  ASSERT_GT(times.size(), 40u);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << i;
}

// Counts the screen saver signals that reach this process's session bus
// connection, whoever sends them: the observer on that connection has had
// each one counted here delivered by then too.
class ActiveChangedSpy final : public QObject {
  Q_OBJECT

 public:
  ActiveChangedSpy() {
    QDBusConnection::sessionBus().connect(QString(), path(), interface(), name(), this, SLOT(received(bool)));
  }
  ~ActiveChangedSpy() override {
    QDBusConnection::sessionBus().disconnect(QString(), path(), interface(), name(), this, SLOT(received(bool)));
  }
  // Returns once `count` signals have been received in all and what they
  // started on the main thread has run.
  bool waitForAll(int count) {
    return QTest::qWaitFor([&] { return received_ >= count; }) && test::waitForPostedEvents();
  }

 private Q_SLOTS:
  void received(bool) { ++received_; }

 private:
  static QString path() { return QStringLiteral("/org/freedesktop/ScreenSaver"); }
  static QString interface() { return QStringLiteral("org.freedesktop.ScreenSaver"); }
  static QString name() { return QStringLiteral("ActiveChanged"); }
  int received_ = 0;
};

TEST(SessionInterruptionsTest, OnlyTheScreenSaverServiceItselfCanInterrupt) {
  QDBusConnection owner = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver-owner"));
  QDBusConnection faker = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver-faker"));
  ASSERT_TRUE(owner.isConnected());
  ASSERT_TRUE(owner.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

  ActiveChangedSpy arrived;
  std::unique_ptr<SessionInterruptions> interruptions = SessionInterruptions::system();
  int interrupted = 0;
  interruptions->startObserving([&interrupted] { ++interrupted; });
  // A call answered by the bus after the match rules it was sent before them:
  // the bus routes what is sent from now on by them.
  const QString saver = QStringLiteral("org.freedesktop.ScreenSaver");
  ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(saver).value());
  auto emitFrom = [](QDBusConnection& connection, bool active) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                     QStringLiteral("org.freedesktop.ScreenSaver"),
                                                     QStringLiteral("ActiveChanged"));
    signal << active;
    connection.send(signal);
  };
  emitFrom(faker, true);
  ASSERT_TRUE(arrived.waitForAll(1));
  EXPECT_EQ(interrupted, 0);
  emitFrom(owner, false);  // The screen saver ending is no interruption.
  emitFrom(owner, true);
  EXPECT_TRUE(QTest::qWaitFor([&interrupted] { return interrupted == 1; }, 3000));
  interruptions->stopObserving();
  emitFrom(owner, true);
  ASSERT_TRUE(arrived.waitForAll(4));
  EXPECT_EQ(interrupted, 1);

  owner.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
  QDBusConnection::disconnectFromBus(QStringLiteral("saver-owner"));
  QDBusConnection::disconnectFromBus(QStringLiteral("saver-faker"));
}

}  // namespace
}  // namespace kelvo

#include "screen_recorder_gui_test.moc"
