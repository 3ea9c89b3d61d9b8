/*
 * Opens the five FFmpeg libraries at run time and collects their functions in one table that the
 * whole process shares. The first call of load() or videoCodecs() does the work, and later calls
 * get the same result. Code that calls through videoCodecs() needs a successful load() first,
 * since after a failure pointers in the table are null.
 */
#include "platform/thumbnails/video_codec_library.h"

#include <dlfcn.h>

#include <initializer_list>

namespace kelvo {

namespace {

// Uses the major version of the headers compiled against, 60 giving "libavcodec.so.60", because
// struct layouts may differ between majors.
#define KELVO_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)

struct Loaded {
  VideoCodecLibrary library;
  QString error;
  bool ok = false;
};

void* openLibrary(const char* soname, QString* error) {
  // RTLD_NOW makes an unresolved symbol fail here rather than at a later call.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) *error = QStringLiteral("Can't load %1: %2").arg(QString::fromUtf8(soname), QString::fromLocal8Bit(::dlerror()));
  return handle;
}

// The function from whichever of the libraries has it.
template <class Function>
bool resolve(std::initializer_list<void*> handles, const char* name, Function& function, QString* error) {
  for (void* handle : handles) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (function) return true;
  }
  *error = QStringLiteral("The video libraries have no %1").arg(QString::fromUtf8(name));
  return false;
}

Loaded loadAll() {
  Loaded loaded;
  QString& error = loaded.error;
  void* util = openLibrary(KELVO_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), &error);
  // Each library is tried only if the one before it opened, so `error` keeps the first failure and
  // a non-null `format` proves all five.
  void* scale = util ? openLibrary(KELVO_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), &error) : nullptr;
  void* resample = scale ? openLibrary(KELVO_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR), &error) : nullptr;
  void* codec = resample ? openLibrary(KELVO_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), &error) : nullptr;
  void* format = codec ? openLibrary(KELVO_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), &error) : nullptr;
  if (!format) return loaded;
  const std::initializer_list<void*> all{util, codec, format, scale, resample};
  VideoCodecLibrary& l = loaded.library;
  bool ok = true;
// After the first missing function `ok` stops further lookups, so the error names that one.
#define KELVO_RESOLVE(name) ok = ok && resolve(all, #name, l.name, &error);
  KELVO_VIDEO_CODEC_FUNCTIONS(KELVO_RESOLVE)
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 100)
  KELVO_RESOLVE(av_packet_side_data_get)
#else
  KELVO_RESOLVE(av_stream_get_side_data)
#endif
#undef KELVO_RESOLVE
  loaded.ok = ok;
  return loaded;
}

const Loaded& loaded() {
  // Initialised once even when several threads arrive together; a failure is kept as well and not
  // tried again.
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

namespace kelvo {

int openLibraryFile(AVFormatContext** context, const char* path) {
  AVDictionary* options = nullptr;
  videoCodecs().av_dict_set(&options, "format_whitelist", "mov,gif", 0);
  videoCodecs().av_dict_set(&options, "protocol_whitelist", "file", 0);
  const int status = videoCodecs().avformat_open_input(context, path, nullptr, &options);
  // avformat_open_input leaves the options it did not use in the dictionary, which must be freed
  // whether or not opening succeeded.
  videoCodecs().av_dict_free(&options);
  return status;
}

}  // namespace kelvo
