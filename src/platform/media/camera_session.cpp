/*
 * Runs one camera at a time and passes its pictures to a replaceable handler. open() chooses
 * between a timer that paints the test pattern and a camera of the multimedia back end, and both
 * sources end in deliver(). start() and switchDevice() close the old source before they open the
 * next, while the handler outlives the change.
 */
#include "platform/media/camera_session.h"

#include "platform/media/multimedia_backend.h"

#include <QObject>
#include <QPainter>
#include <QTimer>

#include <mutex>

namespace kelvo {

bool test_pattern_camera::isListed() { return qEnvironmentVariable("KELVO_TEST_PATTERN_CAMERA") == QLatin1String("1"); }

const QList<QSize>& cameraFormatLadder() {
  static const QList<QSize> ladder{{1920, 1080}, {1280, 720}, {960, 540}, {640, 480}, {352, 288}, {320, 240}};
  return ladder;
}

namespace {

constexpr QSize kPatternSize(640, 480);
constexpr int kPatternFramesPerSecond = 30;

// The band is 80x80 pixels and moves 8 pixels a step: step 0 puts it at x = -80, just outside the
// left edge, step 10 at 0, and step 90 starts over.
QImage patternFrame(int step) {
  QImage image(kPatternSize, QImage::Format_RGB32);
  image.fill(QColor::fromRgb(test_pattern_camera::backgroundColor));
  QPainter painter(&image);
  const int band = kPatternSize.height() / 6;
  const int width = kPatternSize.width() / 8;
  const int x = (step * 8) % (kPatternSize.width() + width) - width;
  painter.fillRect(x, 0, width, band, Qt::white);
  return image;
}

class CameraSessionImpl final : public CameraSession {
 public:
  ~CameraSessionImpl() override { stop(); }

  std::optional<QString> start(const QString& deviceId) override {
    stop();
    return open(deviceId);
  }

  std::optional<QString> switchDevice(const QString& deviceId) override {
    close();
    return open(deviceId);
  }

  void stop() override { close(); }

  bool isRunning() const override { return pattern_ || (camera_ && camera_->isActive()); }
  QSize format() const override { return format_; }

  void setFrameHandler(FrameHandler handler) override {
    std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
  }

 private:
  // The handler runs with the mutex held, so setFrameHandler() returns only when no call of the
  // old handler is under way. A handler must not call setFrameHandler() itself: it would deadlock.
  void deliver(const QImage& image) {
    std::lock_guard lock(handlerMutex_);
    if (handler_) handler_(image);
  }

  std::optional<QString> open(const QString& deviceId) {
    if (deviceId == test_pattern_camera::id && test_pattern_camera::isListed()) {
      format_ = kPatternSize;
      pattern_ = std::make_unique<QTimer>();
      pattern_->setInterval(1000 / kPatternFramesPerSecond);
      QObject::connect(pattern_.get(), &QTimer::timeout, [this] { deliver(patternFrame(step_++)); });
      pattern_->start();
      // The first picture comes at once, on the caller's thread and before start() returns,
      // instead of one timer interval later.
      deliver(patternFrame(step_++));
      return std::nullopt;
    }
    QString missing;
    MultimediaBackend* backend = multimediaBackend(&missing);
    if (!backend) return QStringLiteral("The camera cannot be opened: %1.").arg(missing);
    camera_ = backend->makeCamera(deviceId);
    if (!camera_) return QStringLiteral("The camera is not connected.");
    QSize chosen;
    if (std::optional<QString> error =
            camera_->start(cameraFormatLadder(), [this](const QImage& image) { deliver(image); }, &chosen)) {
      // Drops the camera that failed to start, so the session is left as after stop().
      close();
      return error;
    }
    format_ = chosen;
    return std::nullopt;
  }

  void close() {
    pattern_.reset();
    if (camera_) camera_->stop();
    camera_.reset();
    format_ = {};
  }

  std::unique_ptr<QTimer> pattern_;
  int step_ = 0;
  std::unique_ptr<MultimediaCamera> camera_;
  QSize format_;
  std::mutex handlerMutex_;
  FrameHandler handler_;
};

}  // namespace

std::unique_ptr<CameraSession> CameraSession::make() { return std::make_unique<CameraSessionImpl>(); }

}  // namespace kelvo
