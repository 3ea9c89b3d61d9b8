#pragma once

// A drag between programs as xdotool makes it: slow enough for the source
// and the target to trade their messages, while the caller's loop runs.
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace kelvo::test {

// Presses at `from`, moves to `to` in ten steps and lets go.
inline bool slowDrag(QPoint from, QPoint to) {
  QStringList steps{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                    QStringLiteral("sleep"),     QStringLiteral("0.3"),      QStringLiteral("mousedown"),
                    QStringLiteral("1"),         QStringLiteral("sleep"),    QStringLiteral("0.2")};
  for (int step = 1; step <= 10; ++step) {
    const QPoint at = from + (to - from) * step / 10;
    steps << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y()) << QStringLiteral("sleep")
          << QStringLiteral("0.1");
  }
  steps << QStringLiteral("sleep") << QStringLiteral("0.5") << QStringLiteral("mouseup") << QStringLiteral("1");
  QProcess pointer;
  pointer.start(QStringLiteral("xdotool"), steps);
  const bool done = QTest::qWaitFor([&] { return pointer.state() == QProcess::NotRunning; }, 20000);
  return done && pointer.exitStatus() == QProcess::NormalExit && pointer.exitCode() == 0;
}

}  // namespace kelvo::test
