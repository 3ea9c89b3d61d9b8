#include "capture/capture_sound.h"

#include "platform/logging/log.h"

#include <QCoreApplication>
#include <QFile>
#include <QSoundEffect>

namespace kelvo {

void CaptureSound::play() {
  if (!QFile::exists(QStringLiteral(":/sounds/camera_shutter.wav"))) {
    Log::error(QStringLiteral("The capture sound is missing from the resources"));
    return;
  }
  // One effect for the life of the program, loaded once.
  static QSoundEffect* effect = [] {
    auto* made = new QSoundEffect(QCoreApplication::instance());
    made->setSource(resource());
    return made;
  }();
  effect->play();
}

}  // namespace kelvo
