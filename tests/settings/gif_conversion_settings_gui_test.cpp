/*
 * Checks the window that asks for GIF settings before a movie is converted, from opening it to
 * handing over the choice. The presenter takes its services from a container, where the fixture
 * registers real input settings over a temporary defaults file and a flow that only records its
 * calls. A test writes defaults first, then opens the window, changes controls and presses the
 * convert button. The recorded call then shows what was handed over, and the defaults show that
 * the changes were not stored. The last test covers who deletes the windows.
 */
#include "core/gif_converter_flow_service.h"
#include "core/input_settings.h"
#include "core/service_keys.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "settings/gif_conversion_settings_view.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

// The fields follow the parameter order of startConversion, since the recorder fills them by
// position. Swapping fps and downscale would still compile, as both are int.
struct Started {
  QUrl movie;
  int fps;
  int downscale;
  // In bytes; empty means no limit.
  std::optional<qint64> max;
  bool keepOriginal;
  std::optional<QRectF> frame;
};

class RecordingFlow final : public GIFConverterFlowService {
 public:
  void startConversion(const QUrl& videoURL, int fps, int downscale, std::optional<qint64> max, bool keepOriginal,
                       std::optional<QRectF> frame) override {
    started.push_back({videoURL, fps, downscale, max, keepOriginal, frame});
  }
  std::vector<Started> started;
};

class GIFConversionSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    // The lambda uses defaults_ when it is called, so the defaults have to exist before the
    // presenter asks for the settings.
    container_.registerFactory<InputSettingsService>(service_keys::inputSettingsService,
                                                     [this] { return std::make_shared<InputSettings>(*defaults_); });
    // Hands out the fixture's own object, so the test can read the calls made through the
    // container.
    container_.registerFactory<GIFConverterFlowService>(service_keys::gifConverterFlowService, [this] { return flow_; });
  }
  GIFConversionSettingsView* openWindow(GIFConversionSettingsPresenter& presenter) {
    presenter.showGIFConversionSettings(QUrl::fromLocalFile(QStringLiteral("/movies/Screen Cast.mp4")));
    QWidget* window = presenter.lastWindow();
    // Not an ASSERT, because those need a function returning void. The result may therefore be
    // null, and each test checks it.
    EXPECT_NE(window, nullptr);
    // Waits until the window is really on screen, so that a simulated click reaches a shown
    // button.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    return window->findChild<GIFConversionSettingsView*>();
  }

  QTemporaryDir dir_;
  std::unique_ptr<UserDefaults> defaults_;
  Container container_;
  std::shared_ptr<RecordingFlow> flow_ = std::make_shared<RecordingFlow>();
};

TEST_F(GIFConversionSettingsTest, ConvertHandsOverTheStoredSettingsKeepsTheMovieAndCloses) {
  GIFConversionSettingsPresenter presenter(container_);
  GIFConversionSettingsView* view = openWindow(presenter);
  ASSERT_NE(view, nullptr);
  // This pointer becomes null when the window is deleted, which the last check relies on; a plain
  // pointer would dangle by then.
  QPointer<QWidget> window = presenter.lastWindow();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Convert to GIF"));
  EXPECT_EQ(window->size(), QSize(340, 150));
  // Nothing stored: 16 fps on the slider and beside it.
  EXPECT_EQ(view->gifSettingsView()->gifFPSSlider()->value(), 16);
  EXPECT_EQ(view->gifSettingsView()->gifFPSValueLabel()->text(), QStringLiteral("16"));
  QTest::mouseClick(view->convertButton(), Qt::LeftButton);
  ASSERT_EQ(flow_->started.size(), 1u);
  const Started& started = flow_->started.front();
  EXPECT_EQ(started.movie, QUrl::fromLocalFile(QStringLiteral("/movies/Screen Cast.mp4")));
  EXPECT_EQ(started.fps, 16);
  // A factor of 1 leaves the picture at its full size.
  EXPECT_EQ(started.downscale, 1);
  EXPECT_EQ(started.max, std::nullopt);
  EXPECT_TRUE(started.keepOriginal);
  EXPECT_EQ(started.frame, std::nullopt);
  // The closed window is deleted by the event loop, so the test has to let that loop run.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
}

TEST_F(GIFConversionSettingsTest, ChangedValuesAreHandedOverAndNotStored) {
  // Stored before the window opens, because the view takes its first values from the settings.
  defaults_->setInteger(QStringLiteral("gifFPS"), 12);
  GIFConversionSettingsPresenter presenter(container_);
  GIFConversionSettingsView* view = openWindow(presenter);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->gifSettingsView()->gifFPSValueLabel()->text(), QStringLiteral("12"));
  view->gifSettingsView()->gifFPSSlider()->setValue(20);
  QComboBox* sizes = view->gifSettingsView()->maxFileSizePopupButton();
  const int fiveMB = sizes->findText(QStringLiteral("5 MB"));
  // findText gives -1 for a missing title, and going on with that index would only clear the
  // choice.
  ASSERT_GE(fiveMB, 0);
  // This call alone does not emit activated, which Qt keeps for choices made by the user, so the
  // signal is sent by hand afterwards.
  sizes->setCurrentIndex(fiveMB);
  emit sizes->activated(fiveMB);  // as a choice of the user
  QComboBox* downscales = view->gifSettingsView()->gifDownscalePopupButton();
  const int twice = downscales->findText(QStringLiteral("2x"));
  ASSERT_GE(twice, 0);
  downscales->setCurrentIndex(twice);
  emit downscales->activated(twice);
  view->convertButtonPressed();
  ASSERT_EQ(flow_->started.size(), 1u);
  EXPECT_EQ(flow_->started.front().fps, 20);
  EXPECT_EQ(flow_->started.front().downscale, 2);
  // The limit is handed over in bytes, with 1048576 to the megabyte: 5242880 here.
  EXPECT_EQ(flow_->started.front().max, 5 * 1048576);
  // Fresh settings over the same defaults show what was stored: still 12, although 20 was handed
  // over.
  auto stored = std::make_shared<InputSettings>(*defaults_);
  EXPECT_EQ(stored->gifFPS(), 12);
  EXPECT_EQ(stored->gifMaxFileSizeBytes(), std::nullopt);
}

// The windows have no parent and hand their choice to the presenter: those
// still there when it goes (the program's end), open or closed with their
// deletion not yet run, go with it.
TEST_F(GIFConversionSettingsTest, WindowsStillThereGoWithThePresenter) {
  // Held by pointer so that the test can end the presenter while its windows still exist.
  auto presenter = std::make_unique<GIFConversionSettingsPresenter>(container_);
  ASSERT_NE(openWindow(*presenter), nullptr);
  // Taken before the next window opens, since lastWindow then names the newer one.
  const QPointer<QWidget> closed = presenter->lastWindow();
  ASSERT_NE(openWindow(*presenter), nullptr);
  const QPointer<QWidget> open = presenter->lastWindow();
  ASSERT_NE(closed, open);
  ASSERT_TRUE(closed->close());
  ASSERT_TRUE(closed) << "a closed window is deleted on the event loop's next turn";

  presenter.reset();
  // No event loop runs between the reset and these checks, so the presenter must delete both
  // windows directly and not schedule it.
  EXPECT_TRUE(closed.isNull());
  EXPECT_TRUE(open.isNull());
}

}  // namespace
}  // namespace kelvo
