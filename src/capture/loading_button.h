#pragma once

#include <QPushButton>
#include <QString>

class QTimer;

namespace kelvo {

enum class LoadingButtonState { notLoading, loading, recording, timerTicking };

// The small spinning wheel of the shutter button.
class LoadingIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit LoadingIndicator(QWidget* parent = nullptr);
  bool isAnimating() const;
  void startAnimation();
  void stopAnimation();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* timer_;
  int step_ = 0;
};

// The shutter button of a capture toolbar. Its state sets its image and
// whether it takes the mouse: while loading, clicks fall through it and its
// spinner turns.
class LoadingButton : public QPushButton {
  Q_OBJECT

 public:
  explicit LoadingButton(QWidget* parent = nullptr);

  bool isUserInteractionEnabled() const { return isUserInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled);

  LoadingButtonState buttonState() const { return buttonState_; }
  void setButtonState(LoadingButtonState state);

  LoadingIndicator* loadingIndicator() const { return loadingIndicator_; }

  // The name of the image the button shows; empty when it shows none.
  const QString& imageName() const { return imageName_; }
  // Shows the image of that name at its own size; a name the program has no
  // image for leaves the button without one.
  void setImageNamed(const QString& name);

 protected:
  virtual void setupLoadingIndicator();
  virtual void applyState(LoadingButtonState state);
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool isUserInteractionEnabled_ = true;
  LoadingButtonState buttonState_ = LoadingButtonState::notLoading;
  LoadingIndicator* loadingIndicator_;
  QString imageName_;
};

}  // namespace kelvo
