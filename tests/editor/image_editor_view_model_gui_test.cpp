// The editor's model over a real annotation canvas: what counts as a change,
// the output file, rotation, filter choices, redaction and resizing.
#include "core/alerts_presenter.h"
#include "core/directories_manager.h"
#include "core/input_settings.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "editor/image_editor_view_model.h"
#include "editor/resize_scene.h"
#include "editor/resize_settings_view.h"
#include "support/english_texts.h"
#include "support/mock_analytics_service.h"
#include "platform/annotations/annotations_canvas.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/dispatch_queue.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kelvo {
namespace {

// Gives the same path for both folders and does not create it, so whoever writes there has to make
// the folder first.
struct FakeDirectories : DirectoriesService {
  QString app;
  DirectoryResult picturesDirectory() const override { return DirectoryResult::success(app); }
  DirectoryResult appDirectory() const override { return DirectoryResult::success(app); }
  bool deleteFiles(const QString&) const override { return true; }
  std::shared_ptr<SettingsService> settingsService() const override { return nullptr; }
};

// Both ways of presenting an error add to one list, so a test can count alerts without caring
// which one was used.
struct FakeAlerts : AlertsPresenterService {
  QStringList messages;
  void presentError(const QString& message) override { messages.append(message); }
  void present(const LocalizedError& error) override { messages.append(error.localizedDescription()); }
};

// Calls its completions on the caller's thread before returning. The counters are atomic because
// the email recognition runs on a background thread while the test reads them.
struct FakeRecognizer : TextRecognizerService {
  QList<RecognizedEmail> emails;
  std::atomic<int> emailCalls{0};
  std::atomic<int> emailsDone{0};
  void recognizeText(const QImage&, const std::function<void(TextResult)>& completion) override { completion(QString()); }
  void recognizeEmails(const QImage&, const std::function<void(EmailsResult)>& completion) override {
    ++emailCalls;
    // Gives each recognition a noticeable length, so code that reads the result without waiting
    // for it tends to fail.
    QThread::msleep(20);
    {
      // A held recognition takes until it is let go, or 5 s at most.
      std::unique_lock lock(mutex_);
      // The wait releases the mutex, which lets letGo() change the flag meanwhile. With nothing
      // held the condition is true at once and there is no delay.
      letGo_.wait_for(lock, std::chrono::seconds(5), [this] { return !held_; });
    }
    completion(emails);
    // Counted after the completion has returned, so emailCalls minus emailsDone is the number of
    // recognitions still running.
    ++emailsDone;
  }
  // Has to be called before the recognition starts; one that is already past its wait is not
  // stopped.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void letGo() {
    {
      // The flag changes under the mutex so that a waiting thread cannot miss it between testing
      // the condition and going to sleep. The lock ends before the notification, so the woken
      // thread can take it at once.
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    letGo_.notify_all();
  }
  TextResult recognizeTextAsync(const QImage&) override { return QString(); }
  TextResult recognizeTextInFile(const QUrl&) override { return QString(); }

 private:
  std::mutex mutex_;
  std::condition_variable letGo_;
  bool held_ = false;
};

// Stands in for the editor window around a real annotation canvas. The fixture owns one and hands
// it to each model it makes, so drawings stay on it from one model to the next until they are
// removed.
struct FakeCanvas : ImageEditorCanvas, ImageEditorAnalyticsSource {
  FakeCanvas() : canvas(AnnotationsCanvasFactory::create()) {
    window.resize(200, 100);
    canvas.canvasView->setParent(&window);
    // The view has the size of the default picture(), so a point on the canvas and a pixel of that
    // picture have the same coordinates.
    canvas.canvasView->resize(200, 100);
    canvas.parts->settings().annotatingActive().send(true);
    // Orange has little blue and white has the most, which is how the tests find the arrow's
    // pixels in a rendered picture.
    canvas.parts->settings().color().send(ModelColor::orange);
  }
  AnnotationsManagingParts* annotationParts() override { return canvas.parts.get(); }
  QWidget* editorWindow() override { return &window; }
  // Showing a picture drops the drawings, and the tests that expect no annotations afterwards rely
  // on this. The list keeps each picture passed in, so its size is the number of calls.
  void showImage(const QImage& image) override {
    canvas.parts->canvasModel().removeAll();
    shown.append(image);
  }
  AnalyticsProperties editorAnalyticsProperties() override { return {{ActionProperty::shareMethod, "default"}}; }

