// The picture decorator over the real capture store in a temporary home:
// what a save writes (the sliders' decoration, a free name), its errors, the
// sliders' settings, the canvas and the preview window.
#include "editor/picture_decorator_canvas_view.h"
#include "editor/picture_decorator_controls_view.h"
#include "editor/picture_decorator_manager.h"
#include "editor/picture_decorator_view_controller.h"
#include "editor/picture_decorator_view_model.h"
#include "editor/picture_decorator_window.h"
#include "editor/quick_image_preview.h"
#include "library/library_fixture.h"
#include "support/english_texts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

using test::EnglishTexts;

// Runs the decorator from its view model up to its windows and compares what the user sees with
// what lands in the capture folder. A model is made from a picture or a file link, its sliders are
// moved through setters or widgets, and saveImage reports through one of two subjects that the
// fixture records. Settings are held in points, while saved files and the size line count pixels,
// so the two differ for pictures with a device pixel ratio above one. Saves and window changes may
// finish later, so tests wait on a condition before checking them.
QImage opaquePicture(int width, int height, QColor color = Qt::red) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// The colour channels get a little room for drift from drawing, but alpha must be exactly 255, so
// any see-through pixel fails.
bool isRed(QRgb pixel) { return qAlpha(pixel) == 255 && qRed(pixel) > 240 && qGreen(pixel) < 15 && qBlue(pixel) < 15; }

// Records both outcomes of a save: error texts go to messages and finished pictures to
// savedImages. All models made in one test share these lists, so a test that needs a fresh count
// clears them itself.
class PictureDecoratorTest : public test::LibraryTest {
 protected:
  // QImage::save picks the format from the file name's suffix. The check is an EXPECT because
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  QString writePicture(const QString& name, const QImage& image) {
    const QString file = path(name);
    EXPECT_TRUE(image.save(file));
    return file;
  }

  std::shared_ptr<ImageSocialEditorViewModel> makeModel(ImageSocialEditorInputParts parts = {}) {
    auto model = ImageSocialEditorViewModel::create(parts, container_);
    errors_.push_back(model->errorSubject.sink([this](const ErrorRef& error) {
      // A null error is still recorded, as an empty text, so it counts as an outcome in save().
      messages.append(error ? error->localizedDescription() : QString());
    }));
    saved_.push_back(model->renderedImageUpdated.sink(
        [this](const ImageSocialEditorViewModel::SavedImage& image) { savedImages.push_back(image); }));
    return model;
  }

  // Saves and waits for the outcome.
  bool save(ImageSocialEditorViewModel& model) {
    // Both lists are counted before the call because an outcome may arrive while saveImage is
    // still running. Comparing with the earlier count lets a test save several times without
    // clearing the lists.
    const size_t before = savedImages.size() + size_t(messages.size());
    model.saveImage();
    // Returns true for a failed save as well, since an error message is an outcome too; callers
    // must look at messages to tell which one it was. False means nothing arrived within ten
    // seconds.
    return QTest::qWaitFor([&] { return savedImages.size() + size_t(messages.size()) > before; }, 10000);
  }

