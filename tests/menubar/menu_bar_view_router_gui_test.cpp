/*
 * Checks StandardMenuBarViewRouter from outside. Two tests raise the real delete confirmation,
 * find it among the application's top-level widgets, answer it and wait for the callback. The
 * other two register recording fakes in a Container, hand the router file URLs and read back which
 * service it reached. The factories return the shared instance the test also holds, so calls made
 * by the router show up in the test's own lists.
 */
#include "menubar/menu_bar_view_router.h"

#include "core/alerts_presenter.h"
#include "core/gif_converter_flow_service.h"
#include "core/image_editor_service.h"
#include "core/service_keys.h"
#include "core/video_editor_service.h"

#include "support/english_texts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <optional>

namespace kelvo::test {
namespace {

// Skips hidden boxes, so one that was answered but is not yet destroyed is not taken for the next.
// Returns null while nothing is shown, which lets callers poll it.
QMessageBox* openConfirmation() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  }
  return nullptr;
}

// Two dialogs cover both wordings and both outcomes: trash with Cancel, permanent deletion with
// Delete. The count 7 passed in has to reappear in the informative text.
TEST(MenuBarViewRouterGui, DeleteConfirmationNamesTheCountAndOnlyTheConfirmButtonConfirms) {
  EnglishTexts texts;
  Container container;
  StandardMenuBarViewRouter router(container);
  QWidget window;
  window.resize(300, 300);
  window.show();

  struct Case {
    bool trash;
    const char* button;
    bool confirmed;
    const char* informative;
  };
  for (const Case& item : {Case{true, "Cancel", false, "7 items will be moved to the Trash."},
                           Case{false, "Delete", true, "7 items will be deleted. This cannot be undone."}}) {
    // Empty means not answered yet. A plain bool starting at false could not tell a Cancel from a
    // callback that never ran.
    std::optional<bool> result;
    router.confirmDelete(7, item.trash, &window, [&result](bool confirmed) { result = confirmed; });
    QMessageBox* box = nullptr;
    // Polling runs the event loop, so the box may appear after confirmDelete has returned.
    QTRY_VERIFY_WITH_TIMEOUT((box = openConfirmation()) != nullptr, 5000);
    EXPECT_TRUE(router.modalWindowPresented());
    EXPECT_EQ(box->text(), QStringLiteral("Delete the selected items?"));
    EXPECT_EQ(box->informativeText(), QString::fromUtf8(item.informative));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    QAbstractButton* chosen = nullptr;
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == QString::fromUtf8(item.button)) chosen = button;
    }
    ASSERT_NE(chosen, nullptr);
    chosen->click();
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
    EXPECT_EQ(*result, item.confirmed);
    EXPECT_FALSE(router.modalWindowPresented());
  }
}

TEST(MenuBarViewRouterGui, ReturnAndEscapeCancelTheDeleteConfirmationAndOnlyAClickOnDeleteConfirms) {
  EnglishTexts texts;
  Container container;
  StandardMenuBarViewRouter router(container);
  QWidget window;
  window.resize(300, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  struct Case {
    const char* what;
    std::function<void(QMessageBox&)> answer;
    bool confirmed;
  };
  // Removes the mnemonic ampersand before comparing, so both Delete and &Delete match. Null when
  // there is no such button; the loop below asserts against that before running an answer, because
  // the answers dereference the result unchecked.
  const auto deleteButton = [](QMessageBox& box) -> QAbstractButton* {
    for (QAbstractButton* button : box.buttons()) {
      if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Delete")) return button;
    }
    return nullptr;
  };
  // Qt has separate codes for the main Return key and the keypad Enter key, so each gets a case.
  // Some answers capture deleteButton and router by reference, so the array must not outlive this
  // scope.
  const Case cases[] = {
      {"Return", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
      {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Enter); }, false},
      {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
      // Focus moved onto Delete does not make Return delete.
      {"Tab then Return",
       [&](QMessageBox& box) {
         deleteButton(box)->setFocus();
         // Sent to the widget holding the focus, as a typed key would be, not to the box as in the
         // cases above.
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
       },
       false},
      {"Delete clicked", [&](QMessageBox& box) { QTest::mouseClick(deleteButton(box), Qt::LeftButton); }, true},
      {"router cancels", [&](QMessageBox&) { router.cancelModalWindow(); }, false},
  };
  for (const Case& item : cases) {
    std::optional<bool> result;
    router.confirmDelete(8, true, &window, [&result](bool confirmed) { result = confirmed; });
    QMessageBox* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = openConfirmation()) != nullptr, 5000);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    ASSERT_NE(deleteButton(*box), nullptr);
    item.answer(*box);
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
    EXPECT_EQ(*result, item.confirmed) << item.what;
    EXPECT_FALSE(router.modalWindowPresented()) << item.what;
    // The callback can arrive while the old box is still visible. Without this wait the next
    // round's openConfirmation could return that box instead of the new one.
    QTRY_VERIFY_WITH_TIMEOUT(openConfirmation() == nullptr, 5000);
  }
}

