#include "platform/media/audio_source.h"

#include "platform/dispatch/dispatch_labels.h"
#include "platform/thumbnails/video_codec_library.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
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

qint64 nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

AVSampleFormat sampleFormat(QAudioFormat::SampleFormat format) {
  switch (format) {
    case QAudioFormat::UInt8:
      return AV_SAMPLE_FMT_U8;
    case QAudioFormat::Int16:
      return AV_SAMPLE_FMT_S16;
    case QAudioFormat::Int32:
      return AV_SAMPLE_FMT_S32;
    case QAudioFormat::Float:
      return AV_SAMPLE_FMT_FLT;
    default:
      return AV_SAMPLE_FMT_NONE;
  }
}

// One Qt audio input on a thread of its own, its sound converted to mono
// float samples at the wanted rate.
class QtAudioSource final : public AudioSource {
 public:
  QtAudioSource(QAudioDevice device, int sampleRate) : device_(std::move(device)), sampleRate_(sampleRate) {}
  ~QtAudioSource() override { stop(); }

  QString start(ChunkHandler handler, FailureHandler failed) override {
    if (running_.load()) return {};
    QAudioFormat format = device_.preferredFormat();
    const AVSampleFormat inputFormat = sampleFormat(format.sampleFormat());
    if (inputFormat == AV_SAMPLE_FMT_NONE || format.channelCount() < 1 || format.sampleRate() < 1) {
      return QStringLiteral("its sample format is not supported");
    }
    // The resampler is loaded at the first recording with sound.
    QString missing;
    if (!VideoCodecLibrary::load(&missing)) return QStringLiteral("its sound can't be converted (%1)").arg(missing);
    AVChannelLayout inputLayout;
    videoCodecs().av_channel_layout_default(&inputLayout, format.channelCount());
    AVChannelLayout mono;
    videoCodecs().av_channel_layout_default(&mono, 1);
    SwrContext* resampler = nullptr;
    const int made = videoCodecs().swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, sampleRate_, &inputLayout, inputFormat,
                                         format.sampleRate(), 0, nullptr);
    videoCodecs().av_channel_layout_uninit(&inputLayout);
    if (made < 0 || videoCodecs().swr_init(resampler) < 0) {
      videoCodecs().swr_free(&resampler);
      return QStringLiteral("its sound can't be converted");
    }
    resampler_ = resampler;
    bytesPerFrame_ = format.bytesPerFrame();
    inputRate_ = format.sampleRate();
    handler_ = std::move(handler);
    failed_ = std::move(failed);
    failureReported_.store(false);

    thread_ = new QThread;
    thread_->setObjectName(QString::fromLatin1(kAudioSampleBufferQueueLabel).right(15));
    thread_->start();
    QString error;
    auto* context = new QObject;
    context->moveToThread(thread_);
    context_ = context;
    QMetaObject::invokeMethod(
        context,
        [this, format, &error] {
          input_ = new QAudioSource(device_, format);
          io_ = input_->start();
          if (!io_ || input_->error() != QAudio::NoError) {
            error = input_->error() == QAudio::OpenError || input_->error() == QAudio::NoError
                        ? QStringLiteral("the sound system could not open it")
                        : failureReason(input_->error());
            return;
          }
          QObject::connect(io_, &QIODevice::readyRead, context_, [this] { read(); });
          // The input stops by itself when its device or the sound server
          // goes away: the recording must hear of it.
          QObject::connect(input_, &QAudioSource::stateChanged, context_, [this](QAudio::State state) {
            if (state == QAudio::StoppedState && input_ && input_->error() != QAudio::NoError) {
              reportFailure(failureReason(input_->error()));
            }
          });
          // Before anything the input tells can arrive.
          running_.store(true);
        },
        Qt::BlockingQueuedConnection);
    if (!error.isEmpty()) {
      stop();
      return error;
    }
    return {};
  }

  void stop() override {
    if (!thread_) return;
    running_.store(false);
    QMetaObject::invokeMethod(
        context_,
        [this] {
          // Our own stop is no failure.
          if (input_) QObject::disconnect(input_, &QAudioSource::stateChanged, context_, nullptr);
          if (input_) input_->stop();
          delete input_;
          input_ = nullptr;
          io_ = nullptr;
          delete context_;
          context_ = nullptr;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    videoCodecs().swr_free(&resampler_);
  }

  bool isRunning() const override { return running_.load(); }

 private:
  static QString failureReason(QAudio::Error error) {
    switch (error) {
      case QAudio::OpenError:
        return QStringLiteral("it could not be opened any more");
      case QAudio::IOError:
        return QStringLiteral("no more sound could be read from it");
      case QAudio::UnderrunError:
        return QStringLiteral("its sound stopped arriving");
      case QAudio::FatalError:
        return QStringLiteral("the sound server stopped or the device was removed");
      case QAudio::NoError:
        break;
    }
    return QStringLiteral("it stopped");
  }

  void reportFailure(const QString& reason) {
    if (!running_.load() || failureReported_.exchange(true)) return;
    if (failed_) failed_(reason);
  }

  void read() {
    const QByteArray data = io_->readAll();
    if (data.isEmpty() || bytesPerFrame_ <= 0) return;
    const int frames = static_cast<int>(data.size() / bytesPerFrame_);
    const qint64 capturedAt = nowMicros() - static_cast<qint64>(frames) * 1000000 / inputRate_;
    AudioChunk chunk;
    chunk.sampleRate = sampleRate_;
    chunk.timeMicros = capturedAt;
    chunk.samples.resize(static_cast<size_t>(videoCodecs().swr_get_out_samples(resampler_, frames)));
    auto* out = reinterpret_cast<uint8_t*>(chunk.samples.data());
    const auto* in = reinterpret_cast<const uint8_t*>(data.constData());
    const int converted = videoCodecs().swr_convert(resampler_, &out, static_cast<int>(chunk.samples.size()), &in, frames);
    if (converted <= 0) return;
    chunk.samples.resize(static_cast<size_t>(converted));
    if (handler_) handler_(chunk);
  }

  QAudioDevice device_;
  int sampleRate_;
  int bytesPerFrame_ = 0;
  int inputRate_ = 1;
  ChunkHandler handler_;
  FailureHandler failed_;
  std::atomic<bool> failureReported_{false};
  SwrContext* resampler_ = nullptr;
  QThread* thread_ = nullptr;
  QObject* context_ = nullptr;
  QAudioSource* input_ = nullptr;
  QIODevice* io_ = nullptr;
  std::atomic<bool> running_{false};
};

class QtAudioSourceFactory final : public AudioSourceFactory {
 public:
  std::unique_ptr<AudioSource> makeSource(const MediaInputDevice& device, int sampleRate, QString* error) override {
    for (const QAudioDevice& candidate : QMediaDevices::audioInputs()) {
      if (QString::fromUtf8(candidate.id()) == device.id) {
        return std::make_unique<QtAudioSource>(candidate, sampleRate);
      }
    }
    if (error) *error = QStringLiteral("it is not connected");
    return nullptr;
  }
};

}  // namespace

std::shared_ptr<AudioSourceFactory> AudioSourceFactory::system() {
  static const auto factory = std::make_shared<QtAudioSourceFactory>();
  return factory;
}

}  // namespace kelvo