  // Draws from (20, 20) to (120, 70) with a press, a move and a release. sendEvent delivers
  // directly, so the view has handled all three when this returns.
  void drawArrow() {
    canvas.parts->settings().tool().send(static_cast<int>(AnnotationTool::arrow));
    const auto send = [&](QEvent::Type type, QPointF at) {
      // Qt names the button that caused the event and the buttons held after it separately: a move
      // has no cause but the left button held, a release has the left button as cause and none
      // held.
      QMouseEvent event(type, at, canvas.canvasView->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(canvas.canvasView, &event);
    };
    send(QEvent::MouseButtonPress, {20, 20});
    send(QEvent::MouseMove, {120, 70});
    send(QEvent::MouseButtonRelease, {120, 70});
  }

  QWidget window;
  AnnotationsCanvas canvas;
  QList<QImage> shown;
};

// White with a single red pixel in the top left corner, which shows the direction in which a
// picture was turned.
QImage picture(int w = 200, int h = 100) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::white);
  image.setPixelColor(0, 0, Qt::red);
  return image;
}

const RecognizedEmail address{QStringLiteral("someone@example.com"), QRectF(0.1, 0.1, 0.5, 0.2)};

// Builds models on real settings and a real canvas, with fakes for the other services. The
// factories hand out the fixture's own objects, so a test can change a fake or read it after the
// model has been made. They capture the fixture, so a model must not outlive it.
class ImageEditorViewModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The defaults live in a file of the temporary folder, so each test starts without stored
    // values and can open the file a second time to see what was written.
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    settings_ = std::make_shared<Settings>(QStringLiteral("editor.test"), *defaults_, container_);
    inputSettings_ = std::make_shared<InputSettings>(*defaults_);
    // Only the path is set. The folder itself does not exist yet, and one test puts a file in its
    // place.
    directories_->app = dir_.filePath(QStringLiteral("kelvo"));
    using namespace service_keys;
    container_.registerFactory<DirectoriesService>(directoriesService, [this] { return directories_; });
    container_.registerFactory<InputSettingsService>(inputSettingsService, [this] { return inputSettings_; });
    container_.registerFactory<AnalyticsService>(analyticsService, [this] { return analytics_; });
    container_.registerFactory<AlertsPresenterService>(alertsPresenterService, [this] { return alerts_; });
    container_.registerFactory<TextRecognizerService>(textRecognizerService, [this] { return recognizer_; });
    container_.registerFactory<SettingsService>(settingsService, [this] { return settings_; });
  }

  // Connects the canvas and the callbacks before bind(), since binding may already start a
  // recognition that needs them. The model is settled when it is returned, so tests can look at
  // its first state straight away.
  std::unique_ptr<ImageEditorViewModel> make(ImageEditorMode mode, ImageEditorOptions options = {},
                                             QImage image = picture()) {
    auto model = std::make_unique<ImageEditorViewModel>(QByteArray(), image, mode, options, container_);
    model->canvas = &canvas_;
    model->analyticsSource = &canvas_;
    model->resultCallback = [this](const ImageEditorOutputResult& result) { results_.push_back(result); };
    // Answers at once with answer_ and keeps the question, so a test can check both that it was
    // asked and what a refusal does.
    model->confirm = [this](const ImageEditorConfirmation& question) {
      questions_.append(question.messageText);
      return answer_;
    };
    model->bind();
    settle(*model);
    return model;
  }

  // Lets queued recognitions, renderings and main-queue deliveries finish.
  static void settle(ImageEditorViewModel& model) {
    // A delivered result may start further background work, so one pass of waiting and delivering
    // is not enough for a chain of steps.
    for (int round = 0; round < 5; ++round) {
      model.waitForBackgroundWork();
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents();
    }
  }

  // Throws if the last result is not a generated output. The reference points into results_ and is
  // lost when the next result is added, so keep a copy to compare two outputs.
  const ImageEditorOutput& lastOutput() {
    EXPECT_FALSE(results_.empty());
    return std::get<OutputGenerated>(results_.back()).output;
  }

  QTemporaryDir dir_;
  Container container_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<Settings> settings_;
  std::shared_ptr<InputSettings> inputSettings_;
  std::shared_ptr<FakeDirectories> directories_ = std::make_shared<FakeDirectories>();
  std::shared_ptr<::testing::NiceMock<test::MockAnalyticsService>> analytics_ =
      std::make_shared<::testing::NiceMock<test::MockAnalyticsService>>();
  std::shared_ptr<FakeAlerts> alerts_ = std::make_shared<FakeAlerts>();
  std::shared_ptr<FakeRecognizer> recognizer_ = std::make_shared<FakeRecognizer>();
  FakeCanvas canvas_;
  std::vector<ImageEditorOutputResult> results_;
  QStringList questions_;
  bool answer_ = true;
};

