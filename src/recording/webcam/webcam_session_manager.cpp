/*
 * Moves camera work off the main thread. Starts, switches and stops are queued to a worker object
 * living on a private thread, so they run in call order and `session_` is touched on that thread
 * alone. The outcome of a start or switch returns through the main queue. Frames take a separate
 * path: the camera's handler puts each one into a shared one-image slot, and a main-queue task
 * hands the newest to the receiver. `mutex_` guards just the current device id, which the getter
 * reads from the caller's thread.
 */
#include "recording/webcam/webcam_session_manager.h"

#include "platform/dispatch/dispatch_labels.h"
#include "platform/dispatch/main_queue.h"
#include "platform/media/camera_session.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace kelvo {

// The newest frame waiting for the main thread.
struct WebcamSessionManager::Frames {
  std::mutex mutex;
  QImage pending;
  bool posted = false;
  std::function<void(const QImage&)> receiver;  // main thread only

  // If three frames arrive while the main thread is busy, the first posts a task, the next two
  // only replace `pending`, and the task delivers the third.
  static void offer(const std::shared_ptr<Frames>& frames, const QImage& image) {
    {
      std::lock_guard lock(frames->mutex);
      frames->pending = image;
      if (frames->posted) return;
      frames->posted = true;
    }
    std::weak_ptr<Frames> weak = frames;
    MainQueue::async([weak] {
      const std::shared_ptr<Frames> self = weak.lock();
      if (!self) return;
      QImage image;
      {
        std::lock_guard lock(self->mutex);
        image = std::move(self->pending);
        self->pending = QImage();
        // Cleared under the same lock that takes the image, so a frame arriving after this posts a
        // new task instead of being left waiting.
        self->posted = false;
      }
      // Runs with the lock released, so a slow receiver doesn't hold up the next offer.
      if (self->receiver && !image.isNull()) self->receiver(image);
    });
  }
};

WebcamSessionManager::WebcamSessionManager(MakeSession makeSession)
    : makeSession_(makeSession ? std::move(makeSession) : MakeSession([] { return CameraSession::make(); })),
      thread_(std::make_unique<QThread>()),
      frames_(std::make_shared<Frames>()) {
  // Linux thread names hold at most 15 characters, so the end of the label is kept.
  thread_->setObjectName(QString::fromLatin1(kWebcamSessionQueueLabel).right(15));
  worker_ = new QObject;
  worker_->moveToThread(thread_.get());
  QObject::connect(thread_.get(), &QThread::finished, worker_, &QObject::deleteLater);
  thread_->start();
}

WebcamSessionManager::~WebcamSessionManager() {
  *alive_ = false;
  // Waits behind the blocks already queued and stops the camera on its own thread; this has to
  // come before quit(), because a queued call needs the thread's event loop.
  sync([this] { release(); });
  thread_->quit();
  thread_->wait();
}

void WebcamSessionManager::async(std::function<void()> block) {
  QMetaObject::invokeMethod(worker_, std::move(block), Qt::QueuedConnection);
}

void WebcamSessionManager::sync(const std::function<void()>& block) {
  // A blocking queued call made from the session thread would wait for itself forever, so the
  // block runs directly there.
  if (QThread::currentThread() == thread_.get()) {
    block();
    return;
  }
  QMetaObject::invokeMethod(worker_, block, Qt::BlockingQueuedConnection);
}

void WebcamSessionManager::release() {
  if (session_) session_->stop();
  session_.reset();
  std::lock_guard lock(mutex_);
  currentCaptureDeviceId_.reset();
}

void WebcamSessionManager::startSession(const CaptureDevice& device, ErrorCompletion completion) {
  sessionIsBeingSetup_ = true;
  std::weak_ptr<bool> alive = alive_;
  async([this, alive, device, completion = std::move(completion)] {
    if (alive.expired()) return;
    // Comes before the new start is tried, so a failed start leaves neither a session nor a device
    // id.
    release();
    std::unique_ptr<CameraSession> session = makeSession_();
    std::weak_ptr<Frames> frames = frames_;
    session->setFrameHandler([frames](const QImage& image) {
      if (const std::shared_ptr<Frames> f = frames.lock()) Frames::offer(f, image);
    });
    std::optional<QString> error = session->start(device.uniqueID);
    if (!error) {
      session_ = std::move(session);
      std::lock_guard lock(mutex_);
      currentCaptureDeviceId_ = device.uniqueID;
    }
    MainQueue::async([this, alive, error, completion] {
      if (alive.expired()) return;
      sessionIsBeingSetup_ = false;
      if (completion) completion(error);
    });
  });
}

void WebcamSessionManager::switchDevice(const CaptureDevice& device, ErrorCompletion completion) {
  std::weak_ptr<bool> alive = alive_;
  async([this, alive, device, completion = std::move(completion)] {
    if (alive.expired()) return;
    std::optional<QString> error;
    if (session_) {
      // A failed switch leaves the previous device id in place.
      error = session_->switchDevice(device.uniqueID);
      if (!error) {
        std::lock_guard lock(mutex_);
        currentCaptureDeviceId_ = device.uniqueID;
      }
    }
    MainQueue::async([alive, error, completion] {
      if (!alive.expired() && completion) completion(error);
    });
  });
}

void WebcamSessionManager::stopSession(std::function<void()> completion) {
  async([this, completion = std::move(completion)] {
    release();
    if (completion) completion();
  });
}

std::optional<QString> WebcamSessionManager::currentCaptureDeviceId() const {
  std::lock_guard lock(mutex_);
  return currentCaptureDeviceId_;
}

void WebcamSessionManager::setFrameReceiver(std::function<void(const QImage&)> receiver) {
  frames_->receiver = std::move(receiver);
}

}  // namespace kelvo
