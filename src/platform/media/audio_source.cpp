/*
 * Captures one microphone and hands out mono float chunks stamped with their capture time. The
 * factory reads the device's format and makes a source; start() sets up a resampler and a thread,
 * makes the input on that thread, and from then on sound goes from the input through read() to the
 * chunk handler. A failure of the running input goes through reportFailure() to the other handler.
 * Both handlers run on the source's thread, so neither may call stop(), which blocks until that
 * thread has answered.
 */
#include "platform/media/audio_source.h"

#include "platform/dispatch/dispatch_labels.h"
#include "platform/thumbnails/video_codec_library.h"

#include "platform/media/multimedia_backend.h"

#include <QMetaObject>
#include <QThread>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <atomic>
#include <chrono>
#include <mutex>

namespace kelvo {

namespace {

// The steady clock never jumps when the wall clock is set, and it is the clock
// AudioChunk::timeMicros promises.
qint64 nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// These are FFmpeg's interleaved formats, not the planar ones, because read() passes the input's
// bytes as one single plane. An unknown format becomes AV_SAMPLE_FMT_NONE, which start() turns
// down.
AVSampleFormat sampleFormat(MultimediaAudioInput::SampleFormat format) {
  switch (format) {
    case MultimediaAudioInput::SampleFormat::uint8:
      return AV_SAMPLE_FMT_U8;
    case MultimediaAudioInput::SampleFormat::int16:
      return AV_SAMPLE_FMT_S16;
    case MultimediaAudioInput::SampleFormat::int32:
      return AV_SAMPLE_FMT_S32;
    case MultimediaAudioInput::SampleFormat::float32:
      return AV_SAMPLE_FMT_FLT;
    case MultimediaAudioInput::SampleFormat::unknown:
      break;
  }
  return AV_SAMPLE_FMT_NONE;
}

// One Qt audio input on a thread of its own, its sound converted to mono
// float samples at the wanted rate.
class QtAudioSource final : public AudioSource {
 public:
  QtAudioSource(MultimediaBackend& backend, QString deviceId, MultimediaAudioInput::Format format, int sampleRate)
      : backend_(backend), deviceId_(std::move(deviceId)), format_(format), sampleRate_(sampleRate) {}
  ~QtAudioSource() override { stop(); }

  QString start(ChunkHandler handler, FailureHandler failed) override {
    // A second start while running succeeds without doing anything: the new handlers are dropped
    // and the first ones stay in use.
    if (running_.load()) return {};
    const MultimediaAudioInput::Format format = format_;
    const AVSampleFormat inputFormat = sampleFormat(format.sampleFormat);
    if (inputFormat == AV_SAMPLE_FMT_NONE || format.channelCount < 1 || format.sampleRate < 1) {
      return QStringLiteral("its sample format is not supported");
    }
    // The resampler is loaded at the first recording with sound.
    QString missing;
    if (!VideoCodecLibrary::load(&missing)) return QStringLiteral("its sound can't be converted (%1)").arg(missing);
    AVChannelLayout inputLayout;
    // The format gives a channel count but no speaker positions, so FFmpeg's usual layout for that
    // count is assumed, such as stereo for 2.
    videoCodecs().av_channel_layout_default(&inputLayout, format.channelCount);
    AVChannelLayout mono;
    videoCodecs().av_channel_layout_default(&mono, 1);
    SwrContext* resampler = nullptr;
    const int made = videoCodecs().swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, sampleRate_, &inputLayout, inputFormat,
                                         format.sampleRate, 0, nullptr);
    videoCodecs().av_channel_layout_uninit(&inputLayout);
    // When the allocation failed, swr_init() is skipped; swr_free() accepts a pointer that is
    // still null, so one branch serves both failures.
    if (made < 0 || videoCodecs().swr_init(resampler) < 0) {
      videoCodecs().swr_free(&resampler);
      return QStringLiteral("its sound can't be converted");
    }
    // What read() and reportFailure() use is set before the thread exists, so they need no lock
    // for it.
    resampler_ = resampler;
    bytesPerFrame_ = format.bytesPerFrame;
    inputRate_ = format.sampleRate;
    handler_ = std::move(handler);
    failed_ = std::move(failed);
    failureReported_.store(false);

    thread_ = new QThread;
    // Linux keeps at most 15 characters of a thread name, so the tail of the label is used. The
    // name has to be set before start(), which is when Qt applies it.
    thread_->setObjectName(QString::fromLatin1(kAudioSampleBufferQueueLabel).right(15));
    thread_->start();
    QString error;
    // An object that lives on the new thread: a functor invoked with it as context runs in that
    // thread's event loop. It has no parent, since moveToThread() refuses objects that have one.
    auto* context = new QObject;
    context->moveToThread(thread_);
    context_ = context;
    // Blocks until the functor has returned, which is why it may write to the local `error` by
    // reference and why start() can report the outcome directly.
    QMetaObject::invokeMethod(
        context,
        [this, &error] {
          input_ = backend_.makeAudioInput(deviceId_);
          if (!input_) {
            error = QStringLiteral("it is not connected");
            return;
          }
          const MultimediaAudioInput::Error started = input_->start(
              [this](const QByteArray& data) { read(data); },
              // The input stops by itself when its device or the sound
              // server goes away: the recording must hear of it.
              [this](MultimediaAudioInput::Error stopped) { reportFailure(failureReason(stopped)); });
          if (started != MultimediaAudioInput::Error::none) {
            error = started == MultimediaAudioInput::Error::open ? QStringLiteral("the sound system could not open it")
                                                                 : failureReason(started);
            input_.reset();
            return;
          }
          // Before anything the input tells can arrive.
          running_.store(true);
        },
        Qt::BlockingQueuedConnection);
    if (!error.isEmpty()) {
      // running_ is still false here, but the thread, the context and the resampler exist already,
      // and stop() goes by thread_, so it clears them all.
      stop();
      return error;
    }
    return {};
  }

