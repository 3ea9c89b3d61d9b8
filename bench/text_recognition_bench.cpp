// Recognising the text of 50 screenshots with the program's engine (made
// once, reused) against running the `tesseract` program on the same files.
//
//   text_recognition_bench --benchmark_filter=Engine     our recogniser
//   text_recognition_bench --benchmark_filter=Program    the tesseract program
//
// Before timing, the texts of both are compared word for word; the
// comparison and the program's benchmark are skipped when the program is
// not installed. The ratio program / engine is printed at the end.

#include "core/service_keys.h"
#include "core/settings.h"
#include "library/text_recognizer.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/ocr/ocr_engine.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace kelvo {
namespace {

constexpr int kScreenshotCount = 50;

struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<UserDefaults> defaults;
  Container container;
  std::shared_ptr<TextRecognizer> recognizer;
  QStringList files;

  Fixture() {
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
    auto settings = std::make_shared<Settings>(QStringLiteral("links.bench"), *defaults, container);
    container.registerFactory<SettingsService>(service_keys::settingsService, [settings] { return settings; });
    recognizer = std::make_shared<TextRecognizer>(container);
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

  QString engineText(const QString& path) {
    const TextResult result = recognizer->recognizeTextInFile(QUrl::fromLocalFile(path));
    return result.ok() ? result.value() : QString();
  }
};

Fixture& fixture() {
  static Fixture shared;
  return shared;
}

QString tesseractProgram() { return QStandardPaths::findExecutable(QStringLiteral("tesseract")); }

// The program with the engine's settings: LSTM, automatic page layout,
// English, the same assumed resolution.
QString programText(const QString& program, const QString& path) {
  QProcess process;
  process.start(program, {path, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng"),
                          QStringLiteral("--oem"), QStringLiteral("1"), QStringLiteral("--psm"), QStringLiteral("3"),
                          QStringLiteral("--dpi"), QString::number(OcrEngine::assumedDpi)});
  process.waitForFinished(60000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList wordsOf(const QString& text) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  return text.split(space, Qt::SkipEmptyParts);
}

double engineSeconds = 0;
double programSeconds = 0;

void BM_Engine(benchmark::State& state) {
  Fixture& f = fixture();
  f.engineText(f.files.first());  // the thread's engine is made before timing
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const QString& file : f.files) benchmark::DoNotOptimize(f.engineText(file));
    engineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
}
BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Program(benchmark::State& state) {
  const QString program = tesseractProgram();
  if (program.isEmpty()) {
    state.SkipWithError("the tesseract program is not installed (package tesseract-ocr)");
    return;
  }
  Fixture& f = fixture();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const QString& file : f.files) benchmark::DoNotOptimize(programText(program, file));
    programSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
}
BENCHMARK(BM_Program)->Unit(benchmark::kMillisecond)->Iterations(1);

// False when a text differs.
bool compareTexts() {
  const QString program = tesseractProgram();
  if (program.isEmpty()) {
    std::printf("tesseract program not installed: texts not compared\n");
    return true;
  }
  Fixture& f = fixture();
  int differing = 0;
  for (const QString& file : f.files) {
    if (wordsOf(f.engineText(file)) != wordsOf(programText(program, file))) {
      std::printf("text differs: %s\n", qPrintable(file));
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
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool same = kelvo::compareTexts();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (kelvo::engineSeconds > 0 && kelvo::programSeconds > 0) {
    std::printf("row text recognition of %d screenshots: Kelvo %.2f s, tesseract program %.2f s, ratio Kelvo/peer %.2f "
                "(goal <= 0.5, same texts)\n",
                kelvo::kScreenshotCount, kelvo::engineSeconds, kelvo::programSeconds,
                kelvo::engineSeconds / kelvo::programSeconds);
  }
  return same ? 0 : 1;
}
