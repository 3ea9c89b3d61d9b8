// Settings changes against a store of some size.
//
//   user_defaults_bench --benchmark_filter=Set      one change on the calling
//                                                   thread: the rewrite of the
//                                                   file is not part of it
//   user_defaults_bench --benchmark_filter=Flush    a change and the rewrite
//                                                   it causes

#include "platform/defaults/user_defaults.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace kelvo {
namespace {

// A store of about `megabytes` MB of strings in a temporary folder.
std::unique_ptr<UserDefaults> filledStore(const QTemporaryDir& folder, int megabytes) {
  auto defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.json")));
  const QString value(64 * 1024, u'x');
  for (int i = 0; i < megabytes * 16; ++i) defaults->setString(QStringLiteral("entry%1").arg(i), value);
  defaults->flush();
  return defaults;
}

void BM_Set(benchmark::State& state) {
  QTemporaryDir folder;
  auto defaults = filledStore(folder, static_cast<int>(state.range(0)));
  qint64 n = 0;
  for (auto _ : state) defaults->setInteger(QStringLiteral("counter"), ++n);
  defaults->flush();
}
BENCHMARK(BM_Set)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_Flush(benchmark::State& state) {
  QTemporaryDir folder;
  auto defaults = filledStore(folder, static_cast<int>(state.range(0)));
  qint64 n = 0;
  for (auto _ : state) {
    defaults->setInteger(QStringLiteral("counter"), ++n);
    defaults->flush();
  }
}
BENCHMARK(BM_Flush)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvo

BENCHMARK_MAIN();
