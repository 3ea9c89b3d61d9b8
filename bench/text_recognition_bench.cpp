// Recognising the text of 50 screenshots as the text index does (the
// images queue, its workers as the CPU setting "normal" allows, one engine
// per worker) against running the `tesseract` program on the same files, as
// many at once as the queue has workers, each on one thread
// (OMP_THREAD_LIMIT=1), as `xargs -P N` would. Our side is timed twice: with
// the workers' engines made before timing (the pass), and with new workers
// that make their engines inside the timing (the whole job, as the program
// starts each of its processes from nothing).
//
//   text_recognition_bench [--rounds=3]
//
// The three take turns, round by round, each round starting one further
// along, so that none always runs first or last. Before timing, the texts
// of both are compared word for word; the comparison and the program's
// runs are skipped when the program is not installed. Each side's median
// and range of its runs, and the ratios of the medians engine / program,
// are printed at the end.

#include "core/service_keys.h"
#include "core/settings.h"
#include "library/ocr_async_queue.h"
#include "library/ocr_items_manager.h"
#include "library/ocr_recognition_task.h"
#include "library/text_recognizer.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/ocr/ocr_engine.h"
#include "peer_comparison.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kelvo {
namespace {

constexpr int kScreenshotCount = 50;

struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<UserDefaults> defaults;
  Container container;
  std::shared_ptr<Settings> settings;
  std::shared_ptr<TextRecognizer> recognizer;
  std::unique_ptr<OCRAsyncQueue> imagesQueue;
  QStringList files;

  Fixture() {
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
    settings = std::make_shared<Settings>(QStringLiteral("links.bench"), *defaults, container);
    settings->setOcrCPUUsage(OCRCPUUsage::normal);
    container.registerFactory<SettingsService>(service_keys::settingsService, [this] { return settings; });
    recognizer = std::make_shared<TextRecognizer>(container);
    imagesQueue = std::make_unique<OCRAsyncQueue>(
        [this] { return OCRItemsManager::imageWorkerPolicy(settings->ocrCPUUsage(), QThread::idealThreadCount()); },
        QStringLiteral("bench.OCRImagesQueue"));
    const QStringList words{QStringLiteral("capture"), QStringLiteral("window"), QStringLiteral("folder"),
                            QStringLiteral("upload"), QStringLiteral("settings"), QStringLiteral("shortcut"),
                            QStringLiteral("record"), QStringLiteral("screen"), QStringLiteral("search"),
                            QStringLiteral("preview")};
    for (int index = 0; index < kScreenshotCount; ++index) {
      // A window-like screenshot: a title bar and a few lines of text.
      QImage image(1280, 720, QImage::Format_RGB32);
      image.fill(QColor(246, 246, 246));
      QPainter painter(&image);
      painter.fillRect(0, 0, 1280, 48, QColor(60, 63, 70));
      QFont font(QStringLiteral("DejaVu Sans"));
      font.setPixelSize(22);
      painter.setFont(font);
      painter.setPen(Qt::white);
      painter.drawText(20, 32, QStringLiteral("Document %1 - Editor").arg(index + 1));
      painter.setPen(QColor(30, 30, 30));
      for (int line = 0; line < 12; ++line) {
        QStringList text;
        for (int word = 0; word < 8; ++word) text.append(words[(index * 7 + line * 3 + word) % words.size()]);
        painter.drawText(40, 100 + line * 48, text.join(QLatin1Char(' ')) + QStringLiteral(" %1").arg(line + 1));
      }
      painter.end();
      const QString path = dir.filePath(QStringLiteral("shot_%1.png").arg(index, 2, 10, QLatin1Char('0')));
      image.save(path);
      files.append(path);
    }
  }