  // Gives an empty list when the folder does not exist, so it can be called before the first save.
  QStringList savedFiles() const {
    return QDir(captureFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  }

  EnglishTexts english;
  QStringList messages;
  std::vector<ImageSocialEditorViewModel::SavedImage> savedImages;
  // The subscription handles are declared after the lists their sinks write to. Members are
  // destroyed in reverse order, so the handles go first.
  std::vector<Cancellable> errors_;
  std::vector<Cancellable> saved_;
};

TEST_F(PictureDecoratorTest, SavedFileHasTheSlidersDecoration) {
  struct Case {
    const char* name;
    // An empty value means the setter is not called at all, which is different from setting 0: the
    // standard padding for this picture is 50.
    std::optional<int> padding, radius, shadow;  // none: as the sliders start
    QSize size;
    // The margin and radius expected in the file, after clamping. In the last case a padding of
    // 900 is cut to 500, giving 1000 + 2 x 500 by 500 + 2 x 500, and a radius of 999 is cut to
    // 250, half the shorter side.
    int margin;
    int cornerRadius;
  } cases[] = {
      {"standard", {}, {}, {}, QSize(1100, 600), 50, 25},
      {"plain", 0, 0, 0, QSize(1000, 500), 0, 0},
      {"moved", 20, 100, 10, QSize(1040, 540), 20, 100},
      {"clamped", 900, 999, 0, QSize(2000, 1500), 500, 250},
  };
  const QString source = writePicture(QStringLiteral("fixture.png"), opaquePicture(1000, 500));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must find its file name free, or the second one would get a numbered name. The
    // save has to create the folder again.
    QDir(captureFolder()).removeRecursively();
    savedImages.clear();
    // A new model for each case starts from the standard decoration, so no slider value carries
    // over.
    auto model = makeModel({QUrl::fromLocalFile(source)});
    if (c.padding) model->setPadding(*c.padding);
    if (c.radius) model->setCornerRadius(*c.radius);
    if (c.shadow) model->setShadow(*c.shadow);
    ASSERT_TRUE(save(*model));
    ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    ASSERT_EQ(savedFiles(), QStringList{QStringLiteral("Screen Shot 2024-01-05 at 3.04.05 PM.png")});
    const QImage written(capture(savedFiles().first()));
    ASSERT_EQ(written.size(), c.size);
    EXPECT_EQ(savedImages.back().image.size(), c.size);
    EXPECT_EQ(savedImages.back().url, captureURL(savedFiles().first()));
    const int m = c.margin;
    // The picture fills its place, but for its rounded corners.
    EXPECT_TRUE(isRed(written.pixel(written.width() / 2, written.height() / 2)));
    // This is the centre of the upper left corner's arc, so it lies inside the picture for every
    // radius in the table.
    EXPECT_TRUE(isRed(written.pixel(m + c.cornerRadius, m + c.cornerRadius)));
    // On the picture's last row, at the point where the lower right curve begins. It shows that
    // the picture reaches its full height.
    EXPECT_TRUE(isRed(written.pixel(written.width() - 1 - m - c.cornerRadius, written.height() - 1 - m)));
    if (c.cornerRadius > 0) {
      for (const QPoint corner : {QPoint(m, m), QPoint(written.width() - 1 - m, written.height() - 1 - m)}) {
        const QRgb pixel = written.pixel(corner);
        EXPECT_FALSE(isRed(pixel));
        // The shadow may tint the cut corner, so the limit is half opaque and not fully clear.
        EXPECT_LT(qAlpha(pixel), 128) << corner.x() << "," << corner.y();
      }
    } else {
      EXPECT_TRUE(isRed(written.pixel(m, m)));
    }
    if (m > 0) {
      // The margin is clear but for the shadow, which is there only when
      // blurred.
      EXPECT_LT(qAlpha(written.pixel(m / 2, written.height() / 2)), 128);
      // Two pixels outside the picture's left edge, where a blurred shadow is visible.
      const QRgb besideThePicture = written.pixel(m - 2, written.height() / 2);
      EXPECT_LT(qAlpha(besideThePicture), 128);
      // A shadow is expected when its slider was left alone or set above zero: the standard and
      // the moved case have one, the clamped case with 0 has none.
      EXPECT_EQ(qAlpha(besideThePicture) > 0, !c.shadow || *c.shadow > 0);
    }
  }
}

TEST_F(PictureDecoratorTest, TwoSavesInOneSecondGiveTwoFiles) {
  auto model = makeModel({opaquePicture(300, 200)});
  ASSERT_TRUE(save(*model));
  // Changing the padding gives the second file another size, so the sizes below prove that the
  // first file was not overwritten.
  model->setPadding(0);
  ASSERT_TRUE(save(*model));
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
  // Sorted by name, the dot comes before the underscore, so the unnumbered file is first.
  EXPECT_EQ(savedFiles(), (QStringList{QStringLiteral("Screen Shot 2024-01-05 at 3.04.05 PM.png"),
                                       QStringLiteral("Screen Shot 2024-01-05 at 3.04.05 PM_(1).png")}));
  // The standard padding is a tenth of the shorter side: 20 on each side of 300x200.
  EXPECT_EQ(QImage(capture(savedFiles().at(0))).size(), QSize(340, 240));
  EXPECT_EQ(QImage(capture(savedFiles().at(1))).size(), QSize(300, 200));
}