TEST_F(ImageEditorViewModelTest, WhatCountsAsAChangeOfAStoredImage) {
  // Redaction counts as a change only while it is on and has a box to draw. The setting alone does
  // not count, nor does an address found before redaction was switched off.
  struct Case {
    const char* name;
    bool redactionSetting;
    QList<RecognizedEmail> found;
    std::function<void(ImageEditorViewModel&, FakeCanvas&)> edit;
    ImageEditorResultType expected;
  } cases[] = {
      {"nothing", false, {}, [](auto&, auto&) {}, ImageEditorResultType::closedWithoutChanges},
      {"an annotation", false, {}, [](auto&, FakeCanvas& c) { c.drawArrow(); }, ImageEditorResultType::closeAndSaveWithoutUpload},
      {"redaction with a box", true, {address}, [](auto&, auto&) {}, ImageEditorResultType::closeAndSaveWithoutUpload},
      {"redaction without any address", true, {}, [](auto&, auto&) {}, ImageEditorResultType::closedWithoutChanges},
      {"an address found, redaction switched off", true, {address},
       [](ImageEditorViewModel& m, auto&) { m.redactEmailsEnabled().send(false); }, ImageEditorResultType::closedWithoutChanges},
      {"rotated", false, {}, [](ImageEditorViewModel& m, auto&) { m.requestRotation(90); },
       ImageEditorResultType::closeAndSaveWithoutUpload},
      {"filtered", false, {},
       [](ImageEditorViewModel& m, auto&) { m.filtersManager().selectFilter(m.filtersManager().filters()[0].id); },
       ImageEditorResultType::closeAndSaveWithoutUpload},
  };
  for (const Case& c : cases) {
    // Set anew for each case before the model is made, because the case that switches redaction
    // off also changes the stored setting.
    settings_->setRedactEmailsEnabled(c.redactionSetting);
    recognizer_->emails = c.found;
    // The canvas is shared by all cases, and the arrow of an earlier one would count as a change
    // in the next.
    canvas_.canvas.parts->canvasModel().removeAll();
    results_.clear();
    auto model = make(ImageEditorMode::editExistingImage);
    c.edit(*model, canvas_);
    // Rotation, filters and redaction can finish later, so the edit has to be complete before the
    // output is judged.
    settle(*model);
    ASSERT_TRUE(model->renderAndFinish(ImageEditorActionTrigger::contextMenu, false)) << c.name;
    EXPECT_EQ(lastOutput().type, c.expected) << c.name;
  }
}

