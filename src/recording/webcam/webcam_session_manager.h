#pragma once

#include "core/input_settings.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
class QObject;

namespace kelvo {

class CameraSession;

// Runs the camera behind the webcam overlay. Starts, switches and stops run
// one after another on the session's own thread ("com.webcamsession.queue");
// starts and switches answer on the main queue, stops on the session thread.
// Frames reach the receiver on the main thread, the newest one only when
// the main thread falls behind.
class WebcamSessionManager {
 public:
  using ErrorCompletion = std::function<void(std::optional<QString> error)>;
  using MakeSession = std::function<std::unique_ptr<CameraSession>()>;

  explicit WebcamSessionManager(MakeSession makeSession = {});
  ~WebcamSessionManager();

  WebcamSessionManager(const WebcamSessionManager&) = delete;
  WebcamSessionManager& operator=(const WebcamSessionManager&) = delete;

  // Stops any running camera first.
  void startSession(const CaptureDevice& device, ErrorCompletion completion);
  // Without a running camera: nothing changes, no error.
  void switchDevice(const CaptureDevice& device, ErrorCompletion completion);
  void stopSession(std::function<void()> completion = {});
  // Runs `block` on the session thread and waits for it.
  void sync(const std::function<void()>& block);

  std::optional<QString> currentCaptureDeviceId() const;
  bool sessionIsBeingSetup() const { return sessionIsBeingSetup_; }

  // Main thread; none stops the delivery.
  void setFrameReceiver(std::function<void(const QImage&)> receiver);

 private:
  struct Frames;

  void async(std::function<void()> block);
  void release();

  MakeSession makeSession_;
  std::unique_ptr<QThread> thread_;
  QObject* worker_ = nullptr;
  std::unique_ptr<CameraSession> session_;  // session thread only
  mutable std::mutex mutex_;
  std::optional<QString> currentCaptureDeviceId_;
  bool sessionIsBeingSetup_ = false;
  std::shared_ptr<Frames> frames_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelvo
