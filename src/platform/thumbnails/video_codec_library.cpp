#include "platform/thumbnails/video_codec_library.h"

#include <dlfcn.h>

#include <mutex>

namespace kelvo {

namespace {

#define KELVO_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)

struct Loaded {
  VideoCodecLibrary library;
  QString error;
  bool ok = false;
};

void* openLibrary(const char* soname, QString* error) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) *error = QStringLiteral("Can't load %1: %2").arg(QString::fromUtf8(soname), QString::fromLocal8Bit(::dlerror()));
  return handle;
}

template <class Function>
bool resolve(void* handle, const char* name, Function& function, QString* error) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  if (!function) *error = QStringLiteral("The video libraries have no %1").arg(QString::fromUtf8(name));
  return function != nullptr;
}

Loaded loadAll() {
  Loaded loaded;
  QString& error = loaded.error;
  void* util = openLibrary(KELVO_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), &error);
  void* scale = util ? openLibrary(KELVO_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), &error) : nullptr;
  void* codec = scale ? openLibrary(KELVO_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), &error) : nullptr;
  void* format = codec ? openLibrary(KELVO_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), &error) : nullptr;
  if (!format) return loaded;
  VideoCodecLibrary& l = loaded.library;
#define KELVO_RESOLVE(handle, name) resolve(handle, #name, l.name, &error)
  loaded.ok = KELVO_RESOLVE(util, av_strerror) && KELVO_RESOLVE(util, av_frame_alloc) &&
              KELVO_RESOLVE(util, av_frame_free) && KELVO_RESOLVE(util, av_rescale_q) &&
              KELVO_RESOLVE(util, av_display_rotation_get) && KELVO_RESOLVE(codec, av_packet_alloc) &&
              KELVO_RESOLVE(codec, av_packet_free) && KELVO_RESOLVE(codec, av_packet_unref) &&
              KELVO_RESOLVE(codec, avcodec_alloc_context3) && KELVO_RESOLVE(codec, avcodec_free_context) &&
              KELVO_RESOLVE(codec, avcodec_parameters_to_context) && KELVO_RESOLVE(codec, avcodec_open2) &&
              KELVO_RESOLVE(codec, avcodec_send_packet) && KELVO_RESOLVE(codec, avcodec_receive_frame) &&
              KELVO_RESOLVE(codec, avcodec_flush_buffers) &&
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 100)
              KELVO_RESOLVE(codec, av_packet_side_data_get) &&
#else
              KELVO_RESOLVE(format, av_stream_get_side_data) &&
#endif
              KELVO_RESOLVE(format, avformat_open_input) && KELVO_RESOLVE(format, avformat_find_stream_info) &&
              KELVO_RESOLVE(format, avformat_close_input) && KELVO_RESOLVE(format, av_find_best_stream) &&
              KELVO_RESOLVE(format, av_read_frame) && KELVO_RESOLVE(format, av_seek_frame) &&
              KELVO_RESOLVE(scale, sws_getCachedContext) && KELVO_RESOLVE(scale, sws_scale) &&
              KELVO_RESOLVE(scale, sws_freeContext);
#undef KELVO_RESOLVE
  return loaded;
}

const Loaded& loaded() {
  static const Loaded once = loadAll();
  return once;
}

}  // namespace

const VideoCodecLibrary* VideoCodecLibrary::load(QString* error) {
  const Loaded& libraries = loaded();
  if (!libraries.ok) {
    if (error) *error = libraries.error;
    return nullptr;
  }
  return &libraries.library;
}

const VideoCodecLibrary& videoCodecs() { return loaded().library; }

}  // namespace kelvo
