// Listing and ordering a capture library of 10,000 files.
//
//   capture_store_bench --benchmark_filter=Reload    a full listing of the
//                                                    folder, published on the
//                                                    main thread
//   capture_store_bench --benchmark_filter=Sort      the three orders of the
//                                                    capture list

#include "core/alerts_presenter.h"
#include "core/capture_files.h"
#include "core/directories_manager.h"
#include "core/screen_capture_helper.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/share_states_service.h"
#include "library/screen_capture_store.h"
#include "library/sort_capture_urls.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/screen/fixed_screen_provider.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace kelvo {
namespace {

// Also the exact size waitForListing looks for. The date formula below multiplies the file index
// by 104729 in int arithmetic, which holds up to index 20505, so a much larger count needs a wider
// type there.
constexpr int kCaptureCount = 10000;

// Answers every query with a constant and drops what it is told, so no sharing state enters the
// timings.
class NoShareStates final : public ShareStatesService {
 public:
  ShareState state(const ScreenCapture&) const override { return ShareState::unknown; }
  std::optional<ProgressModel> progress(const ScreenCapture&) const override { return std::nullopt; }
  void setState(const ScreenCapturePtr&, ShareState) override {}
  void setDelegate(std::weak_ptr<ShareStatesServiceDelegate>) override {}
};

class NoAlerts final : public AlertsPresenterService {
 public:
  void presentError(const QString&) override {}
  void present(const LocalizedError&) override {}
};

// A temporary home with a capture folder of kCaptureCount files of mixed
// kinds, sizes and dates, and the capture store over it.
class Library {
 public:
  Library() {
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    settings_ = std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    using namespace service_keys;
    // Hands out the one Settings made above, while the factories below build a new object each
    // time they are called. They capture this or container_, so the Library has to stay where it
    // was built.
    container_.registerFactory<SettingsService>(settingsService, [this] { return settings_; });
    container_.registerFactory<DirectoriesService>(directoriesService, [this] {
      const FileLocationRoots roots{dir_.filePath(QStringLiteral("Pictures")), dir_.filePath(QStringLiteral("share"))};
      return std::make_shared<DirectoriesManager>(container_, roots);
    });
    container_.registerFactory<ScreenCaptureHelperService>(screenCaptureHelperService, [this] {
      return std::make_shared<ScreenCaptureHelper>(container_, std::make_shared<FixedScreenProvider>());
    });
    container_.registerFactory<ShareStatesService>(shareStatesService,
                                                   [] { return std::make_shared<NoShareStates>(); });
    container_.registerFactory<AlertsPresenterService>(alertsPresenterService,
                                                       [] { return std::make_shared<NoAlerts>(); });

    // Has to be the folder the store lists under the Pictures root given above, otherwise
    // waitForListing never sees the full count.
    const QString folder = dir_.filePath(QStringLiteral("Pictures/Kelvo"));
    QDir().mkpath(folder);
    // Taken in turn by i % 5, which gives 2,000 files of each kind. The store has to list all five
    // kinds for the count to be reached.
    const char* extensions[] = {"png", "mp4", "gif", "jpg", "pdf"};
    const QDateTime base(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < kCaptureCount; ++i) {
      const QString name = QStringLiteral("Screen Shot %1.%2").arg(i).arg(QLatin1String(extensions[i % 5]));
      const QString path = QDir(folder).filePath(name);
      QFile file(path);
      file.open(QIODevice::WriteOnly);
      // Sizes run from 0 to 4095 bytes: file 0 is empty, file 1 has 3823 bytes, file 2 has 3550.
      // They repeat after 4096 files, so the size order also meets ties.
      file.write(QByteArray((i * 7919) % 4096, 'x'));
      file.close();
      // Stamped after the close, since writing would set the date anew. Offsets stay under
      // 1,000,000 s (about 11.6 days) and jump about: file 1 gets 104729 s, file 10 gets 47290 s.
      // No two files share one.
      CaptureFiles::stampModificationDate(path, base.addSecs((i * 104729) % 1000000));
      urls_.insert(QUrl::fromLocalFile(path));
    }
    // Created once all files exist, and its first listing is awaited here so that it does not run
    // into a measured one.
    store_ = ScreenCaptureStore::create(container_);
    waitForListing();
  }

  ScreenCaptureStore& store() { return *store_; }
  const QSet<QUrl>& urls() const { return urls_; }

  // Runs the main loop until the store has published a full listing.
  void waitForListing() {
    QEventLoop loop;
    bool armed = false;  // the current value does not count
    Cancellable subscription =
        store_->screenCaptureURLsGroupPublisher().sink([&](const ScreenCaptureURLsGroup& group) {
          // Updates of another kind, or with only part of the files, leave the loop running.
          if (armed && group.latestUpdate.kind == ScreenCaptureUpdateType::Kind::newItems &&
              group.urls.size() == kCaptureCount) {
            loop.quit();
          }
        });
    // Set only after sink() has returned, so a value delivered during the subscription is ignored
    // and just later ones can end the wait.
    armed = true;
    // Ends the wait after 60 s if no full listing comes. With the loop as its receiver, the timer
    // is dropped when the loop goes out of scope.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
  }

 private:
  // Members are destroyed in reverse order: the store is released before the container, the
  // defaults and finally the folder.
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  Container container_;
  std::shared_ptr<Settings> settings_;
  std::shared_ptr<ScreenCaptureStore> store_;
  QSet<QUrl> urls_;
};

// Built on the first call, which both benchmarks make before their timed loops, and then shared,
// so the files are written once per process.
Library& library() {
  static Library instance;
  return instance;
}

void BM_ReloadItems(benchmark::State& state) {
  Library& lib = library();
  for (auto _ : state) {
    lib.store().reloadItems(false);
    // The reload counts as done when its listing is published, so the event loop's run is part of
    // the time.
    lib.waitForListing();
  }
  state.SetItemsProcessed(state.iterations() * kCaptureCount);
}
BENCHMARK(BM_ReloadItems)->Unit(benchmark::kMillisecond);

void BM_SortCaptureURLs(benchmark::State& state) {
  const auto option = static_cast<ScreenCaptureSortOption>(state.range(0));
  const bool ascending = state.range(1) != 0;
  const QSet<QUrl>& urls = library().urls();
  for (auto _ : state) {
    QList<QUrl> sorted = sortCaptureURLs(urls, option, ascending);
    benchmark::DoNotOptimize(sorted);
  }
  state.SetItemsProcessed(state.iterations() * kCaptureCount);
}
// The second argument is the direction: dates and types are sorted descending (0), sizes ascending
// (1).
BENCHMARK(BM_SortCaptureURLs)
    ->ArgNames({"option", "ascending"})
    ->Args({static_cast<int>(ScreenCaptureSortOption::modificationDate), 0})
    ->Args({static_cast<int>(ScreenCaptureSortOption::captureType), 0})
    ->Args({static_cast<int>(ScreenCaptureSortOption::fileSize), 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Removes the flags it knows from argv, so the check after it stops only on leftovers.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