TEST_F(ImageEditorViewModelTest, WritesANewOutputFileForEachFinish) {
  auto model = make(ImageEditorMode::captureScreenshot);
  ASSERT_TRUE(model->renderAndFinish(ImageEditorActionTrigger::shortcut, true));
  // A copy, because copyImage() below adds another result and may move the stored ones.
  const ImageEditorOutput first = lastOutput();
  EXPECT_EQ(first.type, ImageEditorResultType::closeAndUpload);
  EXPECT_EQ(first.mode, ImageEditorMode::captureScreenshot);
  EXPECT_FALSE(std::get<OutputGenerated>(results_.back()).byCopyAction);
  const QFileInfo file(first.imageFileURL.toLocalFile());
  // Nothing in the fixture creates this folder, so the first save has to.
  EXPECT_EQ(file.absolutePath(), directories_->app);
  // An upper-case UUID before the suffix keeps two outputs of the same picture from sharing a
  // name.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}_annotated\\.png$"))
                  .match(file.fileName())
                  .hasMatch())
      << file.fileName().toStdString();
  EXPECT_EQ(QImage(file.filePath()).size(), QSize(200, 100));
  EXPECT_EQ(first.analyticsProperties.at(ActionProperty::actionTrigger), AnalyticsValue(QStringLiteral("Shortcut")));
  EXPECT_FALSE(first.analyticsProperties.contains(ActionProperty::screencastQuality));

  model->copyImage(false);
  const ImageEditorOutput second = lastOutput();
  EXPECT_TRUE(std::get<OutputGenerated>(results_.back()).byCopyAction);
  EXPECT_EQ(second.type, ImageEditorResultType::closeAndSaveWithoutUpload);  // unchanged, but not a stored file
  EXPECT_NE(second.imageFileURL, first.imageFileURL);
  EXPECT_EQ(second.analyticsProperties.at(ActionProperty::actionTrigger), AnalyticsValue(QStringLiteral("Share Service")));

  inputSettings_->setScreenshotQuality(ScreenshotSize::large);
  // The scale of 2 together with the large quality adds the quality property. The first model was
  // made without options and its output had none.
  auto scaled = make(ImageEditorMode::captureScreenshot, ImageEditorOptions{std::nullopt, 2, std::nullopt});
  scaled->renderAndFinish(ImageEditorActionTrigger::contextMenu, false);
  EXPECT_EQ(lastOutput().analyticsProperties.at(ActionProperty::screencastQuality), AnalyticsValue(QStringLiteral("Retina")));
}

TEST_F(ImageEditorViewModelTest, AFailedWriteIsShownAndReportsNothing) {
  QFile blocker(dir_.filePath(QStringLiteral("kelvo")));
  // Opening for writing creates an empty file, and no folder can be made at a path that a file
  // already holds.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  auto model = make(ImageEditorMode::captureScreenshot);
  // The return value tells whether there are bytes, not whether they were stored. A failed write
  // therefore gives true, one alert and no result.
  EXPECT_TRUE(model->renderAndFinish(ImageEditorActionTrigger::shortcut, false));  // the bytes all the same
  EXPECT_TRUE(results_.empty());
  EXPECT_EQ(alerts_->messages.size(), 1);

  // Without a canvas there is nothing to render, so this time the call returns false as well and
  // adds the second alert.
  model->canvas = nullptr;
  EXPECT_FALSE(model->renderAndFinish(ImageEditorActionTrigger::shortcut, false));
  EXPECT_EQ(alerts_->messages.size(), 2);
}

TEST_F(ImageEditorViewModelTest, RotationTurnsThePictureAndStoresRedactionOff) {
  settings_->setRedactEmailsEnabled(true);
  recognizer_->emails = {};
  auto model = make(ImageEditorMode::captureScreenshot);
  // The empty list differs from no value: redaction is on and the search has finished without a
  // find. With redaction off there is no list at all.
  ASSERT_EQ(model->rectanglesToHide().value(), std::optional(QList<QRectF>{}));  // none found: an empty list

  model->requestRotation(90);
  settle(*model);
  EXPECT_TRUE(questions_.isEmpty()) << "nothing to lose, nothing asked";
  ASSERT_TRUE(model->updatedImage());
  EXPECT_EQ(model->displayedImage().size(), QSize(100, 200));
  // A positive angle turns against the clock: 200 x 100 becomes 100 x 200, and the red pixel moves
  // from (0, 0) to (0, 199).
  EXPECT_EQ(model->displayedImage().pixelColor(0, 199), QColor(Qt::red));  // top left went to the bottom left
  EXPECT_FALSE(model->redactEmailsEnabled().value());
  // A second UserDefaults reads the file afresh, so this checks what is on disk and not a value
  // kept in memory.
  EXPECT_EQ(UserDefaults(dir_.filePath(QStringLiteral("defaults.json"))).boolForKey(QStringLiteral("redactEmailsEnabled")),
            std::optional(false))
      << "stored off, for the next editor too";
  EXPECT_TRUE(model->filtersManager().selectorValue().value().isOriginalImage());

  model->requestRotation(-90);
  settle(*model);
  EXPECT_EQ(model->displayedImage().size(), QSize(200, 100));
  // One call for each rotation. The picture the model was opened with does not come through
  // showImage().
  EXPECT_EQ(canvas_.shown.size(), 2);
}