  void stop() override {
    // Makes stop() harmless before a start, after a failed one and when called twice, as the
    // destructor may do after an explicit stop().
    if (!thread_) return;
    // Cleared before the input is stopped, so that reportFailure() ignores whatever the input
    // tells while it goes down.
    running_.store(false);
    QMetaObject::invokeMethod(
        context_,
        [this] {
          // Our own stop is no failure.
          if (input_) input_->stop();
          // The input and the context are destroyed on the thread they belong to, while its event
          // loop still runs.
          input_.reset();
          delete context_;
          context_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    // Freed only after the thread has ended, because read() uses the resampler on that thread.
    videoCodecs().swr_free(&resampler_);
  }

  bool isRunning() const override { return running_.load(); }

 private:
  static QString failureReason(MultimediaAudioInput::Error error) {
    switch (error) {
      case MultimediaAudioInput::Error::open:
        return QStringLiteral("it could not be opened any more");
      case MultimediaAudioInput::Error::io:
        return QStringLiteral("no more sound could be read from it");
      case MultimediaAudioInput::Error::underrun:
        return QStringLiteral("its sound stopped arriving");
      case MultimediaAudioInput::Error::fatal:
        return QStringLiteral("the sound server stopped or the device was removed");
      case MultimediaAudioInput::Error::none:
        break;
    }
    return QStringLiteral("it stopped");
  }

  void reportFailure(const QString& reason) {
    // The exchange lets just the first report of a start through. running_ stays set after a
    // failure, so the owner still has to call stop() before a new start() does anything.
    if (!running_.load() || failureReported_.exchange(true)) return;
    if (failed_) failed_(reason);
  }

  void read(const QByteArray& data) {
    if (data.isEmpty() || bytesPerFrame_ <= 0) return;
    const int frames = static_cast<int>(data.size() / bytesPerFrame_);
    // The data arrives once its last frame is captured, so its length is taken off the present
    // time. For example, 1920 bytes at 4 bytes a frame are 480 frames; at 48000 Hz that is 10000
    // microseconds earlier.
    const qint64 capturedAt = nowMicros() - static_cast<qint64>(frames) * 1000000 / inputRate_;
    AudioChunk chunk;
    chunk.sampleRate = sampleRate_;
    chunk.timeMicros = capturedAt;
    // An upper bound that includes what the resampler still holds from earlier calls; the vector
    // is cut to the real count after the conversion.
    chunk.samples.resize(static_cast<size_t>(videoCodecs().swr_get_out_samples(resampler_, frames)));
    auto* out = reinterpret_cast<uint8_t*>(chunk.samples.data());
    const auto* in = reinterpret_cast<const uint8_t*>(data.constData());
    const int converted = videoCodecs().swr_convert(resampler_, &out, static_cast<int>(chunk.samples.size()), &in, frames);
    // Zero means the resampler kept the input for later and needs more of it; a negative result is
    // an error. Neither yields a chunk.
    if (converted <= 0) return;
    chunk.samples.resize(static_cast<size_t>(converted));
    if (handler_) handler_(chunk);
  }

  MultimediaBackend& backend_;
  QString deviceId_;
  MultimediaAudioInput::Format format_;
  int sampleRate_;
  int bytesPerFrame_ = 0;
  // Not zero, since read() divides by it.
  int inputRate_ = 1;
  ChunkHandler handler_;
  FailureHandler failed_;
  std::atomic<bool> failureReported_{false};
  SwrContext* resampler_ = nullptr;
  QThread* thread_ = nullptr;
  QObject* context_ = nullptr;
  std::unique_ptr<MultimediaAudioInput> input_;
  std::atomic<bool> running_{false};
};

class QtAudioSourceFactory final : public AudioSourceFactory {
 public:
  std::unique_ptr<AudioSource> makeSource(const MediaInputDevice& device, int sampleRate, QString* error) override {
    QString missing;
    MultimediaBackend* backend = multimediaBackend(&missing);
    if (!backend) {
      if (error) *error = QStringLiteral("the sound system is not there (%1)").arg(missing);
      return nullptr;
    }
    // Its preferred format, read now; the input itself is made on the
    // source's own thread.
    if (const std::unique_ptr<MultimediaAudioInput> input = backend->makeAudioInput(device.id)) {
      return std::make_unique<QtAudioSource>(*backend, device.id, input->format(), sampleRate);
    }
    if (error) *error = QStringLiteral("it is not connected");
    return nullptr;
  }
};

}  // namespace

std::shared_ptr<AudioSourceFactory> AudioSourceFactory::system() {
  // Made at the first call and shared by all callers; the factory holds no state of its own.
  static const auto factory = std::make_shared<QtAudioSourceFactory>();
  return factory;
}

}  // namespace kelvo
