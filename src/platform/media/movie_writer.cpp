/*
 * Encodes pictures and sound into a fragmented MP4 while they are being recorded. create() opens
 * the encoders, the muxer and the file and then starts one encoder thread; appendVideo() and
 * appendAudio() check items and queue them under the mutex, and run() takes them off in order and
 * encodes them. The first error is kept, makes later appends fail and lets the queue run empty
 * without encoding. finish() joins the thread, then flushes the encoders and writes the trailer on
 * the calling thread. startSession() must come before the first append, as items are timed from
 * it.
 */
#include "platform/media/movie_writer.h"

#include "platform/thumbnails/video_codec_library.h"

#include <QFile>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace kelvo {

namespace {

// Needs the codec library loaded, which create() sees to before anything can fail with an FFmpeg
// code.
QString avError(int code) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  videoCodecs().av_strerror(code, buffer, sizeof buffer);
  return QString::fromUtf8(buffer);
}

constexpr AVRational microseconds{1, 1000000};
// Every fragment of the movie holds this long, so a movie cut off by a kill
// or a full disk keeps all but its last second at most.
constexpr const char* fragmentMicros = "1000000";

struct VideoItem {
  // QImage shares its pixels, so a queued item costs no copy of the picture as long as nobody
  // writes to it.
  QImage image;
  qint64 time = 0;  // Microseconds from the session's start.
};
struct AudioItem {
  std::vector<float> samples;
  // The time of the first sample, in microseconds from the session's start.
  qint64 time = 0;
};
using Item = std::variant<VideoItem, AudioItem>;

}  // namespace

// The FFmpeg objects have no lock: create() fills them before the thread starts, the encoder
// thread alone uses them while it runs, and close() and the destructor touch them after it was
// joined.
struct MovieWriter::Impl {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVStream* videoStream = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* audioStream = nullptr;
  AVAudioFifo* fifo = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* videoFrame = nullptr;
  AVFrame* audioFrame = nullptr;
  AVPacket* packet = nullptr;
  bool headerWritten = false;
  int scalerWidth = 0, scalerHeight = 0;
  QImage::Format scalerFormat = QImage::Format_Invalid;
  // Empty until the first sound arrives. It is the position of the first sample still in the fifo,
  // not of the last one received.
  std::optional<qint64> nextAudioSample;  // In samples from the session's start.
  // -1 means that no picture has been encoded yet, so there is nothing to repeat for missed ticks.
  qint64 lastVideoPts = -1;               // In frames from the session's start.

  // Shared with the callers, under `mutex`.
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<Item> queue;
  // Counts the pictures waiting in the queue, not sound and not the picture being encoded. It is
  // what ringCapacity limits.
  int queuedFrames = 0;
  bool stopping = false;
  QString error;
  std::function<void(const QString&)> errorHandler;
  qint64 sessionStart = 0;
  qint64 lastVideoTime = -1;
  qint64 lastAudioTime = -1;
  qint64 endTime = 0;
  std::mutex finishMutex;
  QString finishResult;  // Under finishMutex.

  std::thread thread;

  ~Impl() {
    // The thread is joinable here when finish() was never called. What is queued is then thrown
    // away instead of encoded, and no trailer is written; the thread must end before the objects
    // it uses are freed.
    if (thread.joinable()) {
      {
        std::lock_guard lock(mutex);
        stopping = true;
        queue.clear();
      }
      wake.notify_all();
      thread.join();
    }
    videoCodecs().sws_freeContext(scaler);
    videoCodecs().av_frame_free(&videoFrame);
    videoCodecs().av_frame_free(&audioFrame);
    videoCodecs().av_packet_free(&packet);
    if (fifo) videoCodecs().av_audio_fifo_free(fifo);
    videoCodecs().avcodec_free_context(&video);
    videoCodecs().avcodec_free_context(&audio);
    if (format) {
      // close() leaves pb null after closing the file, so it is not closed a second time here.
      if (format->pb) videoCodecs().avio_closep(&format->pb);
      videoCodecs().avformat_free_context(format);
    }
  }

