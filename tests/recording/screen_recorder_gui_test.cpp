#include "platform/media/session_interruptions.h"
#include "platform/screen/screen_grabber.h"
#include "recording/engine/modern_screen_recorder.h"
#include "recording/movie_probe.h"
#include "recording/recording_fakes.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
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
    QTest::qWait(150);
    return true;
  }
  void run() { timer_.start(); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), sequence[index_]); }

 private:
  QTimer timer_;
  int index_ = 0;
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

  QTemporaryDir dir;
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
  ASSERT_EQ(recorder->start(), std::nullopt);
  window.run();
  QTest::qWait(2000);
  stopAndWait(*recorder);
  EXPECT_EQ(recorder->droppedFrames(), 0);

  const MovieProbe probe = probeMovie(path());
  ASSERT_TRUE(probe.readable);
  ASSERT_EQ(probe.count(QStringLiteral("video")), 1);
  EXPECT_EQ(probe.count(QStringLiteral("audio")), 0);
  const MovieStream* video = probe.first(QStringLiteral("video"));
  EXPECT_EQ(video->codec, QStringLiteral("h264"));
  EXPECT_EQ(QSize(video->width, video->height), QSize(240, 180));
  EXPECT_NEAR(probe.duration, 2.0, 0.2);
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
  ASSERT_EQ(recorder->start(), std::nullopt);
  window.run();
  QTest::qWait(1000);
  recorder->pause();
  QTest::qWait(3000);
  recorder->resume();
  QTest::qWait(1000);
  stopAndWait(*recorder);

  EXPECT_NEAR(probeMovie(path()).duration, 2.0, 0.25);
  const std::vector<double> times = videoPacketTimes(path());
  ASSERT_GT(times.size(), 40u);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << i;
}

TEST(SessionInterruptionsTest, OnlyTheScreenSaverServiceItselfCanInterrupt) {
  QDBusConnection owner = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver-owner"));
  QDBusConnection faker = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver-faker"));
  ASSERT_TRUE(owner.isConnected());
  ASSERT_TRUE(owner.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

  std::unique_ptr<SessionInterruptions> interruptions = SessionInterruptions::system();
  int interrupted = 0;
  interruptions->startObserving([&interrupted] { ++interrupted; });
  auto emitFrom = [](QDBusConnection& connection, bool active) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                     QStringLiteral("org.freedesktop.ScreenSaver"),
                                                     QStringLiteral("ActiveChanged"));
    signal << active;
    connection.send(signal);
  };
  emitFrom(faker, true);
  QTest::qWait(300);
  EXPECT_EQ(interrupted, 0);
  emitFrom(owner, false);  // The screen saver ending is no interruption.
  emitFrom(owner, true);
  EXPECT_TRUE(QTest::qWaitFor([&interrupted] { return interrupted == 1; }, 3000));
  interruptions->stopObserving();
  emitFrom(owner, true);
  QTest::qWait(300);
  EXPECT_EQ(interrupted, 1);

  owner.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
  QDBusConnection::disconnectFromBus(QStringLiteral("saver-owner"));
  QDBusConnection::disconnectFromBus(QStringLiteral("saver-faker"));
}

}  // namespace
}  // namespace kelvo
