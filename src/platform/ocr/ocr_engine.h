#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

namespace tesseract {
class TessBaseAPI;
}

namespace kelvo {

struct TextRecognitionLibrary;

// One recognised text line: its words joined by single spaces, and for every
// UTF-16 code unit of `text` the pixel box (top-left origin) of the character
// it belongs to; the spaces between words have a null box.
struct OcrLine {
  QString text;
  QList<QRect> unitBoxes;
};

struct OcrResult {
  QList<OcrLine> lines;
  // Empty on success.
  QString error;

  bool ok() const { return error.isEmpty(); }
};

// A Tesseract engine (LSTM) loaded with a set of languages ("eng",
// "eng+deu"). Loading the models is far more costly than recognising a
// screenshot, so an engine is made once per thread and reused: see
// forCurrentThread(). An engine is not thread-safe; use it on one thread.
class OcrEngine {
 public:
  explicit OcrEngine(QString languages);
  ~OcrEngine();

  OcrEngine(const OcrEngine&) = delete;
  OcrEngine& operator=(const OcrEngine&) = delete;

  const QString& languages() const { return languages_; }
  bool isReady() const { return initError_.isEmpty(); }
  const QString& initError() const { return initError_; }

  // The text lines of the image, top to bottom as the page layout gives
  // them. Transparent pixels count as white. Blocking; all the work is done
  // on the calling thread (parallel work comes from recognising several
  // images at once, one engine per thread).
  // With KELVO_TEST_HOLD_TEXT_RECOGNITION set (tests of the program's end),
  // every recognition is held, as on a page that takes long, until it is
  // cancelled; "Text recognition held until cancelled" is logged first.
  OcrResult recognize(const QImage& image);

  // The engine of the calling thread for `languages`, created at the first
  // call on the thread (and again when the languages change). Languages
  // whose model is not installed fall back to "eng".
  static OcrEngine& forCurrentThread(const QString& languages = QStringLiteral("eng"));

  // The resolution the engine assumes for images without one (screen
  // pixels); the benchmark passes the same value to the tesseract program.
  static constexpr int assumedDpi = 96;

 private:
  QString languages_;
  QString initError_;
  const TextRecognitionLibrary* library_ = nullptr;
  tesseract::TessBaseAPI* api_ = nullptr;
};

// While one lives on a thread, the recognitions on that thread ask
// `cancelled` between words and end early, with an error, once it says
// yes: a job that is cancelled, or whose owner goes, stops its recognition
// within moments instead of letting it run to the end. The innermost scope
// of a thread counts.
class OcrCancellationScope {
 public:
  explicit OcrCancellationScope(std::function<bool()> cancelled);
  ~OcrCancellationScope();

  OcrCancellationScope(const OcrCancellationScope&) = delete;
  OcrCancellationScope& operator=(const OcrCancellationScope&) = delete;

  // Whether the innermost scope of the calling thread says cancelled; false
  // without one.
  static bool isCancelled();

 private:
  std::function<bool()> cancelled_;
  OcrCancellationScope* outer_;
};

// Moves the calling thread to the idle scheduling class (SCHED_IDLE), so
// background recognition only uses otherwise idle CPU time. Best effort;
// a thread cannot leave that class again without privileges.
void setCurrentThreadIdlePriority();

}  // namespace kelvo