  // Puts `paths` on the images queue; their texts land in `texts`.
  void enqueueTexts(const QStringList& paths, QStringList& texts, std::mutex& mutex) {
    const auto task = std::make_shared<OCRScreenshotTask>(recognizer);
    for (qsizetype index = 0; index < paths.size(); ++index) {
      imagesQueue->enqueue(QString::number(index), [&, task, index](const OCRCancellation& cancellation) {
        const OCRTaskResult result = task->recognize(QUrl::fromLocalFile(paths[index]), cancellation);
        std::lock_guard lock(mutex);
        if (const auto* text = std::get_if<QString>(&result)) texts[index] = *text;
      });
    }
  }

  void awaitCompletions(qsizetype count) {
    for (qsizetype completed = 0; completed < count;) {
      const auto message = imagesQueue->stream().next(std::chrono::minutes(10));
      if (!message) break;
      if (message->kind == OCRAsyncQueueMessage::Kind::taskCompleted) ++completed;
    }
  }

  // The texts of `paths`, recognised through the images queue.
  QStringList engineTexts(const QStringList& paths) {
    QStringList texts(paths.size());
    std::mutex mutex;
    enqueueTexts(paths, texts, mutex);
    awaitCompletions(paths.size());
    std::lock_guard lock(mutex);
    return texts;
  }

  // The texts of `paths` on workers that have made their engines: every
  // worker recognises a first file and then holds on until `paths` are
  // queued (workers whose queue runs empty end, and their engines with
  // them), so the timing in `timed` covers recognition only.
  QStringList warmEngineTexts(const QStringList& paths, double* timed) {
    const qint64 workers = imagesQueue->maximumConcurrentTasks();
    std::mutex mutex;
    std::condition_variable changed;
    qint64 ready = 0;
    bool released = false;
    const auto task = std::make_shared<OCRScreenshotTask>(recognizer);
    for (qint64 worker = 0; worker < workers; ++worker) {
      imagesQueue->enqueue(QStringLiteral("warm%1").arg(worker), [&, task](const OCRCancellation& cancellation) {
        task->recognize(QUrl::fromLocalFile(files.first()), cancellation);
        std::unique_lock lock(mutex);
        ++ready;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
      });
    }
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return ready == workers; });
    }
    const auto start = std::chrono::steady_clock::now();
    QStringList texts(paths.size());
    enqueueTexts(paths, texts, mutex);
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    awaitCompletions(workers + paths.size());
    *timed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::lock_guard lock(mutex);
    return texts;
  }
};

Fixture& fixture() {
  static Fixture shared;
  return shared;
}

QString tesseractProgram() { return QStandardPaths::findExecutable(QStringLiteral("tesseract")); }

// The program with the engine's settings: LSTM, automatic page layout,
// English, the same assumed resolution; on one thread, as our workers are.
void startProgram(QProcess& process, const QString& program, const QString& path) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
  process.setProcessEnvironment(environment);
  process.start(program, {path, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng"),
                          QStringLiteral("--oem"), QStringLiteral("1"), QStringLiteral("--psm"), QStringLiteral("3"),
                          QStringLiteral("--dpi"), QString::number(OcrEngine::assumedDpi)});
}

