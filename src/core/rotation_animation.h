#pragma once

#include <QObject>

namespace kelvo {

// Endless turning of an object's "rotation" property (a qreal, in radians),
// as the spinning upload indicator uses it. The property may be declared
// with Q_PROPERTY or be dynamic; the view reads it when it paints.
//
// The animation is a child of the object named "rotation"; starting again
// replaces it, so an object has at most one.

// Animates "rotation" from 0 to `angle` radians over `duration` seconds,
// again and again, until stopped.
void startRotationAnimation(QObject* layer, double angle, double duration);
// A full turn of -2π per `duration` seconds (the upload indicator: 2.0).
void startNegativeFullRotationAnimation(QObject* layer, double duration);
// A full turn of +2π per `duration` seconds.
void startPositiveFullRotationAnimation(QObject* layer, double duration);
// Removes the rotation animation, leaving "rotation" where it was.
void stopRotationAnimation(QObject* layer);

}  // namespace kelvo
