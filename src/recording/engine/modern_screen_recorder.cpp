#include "recording/engine/modern_screen_recorder.h"

#include "core/mouse_highlighter_view.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"
#include "platform/media/movie_check.h"
#include "platform/media/movie_writer.h"
#include "recording/engine/audio_recorder.h"
#include "recording/engine/av_asset_writer_factory.h"
#include "recording/engine/stream_output.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace kelvo {

namespace {

qint64 nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void printLine(const char* line) {
  std::puts(line);
  std::fflush(stdout);
}

}  // namespace

ModernScreenRecorder::Environment ModernScreenRecorder::Environment::standard() {
  Environment environment;
  environment.monitor = [](const Screen& screen) -> std::optional<Monitor> {
    const std::shared_ptr<ScreenGrabber> grabber = ScreenGrabber::system();
    const DisplayID id = grabber->displayID(screen.id);
    if (id == 0) return std::nullopt;
    return grabber->monitor(id);
  };
  environment.displayID = [](const Screen& screen) { return ScreenGrabber::system()->displayID(screen.id); };
  environment.makeFrameSource = [](const QRect& rootRect, int framesPerSecond) -> std::unique_ptr<ScreenFrameSource> {
    return std::make_unique<X11FrameGrabber>(rootRect, framesPerSecond);
  };
  environment.audioSources = AudioSourceFactory::system();
  environment.makeInterruptions = [] { return SessionInterruptions::system(); };
  return environment;
}

ModernScreenRecorder::ModernScreenRecorder(Input input, bool highlightMouseClicks, Environment environment)
    : input_(std::move(input)), highlightMouseClicks_(highlightMouseClicks), environment_(std::move(environment)) {}

ModernScreenRecorder::~ModernScreenRecorder() {
  removeObservers();
  QObject::disconnect(finishingObserver_);
  // A movie being finished is waited for: it would be lost. The finishing
  // threads never hold the recorder, so none of them is the one releasing it.
  for (std::thread& finisher : finishers_) {
    if (finisher.joinable()) finisher.join();
  }
  // A recorder released while recording still leaves a complete movie.
  if (writer_ && !writer_->isFinished()) finishNow();
}

std::shared_ptr<ModernScreenRecorder> ModernScreenRecorder::make(const Input& input, bool highlightMouseClicks,
                                                                 MouseHighligtherView* mouseHighlighterView,
                                                                 Environment environment, QString* error) {
  std::shared_ptr<ModernScreenRecorder> recorder(
      new ModernScreenRecorder(input, highlightMouseClicks, std::move(environment)));
  if (mouseHighlighterView) mouseHighlighterView->setNeedHiglightMouseDuringRecording(highlightMouseClicks);
  if (const std::optional<QString> failure = recorder->makeParts()) {
    if (error) *error = *failure;
    // Nothing of a failed recorder survives, its file included.
    recorder->audioRecorder_.reset();
    recorder->streamOutput_.reset();
    recorder->writer_.reset();
    QFile::remove(input.destination.toLocalFile());
    return nullptr;
  }
  return recorder;
}

std::optional<QString> ModernScreenRecorder::makeParts() {
  const QString path = input_.destination.toLocalFile();
  if (path.isEmpty()) return QStringLiteral("The recording's destination is not a file");

  // Pixels per point of the display; 1 when the display is not known.
  const std::optional<Monitor> monitor = environment_.monitor ? environment_.monitor(input_.screen) : std::nullopt;
  int scale = 1;
  if (monitor && input_.screen.frame.width() >= 1) {
    scale = std::max(1, static_cast<int>(monitor->geometry.width() / static_cast<int>(input_.screen.frame.width())));
  }

  QString error;
  std::optional<MovieWriterSettings> settings =
      AVAssetWriterFactory::makeVideoInput(input_.selectionRectangle.size(), scale, input_.quality, &error);
  if (!settings) return error;
  settings->path = path;
  // A recording without a microphone has no sound track.
  if (input_.audioDevice) AVAssetWriterFactory::makeAudioInput(*settings);
  std::unique_ptr<MovieWriter> writer = MovieWriter::create(*settings, &error);
  if (!writer) return error;
  writer_ = std::move(writer);
  streamOutput_ = std::make_shared<StreamOutput>(writer_);

  audioRecorder_ = std::make_unique<AudioRecorder>(environment_.audioSources);
  if (input_.audioDevice) {
    if (const std::optional<QString> failure = audioRecorder_->setup(*input_.audioDevice)) return failure;
    const std::weak_ptr<StreamOutput> output = streamOutput_;
    audioRecorder_->setSamplesListener([output](const AudioChunk& chunk) {
      if (const std::shared_ptr<StreamOutput> stream = output.lock()) stream->appendAudioSampleBuffer(chunk);
    });
    // A microphone lost mid-recording ends the recording as an interruption
    // with that error: the movie is kept, and nothing goes on silently.
    const std::weak_ptr<int> alive = lifetime_;
    audioRecorder_->setFailureListener([this, alive](const QString& message) {
      MainQueue::async([this, alive, message] {
        if (alive.lock()) handleMicrophoneLoss(message);
      });
    });
    if (const std::optional<QString> failure = audioRecorder_->start()) return failure;
  }

  // The stream: the display's pixels of the rectangle.
  if (!monitor) {
    const DisplayID id = environment_.displayID ? environment_.displayID(input_.screen) : 0;
    return QStringLiteral("Can't find display with ID %1 in sharable content").arg(id);
  }
  const QRectF& rect = input_.selectionRectangle;
  rootRect_ = QRect(monitor->geometry.x() + static_cast<int>(rect.x() * scale),
                    monitor->geometry.y() + static_cast<int>(rect.y() * scale),
                    static_cast<int>(rect.width()) * scale, static_cast<int>(rect.height()) * scale);
  if (!environment_.makeFrameSource) return QStringLiteral("This system can't record the screen");
  // Grabbed at the movie's frame rate.
  frameSource_ = environment_.makeFrameSource(rootRect_, writer_->settings().frameRate);
  if (!frameSource_) return QStringLiteral("This system can't record the screen");
  return std::nullopt;
}

