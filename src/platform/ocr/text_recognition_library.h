#pragma once

#include <QString>

#include <tesseract/capi.h>

namespace kelvo {

// The functions of Tesseract's C interface that the recognition engines use,
// loaded at the first recognition rather than at start-up: the engine and
// what it links (Leptonica with its image codecs, libcurl with its network
// and security libraries, libarchive) are some thirty libraries, which the
// dynamic loader would otherwise map and relocate before the tray icon could
// show.
#define KELVO_TEXT_RECOGNITION_FUNCTIONS(X)                                                                   \
  X(TessBaseAPICreate) X(TessBaseAPIDelete) X(TessBaseAPIInit2) X(TessBaseAPIEnd) X(TessBaseAPIClear)         \
  X(TessBaseAPISetPageSegMode) X(TessBaseAPISetVariable) X(TessBaseAPISetImage)                               \
  X(TessBaseAPISetSourceResolution) X(TessBaseAPIRecognize) X(TessBaseAPIGetIterator)                         \
  X(TessResultIteratorDelete) X(TessResultIteratorNext) X(TessResultIteratorGetUTF8Text)                      \
  X(TessResultIteratorGetPageIteratorConst) X(TessPageIteratorIsAtBeginningOf) X(TessPageIteratorBoundingBox) \
  X(TessDeleteText) X(TessBaseAPIAnalyseLayout) X(TessPageIteratorDelete)

struct TextRecognitionLibrary {
#define KELVO_TEXT_RECOGNITION_MEMBER(name) decltype(&::name) name = nullptr;
  KELVO_TEXT_RECOGNITION_FUNCTIONS(KELVO_TEXT_RECOGNITION_MEMBER)
#undef KELVO_TEXT_RECOGNITION_MEMBER

  // The library, loaded at the first call (any thread); null with `error`
  // set when it or one of its functions is missing. Never unloaded.
  static const TextRecognitionLibrary* load(QString* error);
};

}  // namespace kelvo
