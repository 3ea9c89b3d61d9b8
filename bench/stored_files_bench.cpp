// Loading Kelvo's own large stored files: the share states and the text
// index, decoded while they are read. Each load runs in a child process of
// its own; it reports how far its peak memory grew over the load, beside the
// file's size.
//
//   stored_files_bench --benchmark_filter=ShareStates   2,000,000 states
//   stored_files_bench --benchmark_filter=TextIndex     1,000,000 items
//                                                       without text, and a
//                                                       library's index of
//                                                       2,000 long texts
//
// Counters: file_MB, peak_growth_MB and ratio (growth / file size; the goal
// is a small multiple, at most 6, the models themselves included).

#include "cloud/share_states_manager.h"
#include "core/raw_value.h"
#include "library/ocr_items_manager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvo {
namespace {

long peakKilobytes() {
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Measured {
  double seconds = 0;
  double growthMegabytes = 0;
  qint64 count = 0;
};

// Runs `load` in a child process: the growth of its peak memory, the time
// and what `load` counted.
template <typename Load>
Measured inChild(Load load) {
  int channel[2];
  if (::pipe(channel) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    const long before = peakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    Measured measured;
    measured.count = load();
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measured.growthMegabytes = double(peakKilobytes() - before) / 1024.0;
    [[maybe_unused]] const ssize_t written = ::write(channel[1], &measured, sizeof measured);
    ::_exit(0);
  }
  ::close(channel[1]);
  Measured measured;
  [[maybe_unused]] const ssize_t read = ::read(channel[0], &measured, sizeof measured);
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  return measured;
}

void report(benchmark::State& state, const QString& path, const Measured& measured) {
  const double fileMegabytes = double(QFile(path).size()) / (1024.0 * 1024.0);
  state.SetIterationTime(measured.seconds);
  state.counters["file_MB"] = fileMegabytes;
  state.counters["peak_growth_MB"] = measured.growthMegabytes;
  state.counters["ratio"] = measured.growthMegabytes / fileMegabytes;
  state.counters["entries"] = double(measured.count);
}

void writeShareStates(const QString& path, qint64 count) {
  {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("[");
    for (qint64 i = 0; i < count; ++i) {
      file.write(QStringLiteral(R"(%1{"id":"/home/user/Pictures/Kelvo/Screen Shot 2026-12-27 %2.png","state":"uploaded"})")
                     .arg(i == 0 ? QString() : QStringLiteral(","))
                     .arg(i)
                     .toUtf8());
    }
    file.write("]");
  }
}

void BM_ShareStatesLoad(benchmark::State& state) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("share_states.json"));
  writeShareStates(path, state.range(0));
  for (auto _ : state) {
    const Measured measured = inChild([&] {
      QFile file(path);
      file.open(QIODevice::ReadOnly);
      const ShareStatesManager::Decoded decoded = ShareStatesManager::decode(file);
      return decoded.states ? qint64(decoded.states->size()) : qint64(-1);
    });
    report(state, path, measured);
  }
}
BENCHMARK(BM_ShareStatesLoad)->Arg(2000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// For comparison: the same file read whole and parsed as one document, then
// turned into the same states.
void BM_ShareStatesWholeDocument(benchmark::State& state) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("share_states.json"));
  writeShareStates(path, state.range(0));
  for (auto _ : state) {
    const Measured measured = inChild([&] {
      QFile file(path);
      file.open(QIODevice::ReadOnly);
      const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
      QHash<QString, ShareState> states;
      for (const QJsonValue& entry : document.array()) {
        if (auto stateValue = fromRawValue<ShareState>(entry[QStringLiteral("state")].toString())) {
          states.insert(entry[QStringLiteral("id")].toString(), *stateValue);
        }
      }
      return qint64(states.size());
    });
    report(state, path, measured);
  }
}
BENCHMARK(BM_ShareStatesWholeDocument)->Arg(2000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// `items` entries, each with a text of `textBytes`.
void BM_TextIndexLoad(benchmark::State& state) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QString::fromLatin1(OCRStorage::fileName));
  const QString text = QString(QStringLiteral("recognised words ")).repeated(int(state.range(1)) / 17);
  {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("[");
    for (qint64 i = 0; i < state.range(0); ++i) {
      file.write(QStringLiteral(R"(%1{"id":"%2","url":"file:\/\/\/home\/user\/Pictures\/Kelvo\/Screen%20Shot%20%3.png","recognizedText":"%4"})")
                     .arg(i == 0 ? QString() : QStringLiteral(","))
                     .arg(i, 32, 16, QLatin1Char('0'))
                     .arg(i)
                     .arg(text)
                     .toUtf8());
    }
    file.write("]");
  }
  for (auto _ : state) {
    const Measured measured = inChild([&] {
      OCRStorage storage(path);
      storage.load();
      return qint64(storage.items.size());
    });
    report(state, path, measured);
  }
}
BENCHMARK(BM_TextIndexLoad)
    ->Args({1000000, 0})
    ->Args({2000, 20000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvo

BENCHMARK_MAIN();
