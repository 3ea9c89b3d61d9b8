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

class DispatchQueue;
class TextRecognitionWorker;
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
  // Loads the models in this process.
  explicit OcrEngine(QString languages);
  ~OcrEngine();

  OcrEngine(const OcrEngine&) = delete;
  OcrEngine& operator=(const OcrEngine&) = delete;

  const QString& languages() const { return languages_; }
  bool isReady() const { return initError_.isEmpty(); }
  const QString& initError() const { return initError_; }

  // The text lines of the image, top to bottom as the page layout gives
  // them. Transparent pixels count as white. Blocking; the work is done on
  // the calling thread (parallel work comes from recognising several images
  // at once, one engine per thread), but for the layout, found on the
  // queue of an OcrEngineLoadScope where there is one.
  // With KELVO_TEST_HOLD_TEXT_RECOGNITION set (tests of the program's end),
  // every recognition is held, as on a page that takes long, until it is
  // cancelled; "Text recognition held until cancelled" is logged first. In
  // a worker process the hold is the worker's, until it is killed.
  // Set to "working", the held recognition keeps the processor busy and
  // looks at its cancellation after every 20 ms of processor time it had,
  // as the engine does after every word of a big page.
  OcrResult recognize(const QImage& image);

  // The engine of the calling thread for `languages`, created at the first
  // call on the thread (and again when the languages change). Languages
  // whose model is not installed fall back to "eng". Loading the models
  // cannot be interrupted: a thread whose recognition is cancelled already
  // (see OcrCancellationScope) loads none and gets an engine whose every
  // recognition fails as cancelled.
  // Where the program's text recognition worker is installed beside it
  // (kelvo-text-recognition), the engine is one of those processes, started
  // at the first recognition: its models load there, and a cancellation
  // kills it at once instead of waiting for what cannot be interrupted.
  static OcrEngine& forCurrentThread(const QString& languages = QStringLiteral("eng"));
  // An engine of this process for `languages`, or for "eng" (logged) where
  // their models are not installed; the error is logged when none loads.
  static std::unique_ptr<OcrEngine> loadHere(const QString& languages);

  // The resolution the engine assumes for images without one (screen
  // pixels); the benchmark passes the same value to the tesseract program.
  static constexpr int assumedDpi = 96;

 private:
  struct Unloaded {};
  OcrEngine(Unloaded, QString error);
  OcrEngine(std::unique_ptr<TextRecognitionWorker> worker, QString languages);

  QString languages_;
  QString initError_;
  const TextRecognitionLibrary* library_ = nullptr;
  tesseract::TessBaseAPI* api_ = nullptr;
  // Instead of the library: the process recognising for this engine.
  std::unique_ptr<TextRecognitionWorker> worker_;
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
  // Whether this scope says cancelled; any thread, while the scope lives.
  bool cancelled() const { return cancelled_ && cancelled_(); }
  // The innermost scope of the calling thread; nullptr without one.
  static const OcrCancellationScope* current();

 private:
  std::function<bool()> cancelled_;
  OcrCancellationScope* outer_;
};

// While one lives on a thread, the engines that thread needs load their
// models on `loads` instead, a queue whose thread keeps the priority of
// the thread that started it, and what a recognition does that cannot be
// interrupted (finding the page's layout) is done there as well. Whoever
// ends the work waits for those steps: on a thread of lowered priority,
// with every core busy, they take many seconds instead of a moment. A step
// asked for by a thread whose recognition is cancelled by the time the
// queue comes to it is not made. An engine loaded there is freed there as
// well. The queue outlives the threads that use it.
class OcrEngineLoadScope {
 public:
  explicit OcrEngineLoadScope(DispatchQueue& loads);
  ~OcrEngineLoadScope();

  OcrEngineLoadScope(const OcrEngineLoadScope&) = delete;
  OcrEngineLoadScope& operator=(const OcrEngineLoadScope&) = delete;

  // The queue of the calling thread's innermost scope; nullptr without one.
  static DispatchQueue* current();

 private:
  DispatchQueue& loads_;
  OcrEngineLoadScope* outer_;
};

}  // namespace kelvo