TEST_F(ImageEditorViewModelTest, RotationAsksBeforeMergingAnnotations) {
  auto model = make(ImageEditorMode::captureScreenshot);
  canvas_.drawArrow();
  answer_ = false;
  model->requestRotation(90);
  EXPECT_EQ(questions_.size(), 1);
  // A refusal leaves both the picture and the drawings alone, so the same rotation can be asked
  // for again below.
  EXPECT_FALSE(model->updatedImage());
  EXPECT_TRUE(canvas_.canvas.parts->canvasModel().hasAnnotations());

  answer_ = true;
  model->requestRotation(90);
  // Read without settling, so the turned picture has to be in place when requestRotation()
  // returns.
  ASSERT_TRUE(model->updatedImage());
  // The arrow is part of the picture now.
  const QImage rotated = *model->updatedImage();
  int coloured = 0;
  for (int y = 0; y < rotated.height(); ++y)
    for (int x = 0; x < rotated.width(); ++x) coloured += rotated.pixelColor(x, y).blue() < 100 ? 1 : 0;
  // The red corner pixel has no blue either and counts as one. The arrow is about 112 pixels long,
  // so a count above 50 can only come from its drawing.
  EXPECT_GT(coloured, 50);
}

TEST_F(ImageEditorViewModelTest, FilterChoices) {
  auto model = make(ImageEditorMode::captureScreenshot);
  FiltersManager& filters = model->filtersManager();

  // Without annotations a preset applies at once.
  filters.selectFilter(filters.filters()[1].id);
  settle(*model);
  ASSERT_TRUE(model->imageWithFilters());
  // This preset adds 20 to each side length: 200 x 100 becomes 220 x 120. The cancelled choice
  // below is recognised by this size staying the same.
  EXPECT_EQ(model->imageWithFilters()->size(), QSize(220, 120));
  EXPECT_FALSE(model->blockingLoadingSubject().value());
  EXPECT_TRUE(questions_.isEmpty());

  // With annotations a cancelled question keeps picture, drawings and the
  // choice shown as they were.
  canvas_.drawArrow();
  answer_ = false;
  filters.selectFilter(filters.filters()[2].id);
  settle(*model);
  EXPECT_EQ(questions_.size(), 1);
  EXPECT_EQ(model->imageWithFilters()->size(), QSize(220, 120));
  EXPECT_TRUE(canvas_.canvas.parts->canvasModel().hasAnnotations());
  // The selector already moved when the filter was chosen, so a refusal has to set it back to the
  // preset whose picture is still shown.
  EXPECT_EQ(filters.selectorValue().value().id(), filters.filters()[1].id);

  // Back to the original picture.
  answer_ = true;
  filters.selectFilter(QStringLiteral("originalImage"));
  settle(*model);
  EXPECT_FALSE(model->imageWithFilters());
  // The drawings were made over the filtered picture and go with it once the question is answered
  // with yes.
  EXPECT_FALSE(canvas_.canvas.parts->canvasModel().hasAnnotations());
  EXPECT_EQ(model->displayedImage().size(), QSize(200, 100));
}

TEST_F(ImageEditorViewModelTest, AFilterThatCannotRenderIsShownAndTheChoiceReverts) {
  // Too long for a 16:9 canvas of its size.
  auto model = make(ImageEditorMode::captureScreenshot, {}, picture(20000, 1));
  FiltersManager& filters = model->filtersManager();
  filters.selectFilter(filters.filters()[2].id);
  settle(*model);
  EXPECT_EQ(alerts_->messages.size(), 1);
  EXPECT_TRUE(filters.selectorValue().value().isOriginalImage());
  EXPECT_FALSE(model->imageWithFilters());
  // The blocking state has to end on failure too, or the editor would stay locked after the alert.
  EXPECT_FALSE(model->blockingLoadingSubject().value());
}

