/*
 * Opens the real trimming window on a generated three-second movie and works it with mouse events,
 * while a fake exporter stands in for the trimming. The fixture keeps the exporter's shared part
 * and collects the results, so a test sees both the range that OK asked for and what the opener is
 * told. The window reports its result but stays open until the opener calls close, and each test
 * ends with that call.
 */
#include "recording/trimming/standard_video_editor_window_controller.h"

#include "core/service_keys.h"
#include "recording/gif_test_support.h"
#include "recording/trimming/video_range_bar.h"
#include "recording/video_editor_fakes.h"
#include "support/english_texts.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace kelvo::testing {
namespace {

// The player draws through Mesa, whose driver keeps a few allocations for
// its life and is unloaded at exit, where the leak checker could no longer
// name it: kept loaded, its allocations are known (and left alone).
const bool mesaKeptLoaded = [] {
  // Runs while the program's globals are set up, before the tests. Where there is no driver at
  // this path the value is just false, and no test depends on it.
  return dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE) != nullptr;
}();

void drag(QWidget* widget, QPoint from, QPoint to) {
  QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
  // QTest::mouseMove sends no buttons; the bar follows pressed moves.
  for (int step = 1; step <= 5; ++step) {
    // Multiplying before dividing keeps the rounding of one step out of the next, and the fifth
    // step lands exactly on the target.
    const QPoint at = from + (to - from) * step / 5;
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
  }
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

class VideoEditorWindowGui : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    movie_ = dir_.filePath(QStringLiteral("Screen Cast.mp4"));
    ASSERT_TRUE(makeMovie(movie_, QSize(320, 240), 3.0));
    const QString app = dir_.filePath(QStringLiteral("kelvo"));
    container_.registerFactory<DirectoriesService>(service_keys::directoriesService,
                                                   [app] { return std::make_shared<FakeDirectories>(app); });
  }

  // The view model owns the exporter, but its shared part stays with the fixture, so the tests can
  // steer an export from outside.
  std::shared_ptr<StandardVideoEditorWindowController> open() {
    auto model = std::make_unique<VideoEditorViewModel>(QUrl::fromLocalFile(movie_), VideoEditorOptions{}, container_,
                                                        std::make_unique<FakeVideoExporter>(exporter_));
    auto editor = std::make_shared<StandardVideoEditorWindowController>(std::move(model), QSize(640, 480), 3.0);
    editor->setResultCallback([this](const VideoEditorResult& result) { results_.push_back(result); });
    editor->present();
    return editor;
  }

  // The tests compare English wording such as "Trim Video". As the first member this is made
  // before the others and goes after them.
  kelvo::test::EnglishTexts texts_;
  QTemporaryDir dir_;
  QString movie_;
  Container container_;
  std::shared_ptr<FakeVideoExporter::Shared> exporter_ = std::make_shared<FakeVideoExporter::Shared>();
  std::vector<VideoEditorResult> results_;

  // A closed editor goes with the next turn of the event loop.
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(VideoEditorWindowGui, HandlesSetTheRangeThatOKTrims) {
  auto editor = open();
  VideoEditorViewController* view = editor->contentViewController();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->window()));
  EXPECT_EQ(editor->window()->windowTitle(), QStringLiteral("Trim Video"));
  // The trimming controls come once the player has the movie.
  ASSERT_TRUE(QTest::qWaitFor([view] { return view->okButton()->isEnabled(); }, 15000));
  VideoRangeBar* bar = view->rangeBar();
  // The length of an encoded movie need not be exactly three seconds, so later checks use the
  // bar's own duration.
  EXPECT_NEAR(double(bar->duration()), 3000.0, 100.0);
  EXPECT_EQ(bar->lowerValue(), 0);
  EXPECT_EQ(bar->upperValue(), bar->duration());

  // The handles lie outside the track, one at each end. If the bar were 320 wide and a handle 10,
  // the track would be 300 and its first third would end at 110.
  const int trackWidth = bar->width() - 2 * VideoRangeBar::handleWidth;
  const int third = VideoRangeBar::handleWidth + trackWidth / 3;
  // A handle is dragged by its centre, which is half a handle outside the value it marks: left of
  // it for the start, right of it for the end. With the widths above the targets are 105 and 215.
  drag(bar, bar->lowerHandleCenter(), QPoint(third - VideoRangeBar::handleWidth / 2, bar->height() / 2));
  drag(bar, bar->upperHandleCenter(),
       QPoint(VideoRangeBar::handleWidth + 2 * trackWidth / 3 + VideoRangeBar::handleWidth / 2, bar->height() / 2));
  // Two pixels' worth of milliseconds: on a track of 300 pixels one pixel is 10 ms, so 20 ms are
  // allowed.
  const double tolerance = 3000.0 / trackWidth * 2;
  EXPECT_NEAR(double(bar->lowerValue()), bar->duration() / 3.0, tolerance);
  EXPECT_NEAR(double(bar->upperValue()), bar->duration() * 2 / 3.0, tolerance);
  // The end handle cannot pass the start.
  drag(bar, bar->upperHandleCenter(), QPoint(0, bar->height() / 2));
  EXPECT_EQ(bar->upperValue(), bar->lowerValue() + VideoRangeBar::minimumLength);
  // Puts the end back at two thirds, so that OK trims a range clearly longer than the minimum.
  drag(bar, bar->upperHandleCenter(),
       QPoint(VideoRangeBar::handleWidth + 2 * trackWidth / 3 + VideoRangeBar::handleWidth / 2, bar->height() / 2));
  QTest::qWait(100);
  QApplication::processEvents();
  editor->window()->grab().save(dir_.filePath(QStringLiteral("editor.png")));
  // The first picture goes away with the temporary folder; this variable names a path where one is
  // kept.
  if (qEnvironmentVariableIsSet("KELVO_KEEP_SHOT")) editor->window()->grab().save(qEnvironmentVariable("KELVO_KEEP_SHOT"));

  QTest::mouseClick(view->okButton(), Qt::LeftButton);
  ASSERT_TRUE(exporter_->running());
  // The bar counts in milliseconds and the exporter's range in seconds.
  EXPECT_NEAR(exporter_->range->start, bar->lowerValue() / 1000.0, 1e-9);
  EXPECT_NEAR(exporter_->range->end(), bar->upperValue() / 1000.0, 1e-9);
  EXPECT_FALSE(view->okButton()->isEnabled());

  // The progress box over the player, truncated percentages.
  struct Case {
    double fraction;
    const char* text;
  };
  for (const Case& item : {Case{0.5, "50%..."}, Case{0.999, "99%..."}}) {
    exporter_->progress(item.fraction);
    // The label may change on a later turn of the loop, so it is polled. Rounding would show 0.999
    // as 100%.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->percentsLabel()->text() == QString::fromUtf8(item.text); }, 2000));
    EXPECT_TRUE(view->exportingBackgroundView()->isVisible());
  }
  // The fake calls the completion within this call, so the box and the results can be checked at
  // once.
  exporter_->complete();
  EXPECT_FALSE(view->exportingBackgroundView()->isVisible());
  ASSERT_EQ(results_.size(), 1u);
  ASSERT_TRUE(results_[0].ok());
  EXPECT_EQ(results_[0].output().type, VideoEditorResultType::trimmed);
  editor->close();
  EXPECT_FALSE(editor->isVisible());
}

TEST_F(VideoEditorWindowGui, TheCloseButtonCancelsAndTheWindowWaitsForItsOpener) {
  auto editor = open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor->window()));
  // Closing the window by its frame is only a request: it reports cancelled with the untouched
  // movie, and the window stays until the opener closes the editor.
  editor->window()->close();
  ASSERT_EQ(results_.size(), 1u);
  ASSERT_TRUE(results_[0].ok());
  EXPECT_EQ(results_[0].output().type, VideoEditorResultType::cancelled);
  EXPECT_EQ(results_[0].output().videoFileURL, QUrl::fromLocalFile(movie_));
  EXPECT_TRUE(editor->isVisible());
  // Closing again, or Cancel, reports nothing more.
  editor->window()->close();
  QTest::mouseClick(editor->contentViewController()->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(results_.size(), 1u);
  editor->close();
  EXPECT_FALSE(editor->isVisible());
  // Closing also lets the content go, so pointers to the view taken earlier must not be used after
  // this.
  EXPECT_EQ(editor->contentViewController(), nullptr);
}

}  // namespace
}  // namespace kelvo::testing
