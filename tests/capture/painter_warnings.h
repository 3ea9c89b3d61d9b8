#pragma once

// Records what Qt reports about painting while a test shows windows:
// "QPainter::begin: A paint device can only be painted by one painter at a
// time" and the "Painter not active" lines that follow it mean that some
// part of a window was not drawn.

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kelvo::test {

// Installs a message handler for its lifetime; every message still reaches
// the handler that was there before. One recorder at a time.
class PainterWarnings {
 public:
  PainterWarnings() {
    current() = this;
    previous_ = qInstallMessageHandler(&PainterWarnings::handle);
  }
  ~PainterWarnings() {
    qInstallMessageHandler(previous_);
    current() = nullptr;
  }
  PainterWarnings(const PainterWarnings&) = delete;
  PainterWarnings& operator=(const PainterWarnings&) = delete;

  // The painting messages so far, one a line.
  QString text() const {
    QMutexLocker lock(&mutex_);
    return lines_.join(QLatin1Char('\n'));
  }
  bool isEmpty() const {
    QMutexLocker lock(&mutex_);
    return lines_.isEmpty();
  }

 private:
  static PainterWarnings*& current() {
    static PainterWarnings* recorder = nullptr;
    return recorder;
  }

  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    PainterWarnings* recorder = current();
    if (!recorder) return;
    if (type != QtDebugMsg && type != QtInfoMsg &&
        (message.contains(QLatin1String("QPainter")) || message.contains(QLatin1String("Painter not active")))) {
      QMutexLocker lock(&recorder->mutex_);
      recorder->lines_.append(message);
    }
    if (recorder->previous_) recorder->previous_(type, context, message);
  }

  QtMessageHandler previous_ = nullptr;
  mutable QMutex mutex_;
  QStringList lines_;
};

}  // namespace kelvo::test
