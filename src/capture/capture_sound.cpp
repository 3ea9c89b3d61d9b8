/*
 * Loads a sound effect once and plays it on request, even when the request comes before loading is
 * done. play() calls load() itself, then hands a ready effect to the output or leaves a flag that
 * statusChanged() acts on when the effect reports ready. A failure means silence and at most one
 * log line per object.
 */
#include "capture/capture_sound.h"

#include "controls/main_thread_check.h"
#include "platform/logging/log.h"

#include <QCoreApplication>
#include <QFile>

namespace kelvo {

CaptureSound::CaptureSound(QUrl source, Output output) : source_(std::move(source)), output_(std::move(output)) {
  // An empty output is replaced here, so the calls of output_ below need no test.
  if (!output_) output_ = [](MultimediaSoundEffect& effect) { effect.play(); };
}

CaptureSound::~CaptureSound() = default;

CaptureSound& CaptureSound::shared() {
  // Kept to the end of the program: the application owns nothing of it, and
  // a sound still playing at exit is cut off with the process.
  static CaptureSound* sound = new CaptureSound();
  return *sound;
}

void CaptureSound::load() {
  checkMainThread("CaptureSound::load");
  if (effect_) return;
  // QFile finds resources by a colon path: "qrc:/sounds/camera_shutter.wav" is looked up as
  // ":/sounds/camera_shutter.wav".
  const QString file = source_.scheme() == QStringLiteral("qrc") ? QStringLiteral(":") + source_.path()
                                                                  : source_.toLocalFile();
  if (!QFile::exists(file)) {
    // effect_ stays empty when load() fails here, so the next play() tries again; the flag keeps
    // repeated attempts from filling the log.
    if (!std::exchange(errorLogged_, true)) Log::error(QStringLiteral("The capture sound is missing: ") + file);
    return;
  }
  QString missing;
  MultimediaBackend* backend = multimediaBackend(&missing);
  if (!backend) {
    if (!std::exchange(errorLogged_, true)) Log::error(QStringLiteral("The capture sound can't be played: ") + missing);
    return;
  }
  effect_ = backend->makeSoundEffect();
  // Set before the source, so that no status change caused by setSource() goes unheard.
  effect_->setStatusChanged([this] { statusChanged(); });
  // Read on Qt's own loader thread; ready some milliseconds later.
  effect_->setSource(source_);
}

void CaptureSound::play() {
  checkMainThread("CaptureSound::play");
  load();
  if (!effect_) return;
  switch (effect_->status()) {
    case MultimediaSoundEffect::Status::ready:
      output_(*effect_);
      break;
    case MultimediaSoundEffect::Status::error:
      break;
    case MultimediaSoundEffect::Status::null:
    case MultimediaSoundEffect::Status::loading:
      playWhenLoaded_ = true;
      break;
  }
}

void CaptureSound::statusChanged() {
  switch (effect_->status()) {
    case MultimediaSoundEffect::Status::ready:
      // The flag is cleared as it is read, so a second ready report does not repeat the sound.
      if (std::exchange(playWhenLoaded_, false)) output_(*effect_);
      break;
    case MultimediaSoundEffect::Status::error:
      playWhenLoaded_ = false;
      if (!std::exchange(errorLogged_, true)) {
        Log::error(QStringLiteral("The capture sound could not be loaded: ") + source_.toString());
      }
      break;
    default:
      break;
  }
}

}  // namespace kelvo