TEST_F(ImageEditorViewModelTest, RedactionRecognisesOnceAndPlacesBoxesInTheWindow) {
  recognizer_->emails = {address};
  settings_->setRedactEmailsEnabled(false);
  auto off = make(ImageEditorMode::captureScreenshot);
  // With the setting off the recognition is not even started, so the single call counted below
  // belongs to the second model.
  EXPECT_EQ(recognizer_->emailCalls, 0);
  EXPECT_FALSE(off->recognizedEmails().value());

  settings_->setRedactEmailsEnabled(true);
  auto model = make(ImageEditorMode::captureScreenshot);
  EXPECT_EQ(recognizer_->emailCalls, 1);
  // 200 x 100 window; the box 0.1..0.6 across, 0.1..0.3 up from the bottom.
  EXPECT_EQ(model->rectanglesToHide().value(), std::optional(QList<QRectF>{QRectF(20, 70, 100, 20)}));

  model->redactEmailsEnabled().send(false);
  settle(*model);
  EXPECT_FALSE(model->rectanglesToHide().value());
  // The switch in the editor also writes the stored setting.
  EXPECT_FALSE(settings_->redactEmailsEnabled());
  model->redactEmailsEnabled().send(true);
  settle(*model);
  EXPECT_EQ(recognizer_->emailCalls, 1) << "the list found before is reused";
  EXPECT_TRUE(model->rectanglesToHide().value());

  // The output has the box filled in black.
  auto bytes = model->render();
  ASSERT_TRUE(bytes.ok());
  const QImage rendered = QImage::fromData(bytes.value(), "PNG");
  // (50, 80) lies inside the box, which spans 20 to 120 across and 70 to 90 down; (50, 20) lies
  // above it.
  EXPECT_EQ(rendered.pixelColor(50, 80), QColor(Qt::black));
  EXPECT_EQ(rendered.pixelColor(50, 20), QColor(Qt::white));
}

TEST_F(ImageEditorViewModelTest, ClosingWhileEmailsAreRecognisedNeverWaitsForTheRecognition) {
  recognizer_->emails = {address};
  // Held before the model exists, so the recognition cannot slip through before the editor is
  // closed.
  recognizer_->hold();
  settings_->setRedactEmailsEnabled(true);
  // Where the editors' service ends closed editors' recognitions.
  auto endingRecognitions = std::make_shared<QueueRetirement>();
  // Made by hand because make() settles the model, which would wait for the held recognition, and
  // because it passes no place for ending recognitions.
  auto model = std::make_unique<ImageEditorViewModel>(QByteArray(), picture(), ImageEditorMode::captureScreenshot,
                                                      ImageEditorOptions{}, container_, endingRecognitions);
  model->canvas = &canvas_;
  model->bind();
  // Closing before the recognition has begun would prove nothing, so the test first waits until it
  // is inside the recognizer.
  ASSERT_TRUE(QTest::qWaitFor([this] { return recognizer_->emailCalls == 1; }, 5000)) << "the recognition runs";

  QElapsedTimer closing;
  closing.start();
  model.reset();
  // A held recognition lasts up to 5 s, so an editor that waited for it would go far beyond this
  // limit.
  EXPECT_LT(closing.elapsed(), 1000) << "the editor waited for its recognition";
  // Still zero, which shows that the recognition was really running while the editor closed.
  EXPECT_EQ(recognizer_->emailsDone, 0);

  // The recognition ends on its own thread; its result goes nowhere.
  // The service's end waits for it, on its thread.
  recognizer_->letGo();
  // Let go first, then end: the other way round this would block until the hold times out. The
  // count of one right after it shows that the end waited.
  endingRecognitions.reset();
  EXPECT_EQ(recognizer_->emailsDone, 1);
  // Delivers whatever the finished recognition queued for the main thread, now that its model is
  // gone.
  QCoreApplication::processEvents();
}

