#pragma once

#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kelvo {

// The functions of libavformat, libavcodec, libavutil, libswscale and
// libswresample that the program uses (thumbnails decode first frames, the
// screen recorder encodes and muxes its movies and resamples the microphone,
// movie assets read their headers), loaded at the first use rather than at
// start-up: with the codecs they pull in they are well over a hundred
// libraries, which the dynamic loader would otherwise map and relocate
// before the tray icon could show.
#define KELVO_VIDEO_CODEC_FUNCTIONS(X)                                                                          \
  /* libavutil */                                                                                               \
  X(av_strerror) X(av_log_set_level) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer)                  \
  X(av_frame_make_writable) X(av_rescale_q) X(av_display_rotation_get) X(av_dict_set) X(av_dict_free)           \
  X(av_channel_layout_default) X(av_channel_layout_uninit) X(av_audio_fifo_alloc) X(av_audio_fifo_free)         \
  X(av_audio_fifo_size) X(av_audio_fifo_read) X(av_audio_fifo_write)                                            \
  /* libavcodec */                                                                                              \
  X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_packet_rescale_ts) X(avcodec_alloc_context3)     \
  X(avcodec_free_context) X(avcodec_parameters_to_context) X(avcodec_parameters_from_context) X(avcodec_open2)  \
  X(avcodec_send_packet) X(avcodec_receive_frame) X(avcodec_send_frame) X(avcodec_receive_packet)               \
  X(avcodec_flush_buffers) X(avcodec_find_encoder_by_name)                                                      \
  /* libavformat */                                                                                             \
  X(avformat_open_input) X(avformat_find_stream_info) X(avformat_close_input) X(av_find_best_stream)            \
  X(av_read_frame) X(av_seek_frame) X(avformat_alloc_output_context2) X(avformat_new_stream)                    \
  X(avformat_write_header) X(av_interleaved_write_frame) X(av_write_trailer) X(avformat_free_context)           \
  X(avio_open) X(avio_closep)                                                                                   \
  /* libswscale */                                                                                              \
  X(sws_getCachedContext) X(sws_getContext) X(sws_scale) X(sws_freeContext) X(sws_getCoefficients)              \
  X(sws_setColorspaceDetails)                                                                                   \
  /* libswresample */                                                                                           \
  X(swr_alloc_set_opts2) X(swr_init) X(swr_free) X(swr_get_out_samples) X(swr_convert)

struct VideoCodecLibrary {
#define KELVO_VIDEO_CODEC_MEMBER(name) decltype(&::name) name = nullptr;
  KELVO_VIDEO_CODEC_FUNCTIONS(KELVO_VIDEO_CODEC_MEMBER)
#undef KELVO_VIDEO_CODEC_MEMBER
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 100)
  decltype(&::av_packet_side_data_get) av_packet_side_data_get = nullptr;
#else
  decltype(&::av_stream_get_side_data) av_stream_get_side_data = nullptr;
#endif

  // The libraries, loaded at the first call (any thread); null with `error`
  // set when one of them or of its functions is missing. Never unloaded.
  static const VideoCodecLibrary* load(QString* error);
};

// The loaded libraries; only after load() succeeded.
const VideoCodecLibrary& videoCodecs();

// Opens a movie or GIF of the library for reading: only the MPEG-4 and GIF
// demuxers and only the file protocol, so that a file whose content claims
// another format (an HLS playlist named .mp4) can't make the demuxer open
// the files it names. Returns avformat_open_input's status.
int openLibraryFile(AVFormatContext** context, const char* path);

}  // namespace kelvo