TEST_F(PictureDecoratorTest, FailuresAreReportedAndKeepThePicture) {
  auto model = makeModel();
  // Nothing to save yet.
  model->saveImage();
  // Checked without waiting: with no picture the message is sent before saveImage returns.
  EXPECT_EQ(messages, QStringList{qtTrId("filter_social_editor_error_noImageToSave")});
  EXPECT_TRUE(savedFiles().isEmpty());

  // A picture name over bytes that are no picture.
  const QString picture = writePicture(QStringLiteral("good.png"), opaquePicture(40, 30));
  // openImage returns its error directly, and null means success. The good picture is opened first
  // so that the failures after it have something to leave untouched.
  ASSERT_EQ(model->openImage(QUrl::fromLocalFile(picture)), nullptr);
  const QString bogus = path(QStringLiteral("bogus.png"));
  test::writeFile(bogus, "not a picture at all");
  ErrorRef error = model->openImage(QUrl::fromLocalFile(bogus));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->localizedDescription(), qtTrId("filter_social_editor_error_cantOpenImage"));
  error = model->openImage(QUrl::fromLocalFile(path(QStringLiteral("missing.png"))));
  ASSERT_NE(error, nullptr);
  // A missing file gets a message that names it, unlike a file whose bytes cannot be decoded.
  EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("missing.png")));
  ASSERT_TRUE(model->currentImageDataSubject.value().has_value());
  EXPECT_EQ(model->currentImageDataSubject.value()->size(), QSize(40, 30));
  EXPECT_EQ(model->imageSizeStringSubject.value(), QStringLiteral("Image size: 40 x 30"));

  // A chosen folder that cannot be made: a file stands where its parent
  // would be.
  messages.clear();
  test::writeFile(path(QStringLiteral("blocker")));
  settings_->setKelvoUserFilesDirectory(path(QStringLiteral("blocker/Captures")));
  // True here means that an outcome arrived, which is the error checked below.
  ASSERT_TRUE(save(*model));
  ASSERT_EQ(messages.size(), 1);
  const QString expectedPath = path(QStringLiteral("blocker/Captures/Screen Shot 2024-01-05 at 3.04.05 PM.png"));
  EXPECT_EQ(messages.first(), qtTrId("filter_social_editor_error_cantSaveImage").arg(expectedPath));
  // Not covered by the line above: if the text had no place for the path, both sides there would
  // lack it and still be equal.
  EXPECT_TRUE(messages.first().contains(expectedPath));
  EXPECT_TRUE(savedImages.empty());

  // A link to a file that cannot be opened leaves the decorator empty.
  messages.clear();
  auto empty = makeModel({QUrl::fromLocalFile(bogus)});
  // A model is still made from a link that cannot be opened. It has neither a picture nor slider
  // settings, the same state as one made without any input.
  EXPECT_FALSE(empty->currentImageDataSubject.value().has_value());
  EXPECT_FALSE(empty->cornerRadiusSubject.value().has_value());
}

