/*
 * Draws a timer-driven spinner and the button that carries it. A state change goes through
 * setButtonState to applyState, which sets the icon, the mouse handling and the spinner's
 * visibility together, so the three stay in step. The spinner is a child of the button and is
 * placed by hand whenever the button is resized.
 */
#include "capture/loading_button.h"

#include "controls/asset_catalogue.h"
#include "controls/image_helpers.h"
#include "controls/main_thread_check.h"
#include "controls/view_helpers.h"

#include <QPainter>
#include <QTimer>

namespace kelvo {

namespace {

constexpr int indicatorSize = 20;
constexpr int indicatorSpokes = 12;

}  // namespace

LoadingIndicator::LoadingIndicator(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setFixedSize(indicatorSize, indicatorSize);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Twelve steps of 80 ms make one full turn in 960 ms.
  timer_->setInterval(80);
  connect(timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % indicatorSpokes;
    update();
  });
}

bool LoadingIndicator::isAnimating() const { return timer_->isActive(); }

void LoadingIndicator::startAnimation() { timer_->start(); }

void LoadingIndicator::stopAnimation() { timer_->stop(); }

void LoadingIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(width() / 2.0, height() / 2.0);
  for (int spoke = 0; spoke < indicatorSpokes; ++spoke) {
    // The spoke at step_ has age 0 and is opaque; older ones fade. Adding the spoke count keeps
    // the remainder from going negative: step 2 and spoke 5 give (2 - 5 + 12) % 12 = 9, an alpha
    // of 0.25.
    const int age = (step_ - spoke + indicatorSpokes) % indicatorSpokes;
    QColor color(Qt::black);
    color.setAlphaF(static_cast<float>(1.0 - age / static_cast<double>(indicatorSpokes)));
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, -4), QPointF(0, -8));
    painter.rotate(360.0 / indicatorSpokes);
  }
}

LoadingButton::LoadingButton(QWidget* parent) : QPushButton(parent), loadingIndicator_(new LoadingIndicator(this)) {
  setFlat(true);
  setFocusPolicy(Qt::NoFocus);
  setStyleSheet(QStringLiteral("QPushButton { border: none; background: rgba(0, 0, 0, 1%); }"));
  // Both calls are virtual but run during construction, so an override in a subclass is not
  // reached from here.
  setupLoadingIndicator();
  applyState(buttonState_);
}

void LoadingButton::setUserInteractionEnabled(bool enabled) {
  checkMainThread("LoadingButton::setUserInteractionEnabled");
  isUserInteractionEnabled_ = enabled;
  // Clicks then reach whatever lies beneath, as if the button were not there.
  setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void LoadingButton::setButtonState(LoadingButtonState state) {
  checkMainThread("LoadingButton::setButtonState");
  buttonState_ = state;
  applyState(state);
}

void LoadingButton::setImageNamed(const QString& name) {
  checkMainThread("LoadingButton::setImageNamed");
  const QIcon image = AssetCatalogue::image(name);
  if (image.isNull()) {
    // The name is cleared along with the icon, so that imageName() keeps matching what is shown.
    imageName_.clear();
    setIcon(QIcon());
    return;
  }
  imageName_ = name;
  setIcon(image);
  setIconSize(imageSize(image));
}

void LoadingButton::setupLoadingIndicator() {
  clampColors(loadingIndicator_, Qt::black);
  // The timer runs on while the indicator is hidden, so applyState only has to show or hide it.
  loadingIndicator_->startAnimation();
  loadingIndicator_->hide();
}

void LoadingButton::applyState(LoadingButtonState state) {
  switch (state) {
    case LoadingButtonState::notLoading:
    // A ticking timer looks and behaves like the idle state: the button can still be pressed.
    case LoadingButtonState::timerTicking:
      setImageNamed(QStringLiteral("icon_shutter"));
      setUserInteractionEnabled(true);
      loadingIndicator_->hide();
      break;
    case LoadingButtonState::loading:
      setImageNamed(QStringLiteral("icon_shutter"));
      setUserInteractionEnabled(false);
      loadingIndicator_->show();
      break;
    case LoadingButtonState::recording:
      setImageNamed(QStringLiteral("icon_screencast_stop"));
      setUserInteractionEnabled(true);
      loadingIndicator_->hide();
      break;
  }
}

void LoadingButton::resizeEvent(QResizeEvent* event) {
  QPushButton::resizeEvent(event);
  // No layout manages the indicator, so it is centred here: a 48 pixel wide button puts it at x =
  // 14.
  loadingIndicator_->move((width() - indicatorSize) / 2, (height() - indicatorSize) / 2);
}

}  // namespace kelvo