QString programText(const QString& program, const QString& path) {
  QProcess process;
  startProgram(process, program, path);
  process.waitForFinished(60000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Every file through the program, `parallel` processes at a time.
void programTexts(const QString& program, const QStringList& paths, qint64 parallel) {
  std::vector<std::unique_ptr<QProcess>> running;
  qsizetype next = 0;
  while (next < paths.size() || !running.empty()) {
    while (next < paths.size() && qint64(running.size()) < parallel) {
      running.push_back(std::make_unique<QProcess>());
      startProgram(*running.back(), program, paths[next++]);
    }
    running.front()->waitForFinished(60000);
    running.erase(running.begin());
  }
}

QStringList wordsOf(const QString& text) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  return text.split(space, Qt::SkipEmptyParts);
}

constexpr int kRepetitions = 3;
std::vector<double> engineRuns;
std::vector<double> wholeEngineRuns;
std::vector<double> programRuns;

// The pass with the workers' engines made before timing.
void engineRun() {
  Fixture& f = fixture();
  double seconds = 0;
  f.warmEngineTexts(f.files, &seconds);
  engineRuns.push_back(seconds);
}

// The whole job: new workers, whose engines are made as their first images
// arrive.
void wholeEngineRun() {
  Fixture& f = fixture();
  const auto start = std::chrono::steady_clock::now();
  f.imagesQueue = std::make_unique<OCRAsyncQueue>(
      [&f] { return OCRItemsManager::imageWorkerPolicy(f.settings->ocrCPUUsage(), QThread::idealThreadCount()); },
      QStringLiteral("bench.OCRImagesQueue"));
  f.engineTexts(f.files);
  wholeEngineRuns.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void programRun(const QString& program) {
  Fixture& f = fixture();
  const auto start = std::chrono::steady_clock::now();
  programTexts(program, f.files, f.imagesQueue->maximumConcurrentTasks());
  programRuns.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// The sides take turns, run by run: each round starts one place further
// along the three, so none is always first (after another's caches) or
// last.
void runInTurns(int rounds) {
  const QString program = tesseractProgram();
  std::vector<std::function<void()>> sides{engineRun, wholeEngineRun};
  if (!program.isEmpty()) sides.emplace_back([program] { programRun(program); });
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t step = 0; step < sides.size(); ++step) sides[(round + step) % sides.size()]();
  }
}

// False when a text differs.
bool compareTexts() {
  const QString program = tesseractProgram();
  if (program.isEmpty()) {
    std::printf("tesseract program not installed: texts not compared\n");
    return true;
  }
  Fixture& f = fixture();
  const QStringList texts = f.engineTexts(f.files);
  int differing = 0;
  for (qsizetype index = 0; index < f.files.size(); ++index) {
    if (wordsOf(texts[index]) != wordsOf(programText(program, f.files[index]))) {
      std::printf("text differs: %s\n", qPrintable(f.files[index]));
      ++differing;
    }
  }
  std::printf("texts compared: %d of %d differ\n", differing, static_cast<int>(f.files.size()));
  return differing == 0;
}

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Other benchmarks' flags may be passed along by scripts/bench: only
  // "--rounds=N" counts here.
  int rounds = kelvo::kRepetitions;
  for (int i = 1; i < argc; ++i) {
    const QByteArray argument(argv[i]);
    if (argument.startsWith("--rounds=")) rounds = std::max(1, argument.mid(9).toInt());
  }
  const bool same = kelvo::compareTexts();
  kelvo::runInTurns(rounds);
  const long long workers = static_cast<long long>(kelvo::fixture().imagesQueue->maximumConcurrentTasks());
  using kelvo::bench::describe;
  using kelvo::bench::medianRatio;
  if (kelvo::programRuns.empty()) {
    std::printf("row text recognition of %d screenshots (%lld at once): Kelvo %s with its engines made, %s making "
                "them; tesseract program not installed, no ratio\n",
                kelvo::kScreenshotCount, workers, describe(kelvo::engineRuns, "s", 2).constData(),
                describe(kelvo::wholeEngineRuns, "s", 2).constData());
  } else {
    std::printf("row text recognition of %d screenshots (sides in turns, %lld at once): Kelvo %s with its engines "
                "made, %s making them, tesseract program %s, ratio of medians Kelvo/peer %.2f and %.2f (goal <= 0.5 "
                "making them, same texts)\n",
                kelvo::kScreenshotCount, workers, describe(kelvo::engineRuns, "s", 2).constData(),
                describe(kelvo::wholeEngineRuns, "s", 2).constData(), describe(kelvo::programRuns, "s", 2).constData(),
                medianRatio(kelvo::engineRuns, kelvo::programRuns), medianRatio(kelvo::wholeEngineRuns, kelvo::programRuns));
  }
  return same ? 0 : 1;
}
