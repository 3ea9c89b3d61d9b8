// The popover with 10,000 captures in the folder, once the capture store has
// listed them: the time from the popover's show to its first paint (target
// 16 ms, one 60 Hz frame), until the cells in view show their thumbnails, and a full scroll
// of the list from top to bottom, with the thumbnails made fresh (cold) and
// then again from the thumbnail cache (cached).
//
//   popover_list_bench            the timings, as "row" lines
//   popover_list_bench --quick    1,000 captures (a trial of the set-up)

#include "capture_pictures.h"
#include "controls/collection_view.h"
#include "core/alerts_presenter.h"
#include "core/capture_files.h"
#include "core/directories_manager.h"
#include "core/menu_bar_view_controller_delegate.h"
#include "core/pasteboard_helper.h"
#include "core/screen_capture_helper.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/share_states_service.h"
#include "library/screen_capture_store.h"
#include "library/thumbnails_creator.h"
#include "menubar/main_settings_menu_manager.h"
#include "menubar/menu_bar_item_cell.h"
#include "menubar/menu_bar_view_controller.h"
#include "menubar/menu_bar_view_model.h"
#include "menubar/screen_capture_actions.h"
#include "controls/image_aspect_fill_view.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/screen/fixed_screen_provider.h"
#include "platform/statusitem/popover.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace kelvo {
namespace {

// Drives the real list controller in a popover over a temporary home and prints how long it takes
// to appear and to scroll. PopoverList wires the services into one container, writes the pictures,
// creates the store, model and controller in that order, and installs a paint counter on the
// list's viewport. Each timing starts a clock, makes one change and spins the event loop until the
// paint count has risen or the thumbnails are there. main waits for the listing first, then runs
// open, scroll and close twice on the same object, so that the second round finds what the first
// left cached.
constexpr double targetMs = 16;

// Gives every capture the same answer, not uploaded and without progress, so that share states add
// no work of their own to the timings.
class NoShareStates final : public ShareStatesService {
 public:
  ShareState state(const ScreenCapture&) const override { return ShareState::notUploaded; }
  std::optional<ProgressModel> progress(const ScreenCapture&) const override { return std::nullopt; }
  void setState(const ScreenCapturePtr&, ShareState) override {}
  void setDelegate(std::weak_ptr<ShareStatesServiceDelegate>) override {}
};

class NoAlerts final : public AlertsPresenterService {
 public:
  void presentError(const QString&) override {}
  void present(const LocalizedError&) override {}
};

class NoPasteboard final : public PasteboardHelperService {
 public:
  bool copyFile(const QUrl&) override { return false; }
  bool copyURLs(const QList<QUrl>&) override { return false; }
  bool copyText(const QString&) override { return false; }
};

// Requests from the controller to show or close the popover end here; the bench alone does both,
// through open() and close().
class NoPopoverOwner final : public MenuBarViewControllerDelegate {
 public:
  void selectScreenArea() override {}
  void showPopover() override {}
  void closePopover() override {}
};

// Counts the paints of a widget.
class PaintCounter final : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter runs before the viewport handles the event, so the count rises at the start of a
    // paint. Waiting code reads it only after processEvents has returned, when that paint is done.
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// Nanoseconds keep the fraction that whole milliseconds would lose: 16,500,000 ns gives 16.5.
double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Runs the loop until `done` or `timeoutMs`; false on time-out.
template <class Done>
bool spin(Done done, int timeoutMs = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    // The condition is tested before the time, so one that already holds returns true without
    // running any events.
    if (timer.elapsed() > timeoutMs) return false;
    // Returns when nothing is pending, or soon after 5 ms, so `done` is looked at again between
    // passes. A measured time therefore includes the rest of the pass in which the condition came
    // true.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// A home with a capture folder of `count` pictures of mixed sizes and
// dates, the capture store over it, the list's model and its controller in
// a popover.
class PopoverList {
 public:
  explicit PopoverList(int count) : count_(count) {
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    settings_ = std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    using namespace service_keys;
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
    container_.registerFactory<ThumbnailsService>(thumbnailsService, [] { return std::make_shared<ThumbnailsCreator>(); });
    container_.registerFactory<PasteboardHelperService>(pasteboardHelperService,
                                                        [] { return std::make_shared<NoPasteboard>(); });
    container_.registerFactory<ScreenCaptureActionsService>(
        screenCaptureActionsService, [this] { return std::make_shared<ScreenCaptureActions>(container_); });

    // The pictures must be on disk before the store is created, so that their writing stays out of
    // every popover timing.
    bench::writeCapturePictures(dir_.filePath(QStringLiteral("Pictures/Kelvo")), count_);
    store_ = ScreenCaptureStore::create(container_);
    container_.registerFactory<ScreenCaptureStoreService>(screenCaptureStoreService, [this] { return store_; });
    viewModel_ = MenuBarViewModel::create(container_);
    controller_ = new MenuBarViewController(viewModel_, owner_, menu_, container_);
    popover_.setContentView(controller_);
    controller_->collectionView()->viewport()->installEventFilter(&paints_);
  }

  bool waitForListing() {
    // Needs exactly as many items as pictures were written; gives up after spin's default of 60 s.
    return spin([this] { return viewModel_->visibleItems.value().size() == count_; });
  }

  struct Opening {
    double firstPaintMs = 0;
    double thumbnailsMs = 0;
  };

  // Shows the popover at the top of the list: the first paint of the list,
  // and when every cell in view shows its thumbnail.
  Opening open() {
    // A scroll leaves the bar at the bottom; going back to the top happens before the clock
    // starts.
    controller_->collectionView()->verticalScrollBar()->setValue(0);
    // Read before show(), so a paint made during show() itself counts as the first one.
    const int before = paints_.paints;
    QElapsedTimer timer;
    timer.start();
    popover_.show(QRect(900, 0, 24, 24), false);
    Opening opening;
    spin([&] { return paints_.paints > before; });
    opening.firstPaintMs = elapsedMs(timer);
    spin([&] { return visibleThumbnailsShown(); }, 30000);
    // Measured from the same start as firstPaintMs, so it includes that time.
    opening.thumbnailsMs = elapsedMs(timer);
    return opening;
  }

  void close() {
    popover_.close();
    // Lets the events of the closing run now, outside the next opening's clock.
    QCoreApplication::processEvents();
  }

  struct Scroll {
    double totalMs = 0;
    double worstFrameMs = 0;
    double medianFrameMs = 0;
    int frames = 0;
  };

  // Scrolls from the top to the bottom a page at a time, each page painted
  // before the next.
  Scroll scrollThrough() {
    QScrollBar* bar = controller_->collectionView()->verticalScrollBar();
    bar->setValue(0);
    QCoreApplication::processEvents();
    std::vector<double> frames;
    QElapsedTimer total;
    total.start();
    // A list that fits its view has a maximum of 0: the loop is skipped and every figure stays 0.
    while (bar->value() < bar->maximum()) {
      const int before = paints_.paints;
      QElapsedTimer frame;
      frame.start();
      // The last step is cut to the maximum. With a page of 1000 and a maximum of 2500 the bar
      // goes to 1000, 2000 and 2500, which makes 3 frames.
      bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
      // Waits for the page's paint only, not for its thumbnails. A page without a paint is given
      // up after 5 s and that wait is recorded as its time.
      spin([&] { return paints_.paints > before; }, 5000);
      frames.push_back(elapsedMs(frame));
    }
    Scroll scroll;
    scroll.totalMs = elapsedMs(total);
    scroll.frames = int(frames.size());
    if (!frames.empty()) {
      std::sort(frames.begin(), frames.end());
      scroll.worstFrameMs = frames.back();
      // With an even number of pages this is the upper of the two middle times: of 4, the third
      // smallest.
      scroll.medianFrameMs = frames[frames.size() / 2];
    }
    return scroll;
  }

 private:
  bool visibleThumbnailsShown() const {
    const int cells = controller_->visibleCellCount();
    // Before the list has laid out its cells there is nothing to check, which must not pass for
    // finished.
    if (cells == 0) return false;
    for (int row = 0; row < controller_->itemsModel().rowCount(); ++row) {
      MenuBarItemCell* cell = controller_->visibleCell(row);
      // Rows without a visible cell give null and are passed over; one visible cell without an
      // image is enough to go on waiting.
      if (cell && !cell->cellImageView()->image()) return false;
    }
    return true;
  }

  const int count_;
  // Declared first among the members with resources, so the folder is removed only after
  // everything that uses it is gone.
  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  Container container_;
  std::shared_ptr<Settings> settings_;
  std::shared_ptr<ScreenCaptureStore> store_;
  std::shared_ptr<MenuBarViewModel> viewModel_;
  NoPopoverOwner owner_;
  // Built before the constructor's body runs, so it gets the container while no service is
  // registered in it yet.
  MainSettingsMenuManager menu_{container_};
  Popover popover_;
  MenuBarViewController* controller_ = nullptr;
  PaintCounter paints_;
};

void report(const char* what, const PopoverList::Opening& opening) {
  // The verdict uses the unrounded time: 16.04 ms prints as 16.0 and still counts as MISSED.
  std::printf("row popover first paint, %s thumbnails: %.1f ms (target %.0f ms: %s); thumbnails in view after %.1f ms\n",
              what, opening.firstPaintMs, targetMs, opening.firstPaintMs <= targetMs ? "met" : "MISSED",
              opening.thumbnailsMs);
}

void report(const char* what, const PopoverList::Scroll& scroll) {
  std::printf("row full scroll, %s thumbnails: %d pages in %.0f ms, median page %.1f ms, worst page %.1f ms\n", what,
              scroll.frames, scroll.totalMs, scroll.medianFrameMs, scroll.worstFrameMs);
}

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The popover closes between the rounds, and that must not end the application.
  QApplication::setQuitOnLastWindowClosed(false);
  int count = 10000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) count = 1000;
  }
  using namespace kelvo;
  QElapsedTimer setUp;
  // Started before the list is built, because its constructor writes the pictures.
  setUp.start();
  PopoverList list(count);
  if (!list.waitForListing()) {
    std::printf("row popover: the store did not list %d captures\n", count);
    return 1;
  }
  std::printf("%d captures written and listed in %.0f ms\n", count, elapsedMs(setUp));

  report("cold", list.open());
  // The cells in view at the top already have their thumbnails from the opening before; the scroll
  // meets the others.
  report("cold", list.scrollThrough());
  list.close();
  report("cached", list.open());
  report("cached", list.scrollThrough());
  list.close();
  return 0;
}