  // Keeps the first error, since later ones are mostly its consequences, and calls the handler
  // once for it. The handler is copied and called with the mutex released, so it may call error().
  // It runs on the encoder thread, or on the one in finish() when the flush fails.
  void fail(const QString& message) {
    std::function<void(const QString&)> handler;
    {
      std::lock_guard lock(mutex);
      if (!error.isEmpty()) return;
      error = message;
      handler = errorHandler;
    }
    if (handler) handler(message);
  }

  bool failed() const {
    std::lock_guard lock(mutex);
    return !error.isEmpty();
  }

  // Sends what the encoder has ready to the muxer.
  bool drain(AVCodecContext* codec, AVStream* stream) {
    while (true) {
      const int received = videoCodecs().avcodec_receive_packet(codec, packet);
      // EAGAIN means the encoder wants more input before it gives another packet, EOF that it was
      // flushed completely. Both are the normal end of the loop.
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
      if (received < 0) {
        fail(QStringLiteral("Can't encode: %1").arg(avError(received)));
        return false;
      }
      // The muxer may have replaced the stream's time base when it wrote the header, so timestamps
      // are converted from the encoder's ticks to whatever the stream uses now.
      videoCodecs().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and leaves the packet blank, so the same one can receive the
      // next data. It also orders the packets of both streams by time.
      const int written = videoCodecs().av_interleaved_write_frame(format, packet);
      if (written < 0) {
        fail(QStringLiteral("Can't write to the movie file: %1").arg(avError(written)));
        return false;
      }
    }
  }

  bool sendVideoFrame(qint64 pts, std::atomic<int>& framesWritten) {
    videoFrame->pts = pts;
    const int sent = videoCodecs().avcodec_send_frame(video, videoFrame);
    if (sent < 0) {
      fail(QStringLiteral("Can't encode a frame: %1").arg(avError(sent)));
      return false;
    }
    if (!drain(video, videoStream)) return false;
    // Repeated pictures count too, so the number is that of movie frames, not of pictures
    // appended.
    ++framesWritten;
    return true;
  }

