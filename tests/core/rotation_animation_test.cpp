/*
 * Checks the rotation functions through the QPropertyAnimation they leave as a child of the
 * target. A plain QObject serves as the target, its dynamic property taking the animated value.
 */
#include "core/rotation_animation.h"

#include <QPropertyAnimation>
#include <QTest>

#include <gtest/gtest.h>

#include <numbers>

namespace kelvo {
namespace {

QList<QPropertyAnimation*> rotations(QObject& layer) {
  return layer.findChildren<QPropertyAnimation*>("rotation", Qt::FindDirectChildrenOnly);
}

TEST(RotationAnimation, TurnsEndlesslyFromZeroToTheAngle) {
  QObject layer;
  startNegativeFullRotationAnimation(&layer, 2.0);
  const auto animations = rotations(layer);
  ASSERT_EQ(animations.size(), 1);
  const QPropertyAnimation* animation = animations.first();
  EXPECT_EQ(animation->propertyName(), QByteArray("rotation"));
  EXPECT_DOUBLE_EQ(animation->startValue().toDouble(), 0.0);
  // One full turn backwards in radians. The 2.0 passed above is the duration in seconds, hence
  // 2000 ms below, and does not scale the angle.
  EXPECT_DOUBLE_EQ(animation->endValue().toDouble(), -2.0 * std::numbers::pi);
  EXPECT_EQ(animation->duration(), 2000);
  EXPECT_EQ(animation->loopCount(), -1);
  EXPECT_EQ(animation->state(), QAbstractAnimation::Running);

  // The animation advances only while events run, which qWaitFor sees to.
  ASSERT_TRUE(QTest::qWaitFor([&] { return layer.property("rotation").toDouble() < 0.0; }, 5000));
  stopRotationAnimation(&layer);
}

TEST(RotationAnimation, StartingTwiceLeavesOneAnimationAndStopRemovesIt) {
  QObject layer;
  startRotationAnimation(&layer, 1.0, 0.5);
  startPositiveFullRotationAnimation(&layer, 1.0);
  const auto animations = rotations(layer);
  ASSERT_EQ(animations.size(), 1);
  // The end value belongs to the second call, so the newer animation replaced the first.
  EXPECT_DOUBLE_EQ(animations.first()->endValue().toDouble(), 2.0 * std::numbers::pi);

  stopRotationAnimation(&layer);
  EXPECT_TRUE(rotations(layer).isEmpty());
  // Stopping with nothing left to stop must be harmless.
  stopRotationAnimation(&layer);
}

}  // namespace
}  // namespace kelvo
