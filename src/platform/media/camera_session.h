#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

// The camera that paints a moving test pattern instead of a picture, for
// tests and machines without a camera. It is listed among the cameras when
// KELVO_TEST_PATTERN_CAMERA is set to 1.
namespace test_pattern_camera {
inline const QString id = QStringLiteral("kelvo-test-pattern");
inline const QString name = QStringLiteral("Test Pattern");
// The pattern's background: everywhere except the band that moves along
// its top sixth.
inline constexpr QRgb backgroundColor = 0xff20c040;
bool isListed();
}  // namespace test_pattern_camera

// The picture sizes a camera is asked for, best first; the first one the
// device offers is taken, else its own default.
const QList<QSize>& cameraFormatLadder();

// One running camera: a Qt Multimedia camera (V4L2) or the test pattern.
// Made, started and stopped on one thread that runs a Qt event loop; frames
// reach the handler on a thread of the media system's choosing.
class CameraSession {
 public:
  using FrameHandler = std::function<void(const QImage&)>;

  virtual ~CameraSession() = default;

  // Opens the camera with `deviceId` and starts it; an error text when it
  // cannot be opened or is not connected.
  virtual std::optional<QString> start(const QString& deviceId) = 0;
  // The same session with another camera; on failure the session is left
  // without a camera.
  virtual std::optional<QString> switchDevice(const QString& deviceId) = 0;
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
  // The size picked from the ladder; empty before a start.
  virtual QSize format() const = 0;

  virtual void setFrameHandler(FrameHandler handler) = 0;

  static std::unique_ptr<CameraSession> make();
};

}  // namespace kelvo