  // The movie runs at a constant frame rate: each frame takes the tick of
  // its time, a second frame in the same tick is left out, and ticks that
  // no frame reached show the frame before them again.
  bool encodeVideo(const VideoItem& item, std::atomic<int>& framesWritten) {
    // At 30 frames a second, a picture at 100000 microseconds gets tick 3. If the last tick was 0,
    // ticks 1 and 2 are filled first; a further picture at 110000 also rounds to tick 3 and is
    // left out.
    const qint64 pts = videoCodecs().av_rescale_q(item.time, microseconds, video->time_base);
    if (pts <= lastVideoPts) return true;  // Same tick as the last frame.
    // videoFrame still holds the previous picture, so sending it again with a new pts is enough.
    // This has to happen before the new picture is scaled into it.
    for (qint64 missed = lastVideoPts + 1; lastVideoPts >= 0 && missed < pts; ++missed) {
      if (!sendVideoFrame(missed, framesWritten)) return false;
    }
    QImage image = item.image;
    // The three formats accepted here lie in memory as B, G, R, A bytes on a little-endian
    // machine, which is what the scaler is told to read; others are converted first.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied) {
      image = image.convertToFormat(QImage::Format_RGB32);
    }
    // The scaler is made for one input size and format and is kept until these change. Its output
    // is the movie's fixed size, so a picture with other proportions is stretched to fill it.
    if (!scaler || scalerWidth != image.width() || scalerHeight != image.height() || scalerFormat != image.format()) {
      videoCodecs().sws_freeContext(scaler);
      scaler = videoCodecs().sws_getContext(image.width(), image.height(), AV_PIX_FMT_BGRA, video->width, video->height,
                              AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!scaler) {
        fail(QStringLiteral("Can't convert frames of %1x%2").arg(image.width()).arg(image.height()));
        return false;
      }
      // Screen pixels are full-range sRGB; the movie is limited-range BT.709.
      const int* bt709 = videoCodecs().sws_getCoefficients(SWS_CS_ITU709);
      // The 1 marks the source as full range and the 0 after the second table marks the output as
      // limited range. Brightness 0 and the two values 1 << 16, which are 1.0 in 16.16 fixed
      // point, leave the picture otherwise unchanged.
      videoCodecs().sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
      scalerWidth = image.width();
      scalerHeight = image.height();
      scalerFormat = image.format();
    }
    // The encoder may still hold a reference to the buffer it was sent last; this gives the frame
    // a fresh one in that case, so that scaling doesn't overwrite a picture still being encoded.
    if (videoCodecs().av_frame_make_writable(videoFrame) < 0) {
      fail(QStringLiteral("Can't reuse the video frame"));
      return false;
    }
    const uint8_t* source[1] = {image.constBits()};
    const int stride[1] = {static_cast<int>(image.bytesPerLine())};
    videoCodecs().sws_scale(scaler, source, stride, 0, image.height(), videoFrame->data, videoFrame->linesize);
    lastVideoPts = pts;
    return sendVideoFrame(pts, framesWritten);
  }

  // Cuts the fifo's samples into frames of the encoder's size. With 2500 samples and frames of
  // 1024, two frames go out and 452 samples wait for more; with flushAll the rest is sent as a
  // shorter frame. nextAudioSample must be set, as it is read unchecked.
  bool encodeAudioFrames(bool flushAll) {
    const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
    while (videoCodecs().av_audio_fifo_size(fifo) >= frameSize || (flushAll && videoCodecs().av_audio_fifo_size(fifo) > 0)) {
      const int count = std::min(frameSize, videoCodecs().av_audio_fifo_size(fifo));
      if (videoCodecs().av_frame_make_writable(audioFrame) < 0) {
        fail(QStringLiteral("Can't reuse the audio frame"));
        return false;
      }
      audioFrame->nb_samples = count;
      videoCodecs().av_audio_fifo_read(fifo, reinterpret_cast<void**>(audioFrame->data), count);
      audioFrame->pts = *nextAudioSample;
      *nextAudioSample += count;
      const int sent = videoCodecs().avcodec_send_frame(audio, audioFrame);
      if (sent < 0) {
        fail(QStringLiteral("Can't encode sound: %1").arg(avError(sent)));
        return false;
      }
      if (!drain(audio, audioStream)) return false;
    }
    return true;
  }

  bool encodeAudio(const AudioItem& item) {
    const qint64 start = videoCodecs().av_rescale_q(item.time, microseconds, AVRational{1, audio->sample_rate});
    // Where the sound taken in so far ends. At 16000 Hz, with nextAudioSample at 16000 and 400
    // samples in the fifo, that is 16400; a chunk starting no later than 18000 is simply put
    // behind it, which absorbs jitter in the capture times.
    const qint64 queuedEnd = nextAudioSample ? *nextAudioSample + videoCodecs().av_audio_fifo_size(fifo) : start;
    if (!nextAudioSample) {
      nextAudioSample = std::max<qint64>(0, start);
    } else if (start > queuedEnd + audio->sample_rate / 10) {
      // A gap of more than 0.1 s: the sound goes on where it was captured.
      if (!encodeAudioFrames(true)) return false;
      nextAudioSample = start;
    }
    // One channel has one plane, so the mono samples serve as planar data as they are. The cast
    // only satisfies the signature: writing to the fifo reads from them.
    void* planes[1] = {const_cast<float*>(item.samples.data())};
    if (videoCodecs().av_audio_fifo_write(fifo, planes, static_cast<int>(item.samples.size())) < 0) {
      fail(QStringLiteral("Can't queue sound samples"));
      return false;
    }
    return encodeAudioFrames(false);
  }

  void run(std::atomic<int>& framesWritten) {
    while (true) {
      Item item;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !queue.empty(); });
        // Reached with an empty queue only when stopping is set, so all that was queued before
        // finish() is still taken off.
        if (queue.empty()) break;
        item = std::move(queue.front());
        queue.pop_front();
        if (std::holds_alternative<VideoItem>(item)) --queuedFrames;
      }
      // After an error the items are dropped but still taken off the queue, so the loop reaches
      // its end.
      if (failed()) continue;
      if (const auto* frame = std::get_if<VideoItem>(&item)) {
        encodeVideo(*frame, framesWritten);
      } else {
        encodeAudio(std::get<AudioItem>(item));
      }
    }
  }

  // On the caller's thread, after the encoder thread has ended.
  QString close(int framesWritten) {
    if (!failed()) {
      // A null frame tells the encoder that no more input comes; drain() then gets the packets it
      // held back.
      if (videoCodecs().avcodec_send_frame(video, nullptr) >= 0) drain(video, videoStream);
      if (audio && nextAudioSample) {
        if (encodeAudioFrames(true) && videoCodecs().avcodec_send_frame(audio, nullptr) >= 0) drain(audio, audioStream);
      }
    }
    QString result;
    {
      std::lock_guard lock(mutex);
      // Read again after the flush, which can fail as well.
      result = error;
    }
    // The order decides which reason is reported: an encoding error first, then a movie without
    // frames, then the trailer and the closing of the file. The trailer is written only when there
    // is no reason so far, but the file is closed in any case.
    if (result.isEmpty() && framesWritten == 0) result = QStringLiteral("No frame was recorded");
    if (result.isEmpty()) {
      const int trailer = videoCodecs().av_write_trailer(format);
      if (trailer < 0) result = QStringLiteral("Can't finish the movie file: %1").arg(avError(trailer));
    }
    const int closed = videoCodecs().avio_closep(&format->pb);
    if (result.isEmpty() && closed < 0) result = QStringLiteral("Can't close the movie file: %1").arg(avError(closed));
    return result;
  }
};