TEST_F(PictureDecoratorTest, SliderSettingsFollowThePicture) {
  struct Case {
    const char* name;
    QImage image;
    QString sizeLine;
    // Each setting lists lowest, highest and current value. For 1000x500 radius and shadow go up
    // to half the shorter side, 250, and padding to 500. The radius starts at a tenth of its
    // maximum, padding and shadow at a tenth of the shorter side. Starting values are capped by
    // the maximum: for 8000x6000 the padding would start at 600 but is held at 500.
    SliderSetting radius, padding, shadow;
  };
  QImage retina = opaquePicture(2000, 1000);
  // 2000x1000 pixels at two pixels a point are 1000x500 points, so the sliders match the plain
  // case while the size line still gives pixels.
  retina.setDevicePixelRatio(2.0);
  const Case cases[] = {
      {"plain", opaquePicture(1000, 500), QStringLiteral("Image size: 1000 x 500"), {0, 250, 25}, {0, 500, 50},
       {0, 250, 50}},
      {"points and pixels", retina, QStringLiteral("Image size: 2000 x 1000"), {0, 250, 25}, {0, 500, 50},
       {0, 250, 50}},
      {"under two points", opaquePicture(1, 1), QStringLiteral("Image size: 1 x 1"), {0, 0, 0}, {0, 500, 1},
       {0, 0, 0}},
      {"huge", opaquePicture(8000, 6000), QStringLiteral("Image size: 8000 x 6000"), {0, 3000, 300},
       {0, 500, 500}, {0, 3000, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = makeModel({c.image});
    EXPECT_EQ(model->imageSizeStringSubject.value(), c.sizeLine);
    EXPECT_EQ(model->cornerRadiusSubject.value(), c.radius);
    EXPECT_EQ(model->paddingSubject.value(), c.padding);
    EXPECT_EQ(model->shadowSubject.value(), c.shadow);
    // An empty range never divides by zero.
    EXPECT_GE(model->cornerRadiusSubject.value()->fraction(), 0.0);
    EXPECT_LE(model->cornerRadiusSubject.value()->fraction(), 1.0);
  }
  // The pixels of a picture of two pixels a point are twice its points.
  auto model = makeModel({retina});
  // The decoration is in pixels: the slider values of 50 and 25 points are doubled.
  EXPECT_EQ(model->decoration()->padding, 100);
  EXPECT_EQ(model->decoration()->cornerRadius, 50);
  EXPECT_EQ(SliderSetting({0, 0, 0}).fraction(), 0.0);
  // Another picture starts again from its own standard decoration.
  model->setCornerRadius(7);
  const QString file = writePicture(QStringLiteral("next.png"), opaquePicture(400, 300));
  ASSERT_EQ(model->openImage(QUrl::fromLocalFile(file)), nullptr);
  // From 300, the shorter side: the maximum is 150 and the start 15. The 7 set on the earlier
  // picture is gone.
  EXPECT_EQ(model->cornerRadiusSubject.value(), (SliderSetting{0, 150, 15}));
}

// Keeps alert texts in a list and opens no dialog that would block the test. Both entry points end
// in the same list, so a test need not know which one was used.
class FakeAlerts final : public AlertsPresenterService {
 public:
  void presentError(const QString& message) override { messages.append(message); }
  void present(const LocalizedError& error) override { presentError(error.localizedDescription()); }
  QStringList messages;
};

TEST_F(PictureDecoratorTest, WindowShowsThePictureAndTheSlidersMoveTheSettings) {
  auto alerts = std::make_shared<FakeAlerts>();
  auto model = makeModel({opaquePicture(2000, 1000)});
  ImageSocialEditorViewController controller(model, alerts);
  // Nothing is shown before the view is on screen.
  EXPECT_TRUE(controller.canvasView()->image().isNull());
  // isHidden tells whether the label itself was hidden, so it is meaningful before the window is
  // shown, when isVisible would be false for any child.
  EXPECT_FALSE(controller.imageSizeLabel()->isHidden());
  controller.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller));
  ImageSocialEditorCanvasView* canvas = controller.canvasView();
  EXPECT_EQ(canvas->size(), QSize(500, 500));
  // 2000x1000 is scaled by 500 / 2000 = 0.25 to 500x250, which leaves 125 above and below.
  EXPECT_EQ(canvas->imageFrame(), QRect(0, 125, 500, 250));
  EXPECT_DOUBLE_EQ(canvas->layoutCoeff(), 0.25);
  // The shown corners preview the saved radius at the shown scale.
  EXPECT_DOUBLE_EQ(canvas->imageCornerRadius(), 50 * 0.25);
  EXPECT_EQ(controller.imageSizeLabel()->text(), QStringLiteral("Image size: 2000 x 1000"));
  EXPECT_TRUE(controller.saveUpdatedImageButton()->isEnabled());

  CustomSliderView* radius = controller.controlsView()->cornerRadiusSliderView();
  // Half of whatever range the slider widget uses, so the test does not depend on its step count.
  // The radius runs from 0 to 500 here, and half of that is 250.
  radius->slider()->setValue(radius->slider()->maximum() / 2);
  EXPECT_EQ(model->cornerRadiusSubject.value()->currentValue, 250);
  EXPECT_EQ(radius->valueTextField()->text(), QStringLiteral("250"));
  EXPECT_DOUBLE_EQ(canvas->imageCornerRadius(), 250 * 0.25);
  CustomSliderView* padding = controller.controlsView()->paddingSliderView();
  padding->slider()->setValue(padding->slider()->maximum());
  EXPECT_EQ(model->paddingSubject.value()->currentValue, 500);
  // A value typed into the field, confirmed with Return, sets the slider.
  CustomSliderView* shadow = controller.controlsView()->shadowSliderView();
  shadow->valueTextField()->setText(QStringLiteral("125"));
  QTest::keyClick(shadow->valueTextField(), Qt::Key_Return);
  EXPECT_EQ(model->shadowSubject.value()->currentValue, 125);
  // The view's value is a share of the range: 125 of 500.
  EXPECT_DOUBLE_EQ(shadow->value(), 0.25);

  // A small picture dropped in is shown at its own size, in the middle.
  const QString small = writePicture(QStringLiteral("small.png"), opaquePicture(100, 50));
  EXPECT_TRUE(controller.canvasViewDidReceiveFile(QUrl::fromLocalFile(small)));
  // The picture is not scaled up: (500 - 100) / 2 = 200 and (500 - 50) / 2 = 225.
  EXPECT_EQ(canvas->imageFrame(), QRect(200, 225, 100, 50));
  EXPECT_DOUBLE_EQ(canvas->layoutCoeff(), 1.0);
  // Half the shorter side is 25 and a tenth of that is 2.5, which comes out as 2.
  EXPECT_EQ(radius->valueTextField()->text(), QStringLiteral("2"));
  EXPECT_DOUBLE_EQ(canvas->imageCornerRadius(), 2.0);
  const QString text = path(QStringLiteral("notes.txt"));
  test::writeFile(text, "hello");
  // A refused drop is reported by the return value alone; no alert is shown and the picture stays.
  EXPECT_FALSE(controller.canvasViewDidReceiveFile(QUrl::fromLocalFile(text)));
  EXPECT_TRUE(alerts->messages.isEmpty());
  EXPECT_EQ(canvas->image().size(), QSize(100, 50));

  // Cancelling the open panel changes nothing; a bad choice shows an alert.
  controller.setOpenPanel([](QWidget*) { return std::optional<QUrl>(); });
  controller.openImagePressed();
  // The same text file that was refused silently as a drop must raise an alert when chosen in the
  // panel. Its path is captured by value, so the stored function does not depend on the local
  // variable.
  controller.setOpenPanel([text](QWidget*) { return std::optional<QUrl>(QUrl::fromLocalFile(text)); });
  controller.openImagePressed();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts->messages.isEmpty(); }, 5000));
  EXPECT_EQ(alerts->messages, QStringList{qtTrId("filter_social_editor_error_cantOpenImage")});
  EXPECT_EQ(canvas->image().size(), QSize(100, 50));
}