TEST_F(ImageEditorViewModelTest, ResizedPicturesOpenCentredOnTheOldWindow) {
  struct Delegate : ImageEditorViewModelDelegate {
    QRectF frame;
    ImageEditorMode mode{};
    bool opened = false;
    void openEditor(const ImageEditorInputImageSource&, const QRectF& f, QScreen*, ImageEditorMode m,
                    const ImageEditorOptions&) override {
      frame = f, mode = m, opened = true;
    }
  } delegate;
  auto model = make(ImageEditorMode::captureScreenshot);
  // The size passed along is the size of the new window, here the same as the picture's.
  model->openResizedImage(picture(50, 40), &canvas_.window, {50, 40});
  EXPECT_FALSE(delegate.opened) << "without a delegate nothing happens";
  model->delegate = &delegate;
  canvas_.window.setGeometry(100, 100, 200, 100);
  model->openResizedImage(picture(50, 40), &canvas_.window, {50, 40});
  ASSERT_TRUE(delegate.opened);
  EXPECT_EQ(delegate.mode, ImageEditorMode::resizedImage);
  EXPECT_EQ(delegate.frame.size(), QSizeF(50, 40));
  // Without window decorations the old centre is (200, 150), so a 50 x 40 window opens at (175,
  // 130).
  EXPECT_EQ(delegate.frame.center(), QRectF(canvas_.window.frameGeometry()).center());
}

// Plays all the partners of the resize scene itself: it collects the errors, names the window, and
// receives the resized picture in place of a model that would open a new editor.
class ResizeSceneTest : public ImageEditorViewModelTest, public ResizeSceneErrorHandler, public ResizeSceneDelegate,
                        public ResizedImageReceiver {
 protected:
  void present(const LocalizedError& error) override { errors_.append(error.localizedDescription()); }
  ResizedImageReceiver* resizedImageReceiver() override { return this; }
  QWidget* resizeSceneWindow() override { return &canvas_.window; }
  void openResizedImage(const QImage& image, QWidget*, const QSize& size) override {
    resized_ = image;
    EXPECT_EQ(size, image.size());
  }

  // The data source and both partners are set before start(), which reads the picture's size to
  // fill the fields.
  void startOn(QImage image) {
    model_ = make(ImageEditorMode::captureScreenshot, {}, image);
    scene_.dataSource = model_.get();
    scene_.errorHandler = this;
    scene_.delegate = this;
    scene_.start();
  }

  std::unique_ptr<ImageEditorViewModel> model_;
  // Declared after the model and so destroyed before it, because its data source points to that
  // model.
  ResizeScene scene_;
  QStringList errors_;
  QImage resized_;
};

TEST_F(ResizeSceneTest, FieldsFollowTheProportions) {
  startOn(picture(1200, 800));
  ASSERT_TRUE(scene_.isActive());
  ResizeSettingsView* panel = scene_.resizeSettingsView();
  EXPECT_EQ(panel->widthTextField()->text(), QStringLiteral("1200"));
  EXPECT_EQ(panel->heightTextField()->text(), QStringLiteral("800"));
  EXPECT_TRUE(panel->saveProportionsCheckbox()->isChecked());

  scene_.valueChanged(ResizeProportion::width, 600);
  // 600 * 800 / 1200 = 400.
  EXPECT_EQ(panel->heightTextField()->text(), QStringLiteral("400"));
  // From here on a field changes alone: the height becomes 77 and the width stays at 600.
  scene_.setScaleProportionally(false);
  scene_.valueChanged(ResizeProportion::height, 77);
  EXPECT_EQ(scene_.resizeWidth(), 600);
  EXPECT_EQ(scene_.resizeHeight(), 77);

  scene_.resizePressed();
  EXPECT_TRUE(errors_.isEmpty());
  EXPECT_EQ(resized_.size(), QSize(600, 77));
  EXPECT_FALSE(scene_.isActive()) << "a successful resize leaves the mode";
}

TEST_F(ResizeSceneTest, AFlatPictureKeepsAtLeastOnePixel) {
  startOn(picture(1000, 3));
  scene_.valueChanged(ResizeProportion::width, 7);
  // 7 * 3 / 1000 is 0.021 and would round to zero, which is no valid picture height, so the result
  // is raised to 1.
  EXPECT_EQ(scene_.resizeHeight(), 1);
  scene_.resizePressed();
  EXPECT_EQ(resized_.size(), QSize(7, 1));
}