MovieWriter::MovieWriter(const MovieWriterSettings& settings) : settings_(settings), impl_(std::make_unique<Impl>()) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
MovieWriter::~MovieWriter() = default;

QList<QPair<QByteArray, QByteArray>> MovieWriter::videoEncoderOptions(int frameRate) {
  return {
      {"preset", "fast"},
      {"crf", "23"},
      // A short look-ahead and a few frame threads: a live recording needs
      // no more, and each of them holds whole frames.
      {"rc-lookahead", "10"},
      {"threads", "6"},
      // Trellis quantisation costs half the encoder's time for little gain
      // on screen content.
      {"trellis", "0"},
      // No frame waits for a later one; a key frame every two seconds.
      {"bf", "0"},
      {"g", QByteArray::number(frameRate * 2)},
  };
}

std::unique_ptr<MovieWriter> MovieWriter::create(const MovieWriterSettings& requested, QString* error) {
  auto failWith = [error](const QString& message) -> std::unique_ptr<MovieWriter> {
    if (error) *error = message;
    return nullptr;
  };
  if (requested.width < 1 || requested.height < 1) return failWith(QStringLiteral("The movie has no pixels"));
  // The encoders are loaded at the first movie.
  QString missing;
  if (!VideoCodecLibrary::load(&missing)) return failWith(QStringLiteral("Can't record a movie. %1").arg(missing));
  MovieWriterSettings settings = requested;
  // H.264 in 4:2:0 needs even sizes.
  settings.width = std::max(2, settings.width & ~1);
  settings.height = std::max(2, settings.height & ~1);
  // The encoders' statistics are not the program's log.
  static const bool quiet = [] {
    videoCodecs().av_log_set_level(AV_LOG_ERROR);
    return true;
  }();
  (void)quiet;
  std::unique_ptr<MovieWriter> writer(new MovieWriter(settings));
  Impl& d = *writer->impl_;
  const QByteArray path = QFile::encodeName(settings.path);
  // For failures after the file was created. The writer goes first, as its destructor closes the
  // file; `d` refers into it and must not be used afterwards.
  auto failAndRemove = [&](const QString& message) {
    writer.reset();
    QFile::remove(settings.path);
    return failWith(message);
  };

  int status = videoCodecs().avformat_alloc_output_context2(&d.format, nullptr, "mp4", path.constData());
  if (status < 0 || !d.format) return failWith(QStringLiteral("Can't make an MPEG-4 movie: %1").arg(avError(status)));

  const AVCodec* h264 = videoCodecs().avcodec_find_encoder_by_name("libx264");
  if (!h264) return failWith(QStringLiteral("This system has no H.264 encoder"));
  d.video = videoCodecs().avcodec_alloc_context3(h264);
  d.video->width = settings.width;
  d.video->height = settings.height;
  d.video->pix_fmt = AV_PIX_FMT_YUV420P;
  d.video->time_base = AVRational{1, settings.frameRate};
  d.video->framerate = AVRational{settings.frameRate, 1};
  d.video->colorspace = AVCOL_SPC_BT709;
  d.video->color_primaries = AVCOL_PRI_BT709;
  d.video->color_trc = AVCOL_TRC_BT709;
  d.video->color_range = AVCOL_RANGE_MPEG;
  // MP4 keeps the codec's parameter sets in the file's header instead of in the packets. The flag
  // must be set before the encoder is opened, which is when these are produced.
  if (d.format->oformat->flags & AVFMT_GLOBALHEADER) d.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  for (const auto& [name, value] : videoEncoderOptions(settings.frameRate)) {
    videoCodecs().av_dict_set(&options, name.constData(), value.constData(), 0);
  }
  status = videoCodecs().avcodec_open2(d.video, h264, &options);
  videoCodecs().av_dict_free(&options);
  if (status < 0) return failWith(QStringLiteral("Can't open the H.264 encoder: %1").arg(avError(status)));
  d.videoStream = videoCodecs().avformat_new_stream(d.format, nullptr);
  d.videoStream->time_base = d.video->time_base;
  d.videoStream->avg_frame_rate = d.video->framerate;
  // Copied after avcodec_open2(), so that the stream gets the header data made by opening the
  // encoder.
  videoCodecs().avcodec_parameters_from_context(d.videoStream->codecpar, d.video);

  if (settings.audio) {
    const AVCodec* aac = videoCodecs().avcodec_find_encoder_by_name("aac");
    if (!aac) return failWith(QStringLiteral("This system has no AAC encoder"));
    d.audio = videoCodecs().avcodec_alloc_context3(aac);
    d.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    d.audio->sample_rate = settings.audioSampleRate;
    videoCodecs().av_channel_layout_default(&d.audio->ch_layout, 1);
    d.audio->bit_rate = 32000;
    d.audio->time_base = AVRational{1, settings.audioSampleRate};
    if (d.format->oformat->flags & AVFMT_GLOBALHEADER) d.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    status = videoCodecs().avcodec_open2(d.audio, aac, nullptr);
    if (status < 0) return failWith(QStringLiteral("Can't open the AAC encoder: %1").arg(avError(status)));
    d.audioStream = videoCodecs().avformat_new_stream(d.format, nullptr);
    d.audioStream->time_base = d.audio->time_base;
    videoCodecs().avcodec_parameters_from_context(d.audioStream->codecpar, d.audio);
    // Room for one second of sound to begin with; av_audio_fifo_write() enlarges the fifo when
    // more is queued.
    d.fifo = videoCodecs().av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, settings.audioSampleRate);
    d.audioFrame = videoCodecs().av_frame_alloc();
    d.audioFrame->format = AV_SAMPLE_FMT_FLTP;
    d.audioFrame->sample_rate = settings.audioSampleRate;
    videoCodecs().av_channel_layout_default(&d.audioFrame->ch_layout, 1);
    d.audioFrame->nb_samples = d.audio->frame_size > 0 ? d.audio->frame_size : 1024;
    if (videoCodecs().av_frame_get_buffer(d.audioFrame, 0) < 0) return failWith(QStringLiteral("Can't allocate sound buffers"));
  }

  d.videoFrame = videoCodecs().av_frame_alloc();
  d.videoFrame->format = AV_PIX_FMT_YUV420P;
  d.videoFrame->width = settings.width;
  d.videoFrame->height = settings.height;
  if (videoCodecs().av_frame_get_buffer(d.videoFrame, 0) < 0) return failWith(QStringLiteral("Can't allocate frame buffers"));
  d.packet = videoCodecs().av_packet_alloc();

  status = videoCodecs().avio_open(&d.format->pb, path.constData(), AVIO_FLAG_WRITE);
  if (status < 0) return failWith(QStringLiteral("Can't create the movie file: %1").arg(avError(status)));
  // A fragmented movie: its header holds no index, and each fragment that
  // reaches the file carries its own, so what was written before a kill, a
  // power cut or a full disk plays without the final index. Each packet
  // goes to the file at once, not into a buffer of the process.
  AVDictionary* muxing = nullptr;
  videoCodecs().av_dict_set(&muxing, "movflags", "empty_moov+default_base_moof", 0);
  videoCodecs().av_dict_set(&muxing, "frag_duration", fragmentMicros, 0);
  videoCodecs().av_dict_set(&muxing, "flush_packets", "1", 0);
  status = videoCodecs().avformat_write_header(d.format, &muxing);
  videoCodecs().av_dict_free(&muxing);
  if (status < 0) return failAndRemove(QStringLiteral("Can't write the movie's header: %1").arg(avError(status)));
  d.headerWritten = true;

  MovieWriter* self = writer.get();
  // Started last, so every failure above returns without a thread to join. The raw pointer stays
  // valid when the unique_ptr is handed on, and the thread is joined before Impl is freed.
  d.thread = std::thread([self] { self->impl_->run(self->framesWritten_); });
  return writer;
}