// The two openEditor overloads record separately, so a test can tell whether the router passed on
// a file URL or an already decoded image.
struct RecordingEditors : ImageEditorService {
  void deactivateEditors() override {}
  bool enableBecomeKeyEvents() const override { return true; }
  void setEnableBecomeKeyEvents(bool) override {}
  void openEditor(const QImage&, const std::optional<QRectF>&, const Screen&, ImageEditorMode,
                  const ImageEditorOptions&) override {
    ++imageOpens;
  }
  void openEditor(const QUrl& fileURL, const std::optional<Screen>&) override { files.append(fileURL); }
  QList<QUrl> files;
  int imageOpens = 0;
};

struct RecordingGIFSettings : GIFConversionSettingsService {
  void showGIFConversionSettings(const QUrl& movieURL) override { movies.append(movieURL); }
  QList<QUrl> movies;
};

// An error given as text keeps its wording, while a LocalizedError is reduced to the word error.
// Only the first kind can therefore satisfy a check for a file path.
struct RecordingAlerts : AlertsPresenterService {
  void presentError(const QString& message) override { errors.append(message); }
  void present(const LocalizedError&) override { errors.append(QStringLiteral("error")); }
  QStringList errors;
};

TEST(MenuBarViewRouterGui, StoredFilesOpenAsTheirOwnSourceAndMoviesInTheGIFWindow) {
  EnglishTexts texts;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString picture = dir.filePath(QStringLiteral("Screen Shot.png"));
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(picture));
  // Carries the same .png suffix as the real picture but holds plain text, so only its content
  // gives it away.
  const QString notPicture = dir.filePath(QStringLiteral("notes.png"));
  QFile file(notPicture);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();

  auto editors = std::make_shared<RecordingEditors>();
  auto gif = std::make_shared<RecordingGIFSettings>();
  auto alerts = std::make_shared<RecordingAlerts>();
  Container container;
  container.registerFactory<ImageEditorService>(service_keys::imageEditorService, [editors] { return editors; });
  container.registerFactory<GIFConversionSettingsService>(service_keys::gifConversionSettingsService,
                                                          [gif] { return gif; });
  container.registerFactory<AlertsPresenterService>(service_keys::alertsPresenterService, [alerts] { return alerts; });
  StandardMenuBarViewRouter router(container);

  // The file itself goes to the editor, so that the edited copy replaces it.
  router.openImageEditor(QUrl::fromLocalFile(picture), std::nullopt);
  EXPECT_EQ(editors->files, QList<QUrl>{QUrl::fromLocalFile(picture)});
  EXPECT_EQ(editors->imageOpens, 0);
  // A file that is no picture opens nothing and says so.
  router.openImageEditor(QUrl::fromLocalFile(notPicture), std::nullopt);
  EXPECT_EQ(editors->files.size(), 1);
  ASSERT_EQ(alerts->errors.size(), 1);
  EXPECT_TRUE(alerts->errors.first().contains(notPicture));

  // Never created on disk; only the URL handed on is compared.
  const QUrl movie = QUrl::fromLocalFile(dir.filePath(QStringLiteral("Screen Cast.mp4")));
  router.showGIFConversion(movie);
  EXPECT_EQ(gif->movies, QList<QUrl>{movie});
}


