/*
 * Checks that a captured image reaches the image editor with the right screen, mode and empty
 * options, and that the service catalogue builds the capture services. The manager looks its
 * editor up in a Container, so a recording editor is registered there and its list is read after
 * the call. Screens and mouse position come from a fixed provider, which keeps the results
 * independent of the real desktop.
 */
#include "capture/capture_windows_manager.h"

#include "app/service_catalogue.h"
#include "capture/desktop_hide_icons_manager.h"
#include "core/service_keys.h"
#include "platform/container/container.h"
#include "platform/screen/fixed_screen_provider.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

struct OpenedEditor {
  QSize imageSize;
  std::optional<QRectF> rect;
  QString screenId;
  ImageEditorMode mode;
  ImageEditorOptions options;
};

class RecordingImageEditor final : public ImageEditorService {
 public:
  void deactivateEditors() override {}
  bool enableBecomeKeyEvents() const override { return true; }
  void setEnableBecomeKeyEvents(bool) override {}
  void openEditor(const QImage& image, const std::optional<QRectF>& rect, const Screen& screen, ImageEditorMode mode,
                  const ImageEditorOptions& options) override {
    // Keeps the size and the screen's id rather than the image and the Screen reference, so an
    // entry stays valid after the call returns.
    opened.push_back({image.size(), rect, screen.id, mode, options});
  }

  std::vector<OpenedEditor> opened;
};

Screen screen(const QString& id, const QRectF& frame) { return Screen{id, id, frame, frame, 1.0, {}, {}}; }

// The test desktop's arrangement: the main screen, a second one to its
// right whose top lines up with the main screen's top.
const QList<Screen> arrangement{screen(QStringLiteral("main"), QRectF(0, 0, 1920, 1080)),
                                screen(QStringLiteral("right"), QRectF(1920, 56, 1280, 1024))};

// Global y grows upwards here: the right screen spans x from 1920 up to but not including 3200,
// and y from above 56 up to and including 1080. So (1920, 1080) is on it, while (2000, 56) is on
// neither screen and falls back to main.
TEST(CaptureWindowsManagerTest, OpensTheImageAsACapturedWindowOnTheScreenUnderTheMouse) {
  const struct {
    QPointF mouse;
    QString screenId;
  } cases[] = {
      {{100, 100}, QStringLiteral("main")},
      {{2500, 500}, QStringLiteral("right")},
      // The right screen's upper edge belongs to it, its lower one not.
      {{1920, 1080}, QStringLiteral("right")},
      {{2000, 56}, QStringLiteral("main")},  // below the right screen: on none, so the main one
      {{-50, 5000}, QStringLiteral("main")},
  };
  for (const auto& c : cases) {
    // A fresh container and recorder for each case, so the count of one below can't include an
    // earlier case's call.
    Container container;
    auto editor = std::make_shared<RecordingImageEditor>();
    // The factory hands out the same shared recorder the test holds; a new one per call would
    // leave this list empty.
    container.registerFactory<ImageEditorService>(service_keys::imageEditorService, [editor] { return editor; });
    CaptureWindowsManager manager(container, std::make_shared<FixedScreenProvider>(arrangement, c.mouse));

    manager.openCapturedWindow(QImage(64, 48, QImage::Format_ARGB32));

    // Has to be an ASSERT: front() on an empty vector is undefined behaviour.
    ASSERT_EQ(editor->opened.size(), 1u) << c.mouse.x() << "," << c.mouse.y();
    const OpenedEditor& opened = editor->opened.front();
    EXPECT_EQ(opened.screenId, c.screenId) << c.mouse.x() << "," << c.mouse.y();
    EXPECT_EQ(opened.imageSize, QSize(64, 48));
    EXPECT_EQ(opened.mode, ImageEditorMode::capturedWindow);
    EXPECT_FALSE(opened.rect);
    EXPECT_FALSE(opened.options.imageDPI || opened.options.scale || opened.options.annotateProperties);
  }
}

TEST(CaptureWindowsManagerTest, WithoutAnEditorOrScreensNothingOpensUntilTheEditorIsThere) {
  Container withoutEditor;
  CaptureWindowsManager manager(withoutEditor, std::make_shared<FixedScreenProvider>(arrangement));
  manager.openCapturedWindow(QImage(8, 8, QImage::Format_ARGB32));  // logged, nothing else

  Container container;
  auto editor = std::make_shared<RecordingImageEditor>();
  container.registerFactory<ImageEditorService>(service_keys::imageEditorService, [editor] { return editor; });
  // The editor is registered here, so the lack of screens alone keeps it from opening.
  CaptureWindowsManager noScreens(container, std::make_shared<FixedScreenProvider>());
  noScreens.openCapturedWindow(QImage(8, 8, QImage::Format_ARGB32));
  EXPECT_TRUE(editor->opened.empty());

  // The editor added to the build later is found on the next use.
  CaptureWindowsManager late(withoutEditor, std::make_shared<FixedScreenProvider>(arrangement));
  // Registered after the manager was built and after an earlier lookup in this container had
  // failed, so neither may pin the missing editor. The recorder was still empty above, so the one
  // entry comes from this last call.
  withoutEditor.registerFactory<ImageEditorService>(service_keys::imageEditorService, [editor] { return editor; });
  late.openCapturedWindow(QImage(8, 8, QImage::Format_ARGB32));
  EXPECT_EQ(editor->opened.size(), 1u);
}

TEST(CaptureWindowsManagerTest, TheCatalogueBuildsTheWindowAndDesktopCoverServicesOncePerProcess) {
  Container container;
  registerServices(container, {QStringLiteral("https://api.test/"), QStringLiteral("links.test")});
  const auto windows = container.resolve<CaptureWindowsService>(service_keys::captureWindowsService);
  const auto desktop = container.resolve<DesktopHideIconsService>(service_keys::desktopHideIconsService);
  EXPECT_NE(dynamic_cast<CaptureWindowsManager*>(windows.get()), nullptr);
  EXPECT_NE(dynamic_cast<DesktopHideIconsManager*>(desktop.get()), nullptr);
  // Compares pointers: a second resolve must return the same object, not an equal new one.
  EXPECT_EQ(desktop, container.resolve<DesktopHideIconsService>(service_keys::desktopHideIconsService));
  EXPECT_TRUE(desktop->coverWindows().isEmpty());
}

}  // namespace
}  // namespace kelvo