TEST_F(PictureDecoratorTest, EmptyDecoratorHidesWhatNeedsAPicture) {
  auto window = std::unique_ptr<ImageSocialEditorWindowController>(
      ImageSocialEditorAssembler(container_).assemble({}));
  // The unique_ptr owns the window. With delete on close left on, closing the window would destroy
  // it and the pointer would then delete it again.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->present();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Pictures decorator"));
  EXPECT_EQ(window->minimumSize(), QSize(700, 800));
  ImageSocialEditorViewController* controller = window->contentViewController();
  // Without a picture the save button stays in place but disabled, while the size line and the
  // three sliders are hidden.
  EXPECT_FALSE(controller->saveUpdatedImageButton()->isEnabled());
  EXPECT_TRUE(controller->imageSizeLabel()->isHidden());
  for (CustomSliderView* view : {controller->controlsView()->paddingSliderView(),
                                 controller->controlsView()->cornerRadiusSliderView(),
                                 controller->controlsView()->shadowSliderView()}) {
    EXPECT_TRUE(view->isHidden());
  }
  EXPECT_EQ(controller->openImageButton()->text(), qtTrId("filter_vc_open_image") + QLatin1Char(':'));
}

// Decorator windows have no parent; the manager that opened them ends those
// still there when it goes (the program's end), open or closed with their
// deletion not yet run.
TEST_F(PictureDecoratorTest, WindowsStillThereGoWithTheManager) {
  auto manager = std::make_unique<PictureDecoratorManager>(container_);
  manager->openDecorator();
  manager->openDecorator();
  const QList<QWidget*> opened = manager->decoratorWindows();
  ASSERT_EQ(opened.size(), 2);
  // A QPointer becomes null when its widget is destroyed, so it can still be asked once the
  // manager is gone. A plain pointer could not.
  const QPointer<QWidget> closed(opened[0]);
  const QPointer<QWidget> open(opened[1]);
  // This wait runs the event loop, so it has to come before the close: afterwards it would carry
  // out the pending deletion, and the closed window would no longer be there for the manager to
  // end.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(open));
  ASSERT_TRUE(closed->close());
  ASSERT_TRUE(closed) << "a closed window is deleted on the event loop's next turn";

  // Nothing handles events between the close and this line. The first window is therefore closed
  // but still alive, the second is open, and both must be gone when reset returns.
  manager.reset();
  EXPECT_TRUE(closed.isNull());
  EXPECT_TRUE(open.isNull());
}

