#include "platform/ocr/ocr_engine.h"

#include "platform/logging/log.h"

#include <QPainter>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <malloc.h>
#include <omp.h>
#include <pthread.h>
#include <sched.h>

namespace kelvo {

namespace {

// The pixels Tesseract gets: 24-bit RGB, transparency flattened onto white.
QImage opaqueRgb(const QImage& image) {
  if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB888);
  QImage flattened(image.size(), QImage::Format_RGB888);
  flattened.fill(Qt::white);
  QPainter painter(&flattened);
  painter.drawImage(0, 0, image);
  painter.end();
  return flattened;
}

// The engine runs parts of a recognition in OpenMP thread teams, whose
// threads spin while they wait. Images are recognised in parallel instead,
// one per worker thread, and the teams would only take the cores from the
// other recognitions: every recognition stays on its calling thread (the
// setting is the thread's own).
void keepRecognitionOnThisThread() { omp_set_max_active_levels(0); }

thread_local OcrCancellationScope* innermostScope = nullptr;

bool cancelRequested(void* /*unused*/, int /*words*/) { return OcrCancellationScope::isCancelled(); }

QString takeText(char* text) {
  const QString result = QString::fromUtf8(text);
  delete[] text;
  return result;
}

}  // namespace

OcrEngine::OcrEngine(QString languages) : languages_(std::move(languages)), api_(std::make_unique<tesseract::TessBaseAPI>()) {
  keepRecognitionOnThisThread();
  const QByteArray encoded = languages_.toUtf8();
  if (api_->Init(nullptr, encoded.constData(), tesseract::OEM_LSTM_ONLY) != 0) {
    initError_ = QStringLiteral("Can't load the text recognition models for \"%1\"").arg(languages_);
    return;
  }
  api_->SetPageSegMode(tesseract::PSM_AUTO);
  api_->SetVariable("user_defined_dpi", QByteArray::number(assumedDpi).constData());
  api_->SetVariable("debug_file", "/dev/null");
}

OcrEngine::~OcrEngine() {
  if (api_) api_->End();
  api_.reset();
  // The models take tens of megabytes, freed into the allocator's pools of
  // this thread; they go back to the system rather than stay with a
  // program that only sits in the tray.
  malloc_trim(0);
}

OcrResult OcrEngine::recognize(const QImage& image) {
  if (!isReady()) return {{}, initError_};
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};

  keepRecognitionOnThisThread();
  const QImage pixels = opaqueRgb(image);
  api_->SetImage(pixels.constBits(), pixels.width(), pixels.height(), 3, static_cast<int>(pixels.bytesPerLine()));
  api_->SetSourceResolution(assumedDpi);
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = &cancelRequested;
  const bool failed = api_->Recognize(&monitor) != 0;
  if (OcrCancellationScope::isCancelled()) {
    api_->Clear();
    return {{}, QStringLiteral("The text recognition was cancelled")};
  }
  if (failed) {
    api_->Clear();
    return {{}, QStringLiteral("The text recognition engine failed on a %1×%2 image").arg(image.width()).arg(image.height())};
  }

  OcrResult result;
  std::unique_ptr<tesseract::ResultIterator> iterator(api_->GetIterator());
  if (iterator && !iterator->Empty(tesseract::RIL_SYMBOL)) {
    OcrLine line;
    const auto flushLine = [&] {
      if (!line.text.trimmed().isEmpty()) result.lines.append(line);
      line = OcrLine();
    };
    do {
      if (iterator->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
        flushLine();
      } else if (iterator->IsAtBeginningOf(tesseract::RIL_WORD)) {
        line.text.append(QLatin1Char(' '));
        line.unitBoxes.append(QRect());
      }
      const QString symbol = takeText(iterator->GetUTF8Text(tesseract::RIL_SYMBOL));
      int left = 0, top = 0, right = 0, bottom = 0;
      QRect box;
      if (iterator->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom)) {
        box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
      }
      line.text.append(symbol);
      for (qsizetype unit = 0; unit < symbol.size(); ++unit) line.unitBoxes.append(box);
    } while (iterator->Next(tesseract::RIL_SYMBOL));
    flushLine();
  }
  api_->Clear();
  return result;
}

OcrEngine& OcrEngine::forCurrentThread(const QString& languages) {
  thread_local std::unique_ptr<OcrEngine> engine;
  if (engine && engine->languages() == languages) return *engine;
  engine.reset();
  auto made = std::make_unique<OcrEngine>(languages);
  if (!made->isReady() && languages != QStringLiteral("eng")) {
    Log::error(made->initError() + QStringLiteral("; recognising English text instead"));
    made = std::make_unique<OcrEngine>(QStringLiteral("eng"));
    // Remember the asked-for languages, so the fallback is not retried for
    // every image.
    made->languages_ = languages;
  }
  if (!made->isReady()) Log::error(made->initError());
  engine = std::move(made);
  return *engine;
}

OcrCancellationScope::OcrCancellationScope(std::function<bool()> cancelled)
    : cancelled_(std::move(cancelled)), outer_(innermostScope) {
  innermostScope = this;
}

OcrCancellationScope::~OcrCancellationScope() { innermostScope = outer_; }

bool OcrCancellationScope::isCancelled() {
  return innermostScope != nullptr && innermostScope->cancelled_ && innermostScope->cancelled_();
}

void setCurrentThreadIdlePriority() {
  sched_param parameters{};
  parameters.sched_priority = 0;
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters) != 0) {
    Log::debug(QStringLiteral("Can't move the recognition thread to the idle scheduling class"));
  }
}

}  // namespace kelvo
