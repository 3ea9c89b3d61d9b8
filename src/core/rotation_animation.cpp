/*
 * Turns an object with a looping property animation that is its child and is found again by object
 * name, so callers keep no handle. Each start first stops and deletes what an earlier start left.
 * A null object is ignored.
 */
#include "core/rotation_animation.h"

#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvo {

namespace {

const char* const kRotationKey = "rotation";

}  // namespace

void stopRotationAnimation(QObject* layer) {
  if (!layer) {
    return;
  }
  // Only direct children are taken, so the rotation of an object nested inside this one keeps
  // running.
  const auto animations =
      layer->findChildren<QPropertyAnimation*>(QString::fromLatin1(kRotationKey), Qt::FindDirectChildrenOnly);
  for (QPropertyAnimation* animation : animations) {
    animation->stop();
    delete animation;
  }
}

void startRotationAnimation(QObject* layer, double angle, double duration) {
  if (!layer) {
    return;
  }
  stopRotationAnimation(layer);
  // An object with neither a declared nor a dynamic property gets a dynamic one, so the animation
  // has something to write to.
  if (layer->metaObject()->indexOfProperty(kRotationKey) < 0 && !layer->property(kRotationKey).isValid()) {
    layer->setProperty(kRotationKey, 0.0);
  }
  auto* animation = new QPropertyAnimation(layer, kRotationKey, layer);
  animation->setObjectName(QString::fromLatin1(kRotationKey));
  animation->setStartValue(0.0);
  animation->setEndValue(angle);
  const double milliseconds = std::isfinite(duration) ? duration * 1000.0 : 0.0;
  // Clamping comes before the cast, so the value fits an int and is never 0: 2.0 seconds give
  // 2000, while zero, negative or non-finite ones give 1.
  animation->setDuration(static_cast<int>(std::clamp(milliseconds, 1.0, 1.0e9)));
  animation->setLoopCount(-1);
  animation->start();
}

void startNegativeFullRotationAnimation(QObject* layer, double duration) {
  startRotationAnimation(layer, -2.0 * std::numbers::pi, duration);
}

void startPositiveFullRotationAnimation(QObject* layer, double duration) {
  startRotationAnimation(layer, 2.0 * std::numbers::pi, duration);
}

}  // namespace kelvo