void MovieWriter::startSession(qint64 timeMicros) {
  std::lock_guard lock(impl_->mutex);
  // The first call fixes the start; a later one would shift the times of items already queued.
  if (sessionStarted_.load()) return;
  impl_->sessionStart = timeMicros;
  sessionStarted_.store(true);
}

bool MovieWriter::isReadyForMoreMediaData() const {
  std::lock_guard lock(impl_->mutex);
  // Only a snapshot: it doesn't look at whether the session has started, and another thread may
  // take the last place, so the result of appendVideo() is what counts.
  return !impl_->stopping && impl_->error.isEmpty() && impl_->queuedFrames < ringCapacity;
}

bool MovieWriter::appendVideo(const QImage& frame, qint64 timeMicros) {
  if (frame.isNull()) return false;
  {
    std::lock_guard lock(impl_->mutex);
    if (!sessionStarted_.load() || impl_->stopping || !impl_->error.isEmpty()) return false;
    if (impl_->queuedFrames >= ringCapacity) return false;
    const qint64 time = timeMicros - impl_->sessionStart;
    // Pictures from before the session are refused, and so are those not later than the last one
    // accepted, which keeps the queue in time order. With a start of 5000000, a picture at 5040000
    // is stored with time 40000.
    if (time < 0 || time <= impl_->lastVideoTime) return false;
    impl_->lastVideoTime = time;
    impl_->queue.push_back(VideoItem{frame, time});
    ++impl_->queuedFrames;
  }
  impl_->wake.notify_one();
  return true;
}