TEST_F(PictureDecoratorTest, CanvasTakesOneDroppedFileOnlyWithADelegate) {
  // Accepts whatever it is given, so a refused drop in this test is the canvas's own decision. It
  // is declared before the canvas and so outlives it.
  struct Delegate : ImageSocialEditorCanvasViewDelegate {
    QList<QUrl> received;
    bool canvasViewDidReceiveFile(const QUrl& url) override {
      received.append(url);
      return true;
    }
  } delegate;
  ImageSocialEditorCanvasView canvas;
  canvas.resize(500, 500);
  // Sends a drag enter and then a drop, both handled before sendEvent returns. The events hold
  // just a pointer to the mime data, which must live until the second one is done. The highlight
  // is expected on every enter and must be gone after every drop, including refused ones.
  const auto drop = [&](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &enter);
    EXPECT_EQ(canvas.backgroundColor(), canvas.draggingEnteredBackgroundColor);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &event);
    EXPECT_EQ(canvas.backgroundColor(), canvas.defaultBackgroundColor);
    return event.isAccepted();
  };
  // Neither file exists: the canvas passes the link on unread and leaves it to the delegate to
  // judge the content.
  const QUrl one = QUrl::fromLocalFile(path(QStringLiteral("a.png")));
  const QUrl two = QUrl::fromLocalFile(path(QStringLiteral("b.png")));
  EXPECT_FALSE(drop({one}));  // no delegate, as in the preview
  canvas.setDelegate(&delegate);
  EXPECT_FALSE(drop({one, two}));
  EXPECT_FALSE(drop({}));
  // The refused drops must not have reached the delegate at all, neither with two links nor with
  // none.
  EXPECT_TRUE(delegate.received.isEmpty());
  EXPECT_TRUE(drop({one}));
  EXPECT_EQ(delegate.received, QList<QUrl>{one});
}

TEST_F(PictureDecoratorTest, PreviewShowsEverySaveAndComesBackAfterClosing) {
  auto alerts = std::make_shared<FakeAlerts>();
  auto model = makeModel({opaquePicture(1000, 500)});
  ImageSocialEditorViewController controller(model, alerts);
  controller.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller));
  controller.saveImagePressed();
  // There is no preview window until the first save has finished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller.renderedImageWindowController() != nullptr; }, 10000));
  QuickImagePreviewWindowController* preview = controller.renderedImageWindowController();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
  EXPECT_EQ(preview->size(), QSize(700, 800));
  ImageSocialEditorCanvasView* shown = preview->contentViewController()->canvasView();
  // Without a delegate the preview refuses dropped files.
  EXPECT_EQ(shown->delegate(), nullptr);
  EXPECT_EQ(shown->image().size(), QSize(1100, 600));
  // 500 wide and 600 x 500 / 1100 high, in the middle.
  EXPECT_EQ(shown->imageFrame(), QRectF(0, (500 - 600 * 500.0 / 1100) / 2, 500, 600 * 500.0 / 1100).toRect());

  // Closing must hide the preview without deleting it, because the pointer kept above is used
  // again after the next save.
  preview->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isVisible(); }, 5000));
  model->setPadding(0);
  controller.saveImagePressed();
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isVisible(); }, 10000));
  // The second save brings back the same window with the new picture and does not build another
  // one. With the padding at 0 that picture is 1000x500, so the old one cannot pass for it.
  EXPECT_EQ(controller.renderedImageWindowController(), preview);
  EXPECT_EQ(shown->image().size(), QSize(1000, 500));
  EXPECT_TRUE(alerts->messages.isEmpty()) << alerts->messages.join('\n').toStdString();
  EXPECT_EQ(savedFiles().size(), 2);
}

}  // namespace
}  // namespace kelvo