std::optional<QString> ModernScreenRecorder::start() {
  // Writing errors end the recording as an interruption with the error.
  const std::weak_ptr<int> alive = lifetime_;
  const std::weak_ptr<ModernScreenRecorder> weakSelf = weak_from_this();
  writer_->setErrorHandler([alive, weakSelf](const QString& error) {
    MainQueue::async([alive, weakSelf, error] {
      if (!alive.lock()) return;
      if (const auto recorder = weakSelf.lock()) recorder->handleStreamError(error);
    });
  });
  addObservers();

  const std::weak_ptr<StreamOutput> output = streamOutput_;
  const QString error = frameSource_->start([output](ScreenFrame frame) {
    if (const std::shared_ptr<StreamOutput> stream = output.lock()) stream->streamDidOutputFrame(frame);
  });
  if (!error.isEmpty()) {
    state_ = ScreenRecorderState::error;
    removeObservers();
    // Nothing was recorded: no movie is left behind.
    finishNow();
    if (const auto delegate = delegate_.lock()) delegate->screenRecorderDidFail(error);
    return error;
  }
  state_ = ScreenRecorderState::recording;
  if (const auto delegate = delegate_.lock()) delegate->screenRecorderDidStart();
  if (std::optional<QString> lost = std::exchange(pendingMicrophoneLoss_, std::nullopt)) handleMicrophoneLoss(*lost);
  return std::nullopt;
}

void ModernScreenRecorder::stop(std::function<void()> done) {
  if (state_ != ScreenRecorderState::recording || finishing_) {
    Log::info(QStringLiteral("Can't stop the stream that isn't recording or hasn't been started yet"));
    if (done) done();
    return;
  }
  removeObservers();
  finishWriting([this, done](const QString& error) {
    if (!error.isEmpty()) {
      state_ = ScreenRecorderState::error;
      if (const auto told = delegate_.lock()) told->screenRecorderDidFinish(ScreencastResult(error));
    } else {
      state_ = ScreenRecorderState::notRecording;
      if (const auto told = delegate_.lock()) told->screenRecorderDidFinish(ScreencastResult(input_.destination));
    }
    if (done) done();
  });
}

void ModernScreenRecorder::pause() {
  if (streamOutput_) streamOutput_->pause(nowMicros());
  Log::info(QStringLiteral("The recording is paused"));
  if (const auto delegate = delegate_.lock()) delegate->screenRecorderDidPause();
}

void ModernScreenRecorder::resume() {
  if (streamOutput_) streamOutput_->resume(nowMicros());
  Log::info(QStringLiteral("The recording goes on"));
  if (const auto delegate = delegate_.lock()) delegate->screenRecorderDidResume();
}

void ModernScreenRecorder::stopAfterInterruption(std::function<void()> done) {
  removeObservers();
  // The capture stops with the writer: nothing is grabbed for a movie that
  // is closed.
  finishWriting([this, done](const QString& error) {
    if (!error.isEmpty()) Log::error(QStringLiteral("The interrupted recording could not be finished: %1").arg(error));
    state_ = ScreenRecorderState::notRecording;
    if (done) done();
  });
}

