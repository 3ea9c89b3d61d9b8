#include "platform/ocr/ocr_engine.h"

#include "platform/dispatch/dispatch_queue.h"
#include "platform/logging/log.h"
#include "platform/ocr/text_recognition_library.h"
#include "platform/ocr/text_recognition_protocol.h"
#include "platform/ocr/text_recognition_worker.h"

// The progress monitor a recognition is cancelled through: a plain struct,
// defined whole in the header, handed to the engine by pointer.
#include <tesseract/ocrclass.h>

#include <chrono>
#include <ctime>
#include <malloc.h>
#include <thread>
#include <utility>
#include <omp.h>

namespace kelvo {

namespace {

// The engine runs parts of a recognition in OpenMP thread teams, whose
// threads spin while they wait. Images are recognised in parallel instead,
// one per worker thread, and the teams would only take the cores from the
// other recognitions: every recognition stays on its calling thread (the
// setting is the thread's own).
void keepRecognitionOnThisThread() { omp_set_max_active_levels(0); }

thread_local OcrCancellationScope* innermostScope = nullptr;
thread_local OcrEngineLoadScope* innermostLoadScope = nullptr;

bool cancelRequested(void* /*unused*/, int /*words*/) { return OcrCancellationScope::isCancelled(); }

bool holdsUntilCancelled() {
  static const bool held = qEnvironmentVariableIsSet("KELVO_TEST_HOLD_TEXT_RECOGNITION");
  return held;
}

// The processor time the calling thread has had.
std::chrono::nanoseconds threadTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void holdUntilCancelled() {
  // "working": held as the engine works, looking at the cancellation only
  // after every word, which on a big page takes some 20 ms of processor
  // time; else asleep between looks.
  static const bool working = qgetenv("KELVO_TEST_HOLD_TEXT_RECOGNITION") == "working";
  Log::info(QStringLiteral("Text recognition held until cancelled"));
  while (!OcrCancellationScope::isCancelled()) {
    if (!working) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const std::chrono::nanoseconds word = threadTime() + std::chrono::milliseconds(20);
    while (threadTime() < word) {
    }
  }
}

QString takeText(const TextRecognitionLibrary& library, char* text) {
  const QString result = QString::fromUtf8(text);
  library.TessDeleteText(text);
  return result;
}

}  // namespace

OcrEngine::OcrEngine(QString languages) : languages_(std::move(languages)) {
  keepRecognitionOnThisThread();
  QString error;
  library_ = TextRecognitionLibrary::load(&error);
  if (!library_) {
    initError_ = QStringLiteral("Text recognition is not available. ") + error;
    return;
  }
  api_ = library_->TessBaseAPICreate();
  const QByteArray encoded = languages_.toUtf8();
  if (library_->TessBaseAPIInit2(api_, nullptr, encoded.constData(), tesseract::OEM_LSTM_ONLY) != 0) {
    initError_ = QStringLiteral("Can't load the text recognition models for \"%1\"").arg(languages_);
    return;
  }
  library_->TessBaseAPISetPageSegMode(api_, tesseract::PSM_AUTO);
  library_->TessBaseAPISetVariable(api_, "user_defined_dpi", QByteArray::number(assumedDpi).constData());
  library_->TessBaseAPISetVariable(api_, "debug_file", "/dev/null");
}

OcrEngine::OcrEngine(Unloaded, QString error) : initError_(std::move(error)) {}

OcrEngine::OcrEngine(std::unique_ptr<TextRecognitionWorker> worker, QString languages)
    : languages_(std::move(languages)), worker_(std::move(worker)) {}

OcrEngine::~OcrEngine() {
  // Of a worker's engine nothing is in this process: the worker goes with
  // its member.
  if (worker_) return;
  if (api_) {
    library_->TessBaseAPIEnd(api_);
    library_->TessBaseAPIDelete(api_);
  }
  // The models take tens of megabytes, freed into the allocator's pools of
  // this thread; they go back to the system rather than stay with a
  // program that only sits in the tray.
#if !defined(__SANITIZE_ADDRESS__)
  malloc_trim(0);
#endif
  // Under the address sanitizer the C library's allocator holds none of the
  // models and was never set up: engines ending on two threads at once
  // would race in its setup and leave its arenas miscounted.
}

OcrResult OcrEngine::recognize(const QImage& image) {
  if (!isReady()) return {{}, initError_};
  if (worker_) return worker_->recognize(image);
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};