// A video editor window reduced to a flag and a counter. The test calls report to stand for the
// user finishing; close does not invoke the callback.
class FakeEditor final : public VideoEditorWindowController {
 public:
  explicit FakeEditor(QUrl url) : url_(std::move(url)) {}
  QUrl videoFileURL() const override { return url_; }
  void setResultCallback(ResultCallback callback) override { callback_ = std::move(callback); }
  void present() override { visible = true; }
  void cancel() override {}
  void close() override {
    visible = false;
    ++closes;
  }
  bool isVisible() const override { return visible; }
  // Without a callback this does nothing, so a test can report on an editor whose callback was
  // cleared or never set.
  void report(const VideoEditorResult& result) {
    if (callback_) callback_(result);
  }
  bool visible = false;
  int closes = 0;

 private:
  QUrl url_;
  ResultCallback callback_;
};

class FakeVideoEditors final : public VideoEditorService {
 public:
  void openVideoEditor(const QUrl& url, const VideoEditorOptions& options,
                       std::function<void(VideoEditorWindowControllerPtr)> completion) override {
    auto editor = std::make_shared<FakeEditor>(url);
    editors.push_back(editor);
    this->options.push_back(options);
    // Runs before openVideoEditor returns, with the editor already stored, so tests can inspect it
    // at once without an event loop.
    completion(editor);
  }
  void handleResult(VideoEditorWindowController& editor, const VideoEditorResult& result) override {
    // Records the URL the editor was opened with, not one taken from the result.
    filed.append(editor.videoFileURL());
    (void)result;
  }
  // Entries at the same index in editors and options belong to the same call.
  std::vector<std::shared_ptr<FakeEditor>> editors;
  std::vector<VideoEditorOptions> options;
  QList<QUrl> filed;
};

// Opening a second movie must close the first editor exactly once, and a late result from that
// first editor must not be filed.
TEST(MenuBarViewRouterGui, OneTrimmingEditorAtATimeThatFilesACopyAndKeepsTheMovie) {
  auto editors = std::make_shared<FakeVideoEditors>();
  Container container;
  container.registerFactory<VideoEditorService>(service_keys::videoEditorService, [editors] { return editors; });
  StandardMenuBarViewRouter router(container);
  const QUrl first = QUrl::fromLocalFile(QStringLiteral("/captures/first.mp4"));
  const QUrl second = QUrl::fromLocalFile(QStringLiteral("/captures/second.mp4"));

  router.openVideoEditor(first);
  ASSERT_EQ(editors->editors.size(), 1u);
  EXPECT_TRUE(editors->editors[0]->visible);
  // The movie stays: the copy gets a name of its own.
  EXPECT_FALSE(editors->options[0].deleteInitialFileAfterTrimming);
  EXPECT_FALSE(editors->options[0].renameTrimmedFileToInitialFileName);

  router.openVideoEditor(second);
  ASSERT_EQ(editors->editors.size(), 2u);
  EXPECT_FALSE(editors->editors[0]->visible);
  EXPECT_EQ(editors->editors[0]->closes, 1);
  EXPECT_TRUE(editors->editors[1]->visible);
  EXPECT_EQ(router.videoEditorWindowController(), editors->editors[1]);
  // The first editor ends without anything filed for it.
  editors->editors[0]->report(VideoEditorOutput{VideoEditorResultType::trimmed, first});
  EXPECT_TRUE(editors->filed.isEmpty());

  editors->editors[1]->report(VideoEditorOutput{VideoEditorResultType::trimmed, second});
  EXPECT_EQ(editors->filed, QList<QUrl>{second});
}

}  // namespace
}  // namespace kelvo::test
