/*
 * Opens the Tesseract shared library at run time and looks up each function in the header's list
 * by name, filling a table of pointers. The whole outcome, either the table or an error text, is
 * worked out once per process. Later callers share that table, or get the same error again without
 * a new attempt.
 */
#include "platform/ocr/text_recognition_library.h"

#include <tesseract/version.h>

#include <dlfcn.h>

namespace kelvo {

namespace {

#define KELVO_STRINGIFY_(value) #value
// The second level lets the preprocessor expand the argument first: a major version of 5 gives
// "libtesseract.so.5" rather than the macro's own name.
#define KELVO_STRINGIFY(value) KELVO_STRINGIFY_(value)

struct Loaded {
  TextRecognitionLibrary library;
  QString error;
  bool ok = false;
};

Loaded loadAll() {
  Loaded loaded;
  const char* soname = "libtesseract.so." KELVO_STRINGIFY(TESSERACT_MAJOR_VERSION);
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    loaded.error = QStringLiteral("Can't load %1: %2").arg(QString::fromUtf8(soname), QString::fromLocal8Bit(::dlerror()));
    return loaded;
  }
  TextRecognitionLibrary& l = loaded.library;
  bool ok = true;
#define KELVO_RESOLVE(name)                                                                           \
  if (ok) {                                                                                           \
    l.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                            \
    if (!l.name) {                                                                                    \
      ok = false;                                                                                     \
      loaded.error = QStringLiteral("The text recognition library has no %1").arg(QStringLiteral(#name)); \
    }                                                                                                 \
  }
  // After one failed lookup the remaining ones are skipped, so the error names the first missing
  // function.
  KELVO_TEXT_RECOGNITION_FUNCTIONS(KELVO_RESOLVE)
#undef KELVO_RESOLVE
  loaded.ok = ok;
  return loaded;
}

}  // namespace

const TextRecognitionLibrary* TextRecognitionLibrary::load(QString* error) {
  static const Loaded once = loadAll();
  if (!once.ok) {
    if (error) *error = once.error;
    return nullptr;
  }
  return &once.library;
}

}  // namespace kelvo