  const TextRecognitionLibrary& l = *library_;
  keepRecognitionOnThisThread();
  if (holdsUntilCancelled()) holdUntilCancelled();
  const QString cancelled = QStringLiteral("The text recognition was cancelled");
  // The engine takes a copy of the pixels, made pixel by pixel.
  const auto setImage = [&] {
    const QImage pixels = text_recognition::opaqueRgb(image);
    l.TessBaseAPISetImage(api_, pixels.constBits(), pixels.width(), pixels.height(), 3,
                          static_cast<int>(pixels.bytesPerLine()));
    l.TessBaseAPISetSourceResolution(api_, assumedDpi);
  };
  // What comes before the words sees no cancellation: that copy, and the
  // page's blocks and lines, found in one step of some hundreds of
  // milliseconds for a screen of words. The words are then recognised one
  // by one, a cancellation looked at between them. Where the engines load
  // on a queue of the program's priority, the steps before the words are
  // made there, and the recognition takes the layout as found.
  DispatchQueue* const loads = OcrEngineLoadScope::current();
  // What a recognition leaves (the copy, the words found) is freed there
  // too: handing the memory back to the system takes a while as well.
  const auto clear = [&] {
    bool cleared = false;
    if (loads) {
      loads->sync([&] {
        l.TessBaseAPIClear(api_);
        cleared = true;
      });
    }
    // A queue that is ending runs nothing more.
    if (!cleared) l.TessBaseAPIClear(api_);
  };
  if (loads) {
    const OcrCancellationScope* cancellation = OcrCancellationScope::current();
    bool laidOut = false;
    loads->sync([&] {
      if (cancellation && cancellation->cancelled()) return;
      keepRecognitionOnThisThread();
      setImage();
      // None for a page without blocks: the recognition finds that again.
      if (TessPageIterator* layout = l.TessBaseAPIAnalyseLayout(api_)) l.TessPageIteratorDelete(layout);
      laidOut = true;
    });
    if (!laidOut || OcrCancellationScope::isCancelled()) {
      clear();
      return {{}, cancelled};
    }
  } else {
    setImage();
  }
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = &cancelRequested;
  const bool failed = l.TessBaseAPIRecognize(api_, &monitor) != 0;
  if (OcrCancellationScope::isCancelled()) {
    clear();
    return {{}, cancelled};
  }
  if (failed) {
    clear();
    return {{}, QStringLiteral("The text recognition engine failed on a %1×%2 image").arg(image.width()).arg(image.height())};
  }

  OcrResult result;
  TessResultIterator* iterator = l.TessBaseAPIGetIterator(api_);
  // An empty page has no first symbol.
  char* first = iterator ? l.TessResultIteratorGetUTF8Text(iterator, tesseract::RIL_SYMBOL) : nullptr;
  if (first) {
    const TessPageIterator* page = l.TessResultIteratorGetPageIteratorConst(iterator);
    OcrLine line;
    const auto flushLine = [&] {
      if (!line.text.trimmed().isEmpty()) result.lines.append(line);
      line = OcrLine();
    };
    do {
      if (l.TessPageIteratorIsAtBeginningOf(page, tesseract::RIL_TEXTLINE)) {
        flushLine();
      } else if (l.TessPageIteratorIsAtBeginningOf(page, tesseract::RIL_WORD)) {
        line.text.append(QLatin1Char(' '));
        line.unitBoxes.append(QRect());
      }
      char* text = first ? std::exchange(first, nullptr) : l.TessResultIteratorGetUTF8Text(iterator, tesseract::RIL_SYMBOL);
      const QString symbol = takeText(l, text);
      int left = 0, top = 0, right = 0, bottom = 0;
      QRect box;
      if (l.TessPageIteratorBoundingBox(page, tesseract::RIL_SYMBOL, &left, &top, &right, &bottom)) {
        box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
      }
      line.text.append(symbol);
      for (qsizetype unit = 0; unit < symbol.size(); ++unit) line.unitBoxes.append(box);
    } while (l.TessResultIteratorNext(iterator, tesseract::RIL_SYMBOL));
    flushLine();
  }
  if (iterator) l.TessResultIteratorDelete(iterator);
  clear();
  return result;
}