TEST_F(ResizeSceneTest, OnlyWholeNumbersFromOneTo9999) {
  startOn(picture(100, 100));
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {{"1", true}, {"9999", true}, {"0", false}, {"10000", false}, {"-5", false}, {"12a", false}, {"abc", false}, {"+3", false}};
  for (const Case& c : cases) EXPECT_EQ(scene_.isValidPartialString(QString::fromLatin1(c.text)), c.valid) << c.text;

  // Clearing a field clears both; Resize then reports the missing size.
  EXPECT_TRUE(scene_.isValidPartialString(QString()));
  // The fields are looked at only after the event loop has run, so that a clearing queued by the
  // check has taken place.
  QCoreApplication::processEvents();
  EXPECT_EQ(scene_.resizeSettingsView()->widthTextField()->text(), QString());
  EXPECT_EQ(scene_.resizeSettingsView()->heightTextField()->text(), QString());
  scene_.resizePressed();
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_EQ(errors_[0], ResizeSceneError(ResizeSceneError::Kind::newDimensionsAreIncorrect).localizedDescription());
  // Unlike a successful resize, an error keeps the mode open, so the user can correct the fields.
  EXPECT_TRUE(scene_.isActive());
  EXPECT_TRUE(resized_.isNull());
}

TEST_F(ImageEditorViewModelTest, FilterMenuListsTheOriginalThenThePresets) {
  test::EnglishTexts english;
  auto model = make(ImageEditorMode::captureScreenshot);
  FiltersMenuManager menus;
  QString picked;
  auto sink = menus.menuItemsSelectedPublisher().sink([&](const QString& id) { picked = id; });
  // The menu is built from the values and the current choice, which gets the check mark. The
  // caller owns it.
  std::unique_ptr<QMenu> menu(menus.makeMenu(model->filtersManager().allValues(), model->filtersManager().selectorValue().value()));
  const auto actions = menu->actions();
  ASSERT_EQ(actions.size(), 4);
  EXPECT_TRUE(actions[0]->isChecked());
  EXPECT_FALSE(actions[1]->isChecked());
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Original image"));
  EXPECT_EQ(actions[3]->text(), QStringLiteral("Aspect ratio: 16-9 with blue background"));
  // The original comes first in the menu, so action 2 is preset 1 in filters().
  actions[2]->trigger();
  EXPECT_EQ(picked, model->filtersManager().filters()[1].id);
}

TEST_F(ImageEditorViewModelTest, AnnotationsAreStretchedOverTheImagePixels) {
  // The canvas is sized in points (200 x 100); the picture has twice the
  // pixels, like a capture of a doubled-density screen.
  auto model = make(ImageEditorMode::captureScreenshot, {}, picture(400, 200));
  canvas_.drawArrow();  // from (20, 20) to (120, 70)
  auto bytes = model->render();
  ASSERT_TRUE(bytes.ok());
  const QImage rendered = QImage::fromData(bytes.value(), "PNG");
  ASSERT_EQ(rendered.size(), QSize(400, 200));
  const QColor middle = rendered.pixelColor(140, 90);  // (70, 45) doubled
  EXPECT_GT(middle.red(), 200);
  // Much red and little blue means orange, so the arrow runs through the doubled midpoint.
  EXPECT_LT(middle.blue(), 100);
  // Near the head: beyond where an unscaled arrow would end.
  EXPECT_NE(rendered.pixelColor(220, 130), QColor(Qt::white));
  EXPECT_EQ(rendered.pixelColor(300, 40), QColor(Qt::white));
}

TEST_F(ImageEditorViewModelTest, CopyTextStoresLikeASaveThenRecognisesTheRenderedPicture) {
  auto model = make(ImageEditorMode::captureScreenshot);
  QList<QImage> recognised;
  // Replaces the recognition with one that only keeps the pictures it is given, so the test sees
  // what would have been read.
  model->setTextRecognition([&](const QImage& image) { recognised.append(image); });
  model->copyText(true);
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_FALSE(std::get<OutputGenerated>(results_.back()).byCopyAction);
  EXPECT_EQ(lastOutput().type, ImageEditorResultType::closeAndSaveWithoutUpload);
  // Checked without settling, so the picture has to be handed over before copyText() returns.
  ASSERT_EQ(recognised.size(), 1);
  EXPECT_EQ(recognised[0].size(), QSize(200, 100));

  // Nothing rendered: two alerts (the failure and the missing data), no text.
  model->canvas = nullptr;
  model->copyText(false);
  EXPECT_EQ(recognised.size(), 1);
  EXPECT_EQ(alerts_->messages.size(), 2);
}

}  // namespace
}  // namespace kelvo
