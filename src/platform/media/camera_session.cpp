#include "platform/media/camera_session.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QObject>
#include <QPainter>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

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
      deliver(patternFrame(step_++));
      return std::nullopt;
    }
    std::optional<QCameraDevice> device;
    for (const QCameraDevice& candidate : QMediaDevices::videoInputs()) {
      if (QString::fromUtf8(candidate.id()) == deviceId) device = candidate;
    }
    if (!device) return QStringLiteral("The camera is not connected.");

    camera_ = std::make_unique<QCamera>(*device);
    const QList<QCameraFormat> formats = device->videoFormats();
    for (const QSize& size : cameraFormatLadder()) {
      const auto found = std::find_if(formats.begin(), formats.end(),
                                      [&size](const QCameraFormat& f) { return f.resolution() == size; });
      if (found == formats.end()) continue;
      camera_->setCameraFormat(*found);
      format_ = size;
      break;
    }
    sink_ = std::make_unique<QVideoSink>();
    QObject::connect(sink_.get(), &QVideoSink::videoFrameChanged, [this](const QVideoFrame& frame) {
      if (frame.isValid()) deliver(frame.toImage());
    });
    capture_ = std::make_unique<QMediaCaptureSession>();
    capture_->setCamera(camera_.get());
    capture_->setVideoSink(sink_.get());
    camera_->start();
    if (camera_->error() != QCamera::NoError) {
      const QString message = camera_->errorString().isEmpty() ? QStringLiteral("The camera cannot be opened.")
                                                               : camera_->errorString();
      close();
      return message;
    }
    return std::nullopt;
  }

  void close() {
    pattern_.reset();
    if (camera_) camera_->stop();
    capture_.reset();
    sink_.reset();
    camera_.reset();
    format_ = {};
  }

  std::unique_ptr<QTimer> pattern_;
  int step_ = 0;
  std::unique_ptr<QCamera> camera_;
  std::unique_ptr<QVideoSink> sink_;
  std::unique_ptr<QMediaCaptureSession> capture_;
  QSize format_;
  std::mutex handlerMutex_;
  FrameHandler handler_;
};

}  // namespace

std::unique_ptr<CameraSession> CameraSession::make() { return std::make_unique<CameraSessionImpl>(); }

}  // namespace kelvo
