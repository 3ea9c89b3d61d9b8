#pragma once

#include "core/draggable.h"
#include "core/webcam_scene.h"
#include "core/webcam_scene_host.h"
#include "recording/webcam/webcam_frame_transformer.h"
#include "recording/webcam/webcam_session_manager.h"

#include <QEasingCurve>
#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class UserDefaults;
class WebcamSceneErrorsPresenter;
class WebcamView;

// Where the webcam's two stored values live.
struct WebcamSceneSettings {
  static inline const QString stickyPlaceKey = QStringLiteral("stickyPlace");
  static inline const QString sizeKey = QStringLiteral("webcamSizeDimensions");
  static constexpr double webcamDefaultSide = 120;
};

// The live camera over the area being captured. In sticky mode a circle of
// the user's size rests at one of eight places inside the selection, is
// dragged within it, snaps to the nearest place when dropped and is resized
// by its one knob; in duet mode a rounded rectangle covers the selection's
// left half. A double click switches between the two. The place and the
// size are remembered in the user defaults. Main thread.
class WebcamSceneManager final : public WebcamScene, public WebcamKnobDelegate {
 public:
  static constexpr std::chrono::milliseconds snapDuration{250};
  static constexpr double fitMargin = 15;

  WebcamSceneManager(std::shared_ptr<WebcamSceneHost> host, std::shared_ptr<WebcamSceneErrorsPresenter> errors,
                     UserDefaults& defaults, WebcamSessionManager::MakeSession makeSession = {});
  ~WebcamSceneManager() override;

  // WebcamScene
  WebcamSceneMode mode() const override { return mode_; }
  void updateWebcamFrame(const QRectF& frame, std::chrono::milliseconds animation = {}) override;
  void removeWebcam(std::function<void()> completion = {}) override;
  void removeKnobs() override;
  void presentWebcam(const CaptureDevice& device) override;
  void setDelegate(WebcamSceneDelegate* delegate) override { delegate_ = delegate; }
  void setRecordingActive(bool active) override;

  // WebcamKnobDelegate
  void resizeWebcam(const QRectF& proposed) override;
  void resizeEnded() override;

  // The sticky layout over `source`, as the selection's size changed; the
  // fit test applies.
  void sourceFrameChanged(const QRectF& source, std::chrono::milliseconds animation = {});
  // Duet mode over `source`.
  void setWebcamFrameAsHalfLeftSize(const QRectF& source, std::chrono::milliseconds animation = {});

  // What tests and the recording read.
  WebcamView* webcamView() const { return view_.get(); }
  QRectF webcamFrame() const { return frame_; }
  std::optional<QRectF> lastSourceFrame() const { return lastSourceFrame_; }
  bool webcamHidden() const { return webcamHidden_; }
  bool webcamIsBeingConfigured() const { return webcamIsBeingConfigured_; }
  bool isRecordingActive() const { return isRecordingActive_; }
  bool isAnimating() const { return animation_.state() == QAbstractAnimation::Running; }
  WebcamSessionManager& sessionManager() { return session_; }
  // The knob's corner for a stored place.
  static WebcamKnobCorner knobCorner(long long storedPlace);

 private:
  void createWebcamView(const CaptureDevice& device);
  void setWebcamFrame(const QRectF& frame, bool animated = false);
  void applyLayoutType();
  void showKnobsIfNeeded();
  void layoutStickyWebcam(const QRectF& source, std::chrono::milliseconds animation = {});
  void snapToNearestPlace(const QRectF& frame);
  void toggleMode();
  void handleDraggableEvent(const DraggableEvent& event);
  void movementCompleted();
  void animateTo(const QRectF& target, std::chrono::milliseconds duration, QEasingCurve curve,
                 std::function<void()> completion = {});
  void endLoading();

  long long storedPlaceRaw() const;
  WebcamStickyPlace storedPlace() const;
  double storedSide() const;

  std::shared_ptr<WebcamSceneHost> host_;
  WebcamSceneDelegate* delegate_ = nullptr;
  std::weak_ptr<WebcamSceneErrorsPresenter> errorPresenter_;
  UserDefaults& defaults_;
  std::unique_ptr<WebcamView> view_;
  QRectF frame_;
  WebcamFrameTransformer framesTransformer_;
  WebcamSessionManager session_;
  WebcamSceneMode mode_ = WebcamSceneMode::sticky;
  std::optional<QRectF> lastSourceFrame_;
  bool webcamIsBeingConfigured_ = false;
  bool isRecordingActive_ = false;
  bool webcamHidden_ = false;
  QVariantAnimation animation_;
  std::function<void()> animationCompletion_;
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace kelvo