// Works like appendVideo() with a time line of its own, so sound and pictures may arrive
// interleaved in any order. Sound doesn't count towards ringCapacity.
bool MovieWriter::appendAudio(std::vector<float> samples, qint64 timeMicros) {
  if (!settings_.audio || samples.empty()) return false;
  {
    std::lock_guard lock(impl_->mutex);
    if (!sessionStarted_.load() || impl_->stopping || !impl_->error.isEmpty()) return false;
    const qint64 time = timeMicros - impl_->sessionStart;
    if (time < 0 || time <= impl_->lastAudioTime) return false;
    impl_->lastAudioTime = time;
    impl_->queue.push_back(AudioItem{std::move(samples), time});
  }
  impl_->wake.notify_one();
  return true;
}

QString MovieWriter::finish() {
  // Held for the whole of finish(), so a second caller waits and then gets the same result instead
  // of closing the movie again.
  std::lock_guard finishing(impl_->finishMutex);
  if (finished_.load()) return impl_->finishResult;
  {
    // Released before the join, because the encoder thread needs this mutex to empty the queue.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->finishResult = impl_->close(framesWritten_.load());
  finished_.store(true);
  return impl_->finishResult;
}

QString MovieWriter::error() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->error;
}

void MovieWriter::setErrorHandler(std::function<void(const QString&)> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->errorHandler = std::move(handler);
}

}  // namespace kelvo