void ModernScreenRecorder::handleTermination() {
  printLine("Stopping because termination received");
  if (state_ != ScreenRecorderState::recording) {
    printLine("TASK REC: Can't stop the stream that isn't recording or hasn't been started yet");
  } else {
    // Blocks the main thread: the movie is complete before the program
    // quits. A finish already under way is waited for, not repeated.
    finishNow();
    printLine("Writing finished");
  }
  removeObservers();
  // The observer talks to the session bus, which goes with the application
  // object: it is let go of now, while both are there.
  interruptions_.reset();
}

void ModernScreenRecorder::handleImpossibilityToRecord() {
  if (interrupted_ || finishing_ || state_ != ScreenRecorderState::recording) return;
  interrupted_ = true;
  if (const auto delegate = delegate_.lock()) delegate->screenRecorderWasInterrupted(std::nullopt);
  removeObservers();
}

void ModernScreenRecorder::handleStreamError(const QString& error) {
  Log::error(QStringLiteral("Stream stopped with error = %1").arg(error));
  // One interruption per recording: a second one while the first is being
  // finished changes nothing.
  if (interrupted_ || finishing_ || state_ != ScreenRecorderState::recording) return;
  interrupted_ = true;
  if (const auto delegate = delegate_.lock()) delegate->screenRecorderWasInterrupted(error);
}

void ModernScreenRecorder::handleMicrophoneLoss(const QString& message) {
  // Lost before the capture started: told once it runs.
  if (state_ == ScreenRecorderState::notRecording && !finishing_) {
    pendingMicrophoneLoss_ = message;
    return;
  }
  if (interrupted_ || finishing_ || state_ != ScreenRecorderState::recording) return;
  interrupted_ = true;
  if (const auto delegate = delegate_.lock()) delegate->screenRecorderWasInterrupted(message);
}

void ModernScreenRecorder::addObservers() {
  if (observing_) return;
  observing_ = true;
  const std::weak_ptr<int> alive = lifetime_;
  if (QCoreApplication* application = QCoreApplication::instance()) {
    terminationObserver_ = QObject::connect(application, &QCoreApplication::aboutToQuit, application, [this, alive] {
      if (alive.lock()) handleTermination();
    });
  }
  if (environment_.makeInterruptions) {
    interruptions_ = environment_.makeInterruptions();
    if (interruptions_) {
      interruptions_->startObserving([this, alive] {
        if (alive.lock()) handleImpossibilityToRecord();
      });
    }
  }
}

void ModernScreenRecorder::removeObservers() {
  if (!observing_) return;
  observing_ = false;
  QObject::disconnect(terminationObserver_);
  if (interruptions_) interruptions_->stopObserving();
}

void ModernScreenRecorder::finishWriting(std::function<void(const QString& error)> completion) {
  finishing_ = true;
  // A quit meanwhile waits for the movie: it is complete before the
  // program's services go.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    finishingObserver_ = QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                                          [this, alive = std::weak_ptr<int>(lifetime_)] {
                                            if (!alive.lock()) return;
                                            printLine("Waiting for the movie being finished");
                                            finishNow();
                                          });
  }
  // Each completion asked for has a thread of its own (the first finishes
  // the movie, a later one finds it finished). The owner keeps the recorder
  // while it finishes, and its release joins the thread; the completion
  // runs if the recorder is still there by then.
  finishers_.emplace_back([this, recorder = weak_from_this(), completion = std::move(completion)]() mutable {
    const QString error = finishNow();
    MainQueue::async([recorder = std::move(recorder), completion = std::move(completion), error] {
      if (const auto kept = recorder.lock()) completion(error);
    });
  });
}

QString ModernScreenRecorder::finishNow() {
  std::lock_guard lock(finishMutex_);
  if (finishResult_) return *finishResult_;
  if (frameSource_) frameSource_->stop();
  if (audioRecorder_) audioRecorder_->stop();
  QString error = writer_ ? writer_->finish() : QStringLiteral("Nothing was recorded");
  if (!error.isEmpty()) {
    Log::error(QStringLiteral("The recording failed: %1").arg(error));
    // What reached the file before a write failed plays: it stays. A file
    // without a single playable frame is removed, so that nothing broken
    // is filed.
    const QString path = input_.destination.toLocalFile();
    if (writer_ && writer_->framesWritten() > 0 && isPlayableMovie(path)) {
      Log::notice(QStringLiteral("What was recorded until then is kept in %1").arg(path));
    } else {
      QFile::remove(path);
    }
  }
  finishResult_ = error;
  return error;
}

QSize ModernScreenRecorder::outputSize() const {
  return writer_ ? QSize(writer_->settings().width, writer_->settings().height) : QSize();
}

int ModernScreenRecorder::droppedFrames() const { return streamOutput_ ? streamOutput_->droppedFrames() : 0; }

int ModernScreenRecorder::framesWritten() const { return writer_ ? writer_->framesWritten() : 0; }

}  // namespace kelvo