namespace {

// The engine of a thread. One whose models loaded on a queue is freed there
// too, when the thread ends or needs another: freeing takes tens of
// milliseconds of work, which at a lowered priority, with every core busy,
// is a long while that the end of the thread would wait.
struct ThreadEngine {
  std::unique_ptr<OcrEngine> engine;
  DispatchQueue* loadedOn = nullptr;

  ~ThreadEngine() { release(); }
  void release() {
    // A queue that is ending runs nothing more: the engine goes here then.
    if (engine && loadedOn) loadedOn->sync([this] { engine.reset(); });
    engine.reset();
    loadedOn = nullptr;
  }
};

}  // namespace

OcrEngine& OcrEngine::forCurrentThread(const QString& languages) {
  thread_local ThreadEngine current;
  if (current.engine && current.engine->languages() == languages) return *current.engine;
  // What is cancelled needs no models; the next recognition loads them.
  thread_local OcrEngine unloaded(Unloaded{}, QStringLiteral("The text recognition was cancelled"));
  const OcrCancellationScope* cancellation = OcrCancellationScope::current();
  const auto cancelled = [cancellation] { return cancellation != nullptr && cancellation->cancelled(); };
  if (cancelled()) return unloaded;
  current.release();
  // The worker's process loads its models when it starts.
  if (const std::string& helper = TextRecognitionWorker::installedHelper(); !helper.empty()) {
    current.engine.reset(new OcrEngine(std::make_unique<TextRecognitionWorker>(helper, languages), languages));
    return *current.engine;
  }
  std::unique_ptr<OcrEngine> made;
  const auto load = [&] {
    if (!cancelled()) made = loadHere(languages);
  };
  DispatchQueue* loads = OcrEngineLoadScope::current();
  if (loads) {
    loads->sync(load);
  } else {
    load();
  }
  if (!made) return unloaded;
  current.engine = std::move(made);
  current.loadedOn = loads;
  return *current.engine;
}

std::unique_ptr<OcrEngine> OcrEngine::loadHere(const QString& languages) {
  auto made = std::make_unique<OcrEngine>(languages);
  if (!made->isReady() && languages != QStringLiteral("eng")) {
    Log::error(made->initError() + QStringLiteral("; recognising English text instead"));
    made = std::make_unique<OcrEngine>(QStringLiteral("eng"));
    // Remember the asked-for languages, so the fallback is not retried for
    // every image.
    made->languages_ = languages;
  }
  if (!made->isReady()) Log::error(made->initError());
  return made;
}

OcrEngineLoadScope::OcrEngineLoadScope(DispatchQueue& loads) : loads_(loads), outer_(innermostLoadScope) {
  innermostLoadScope = this;
}

OcrEngineLoadScope::~OcrEngineLoadScope() { innermostLoadScope = outer_; }

DispatchQueue* OcrEngineLoadScope::current() { return innermostLoadScope ? &innermostLoadScope->loads_ : nullptr; }

OcrCancellationScope::OcrCancellationScope(std::function<bool()> cancelled)
    : cancelled_(std::move(cancelled)), outer_(innermostScope) {
  innermostScope = this;
}

OcrCancellationScope::~OcrCancellationScope() { innermostScope = outer_; }

bool OcrCancellationScope::isCancelled() { return innermostScope != nullptr && innermostScope->cancelled(); }

const OcrCancellationScope* OcrCancellationScope::current() { return innermostScope; }

}  // namespace kelvo
