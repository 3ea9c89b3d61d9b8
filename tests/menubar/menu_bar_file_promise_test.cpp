/*
 * Tests dragging captures out of the list, from the data a drag offers to the copy written at the
 * drop. The handler looks up the store and the alerts presenter through a container, and the store
 * decides which URLs count as captures. A write reports through a callback, with no value for
 * success and a text for failure.
 */
#include "menubar/menu_bar_file_promise_provider.h"

#include "menubar/menubar_fakes.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QTest>

namespace kelvo::test {
namespace {

class FilePromiseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    folder_ = home_.filePath(QStringLiteral("Kelvo"));
    QDir().mkpath(folder_);
    // Made here and not in the initialiser, because the folder is known only after the temporary
    // directory has been checked.
    store_ = std::make_shared<FakeCaptureStore>(folder_, states_);
    container_.registerFactory<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService,
                                                          [this] { return store_; });
    container_.registerFactory<AlertsPresenterService>(service_keys::alertsPresenterService, [this] { return alerts_; });
  }
  // Makes a capture that is both on disk and in the store. The contents include the name, so a
  // copy can be matched to its source.
  QUrl held(const QString& name) {
    const QString path = folder_ + QLatin1Char('/') + name;
    writeFile(path, "capture " + name.toUtf8());
    // Starts from the URLs already there, so that a second call adds a capture and does not
    // replace the first.
    QSet<QUrl> urls = store_->screenCaptureURLsGroup().urls;
    urls.insert(QUrl::fromLocalFile(path));
    store_->setURLs(urls);
    return QUrl::fromLocalFile(path);
  }

  QTemporaryDir home_;
  QString folder_;
  Container container_;
  std::shared_ptr<FakeShareStatesService> states_ = std::make_shared<FakeShareStatesService>();
  std::shared_ptr<FakeCaptureStore> store_;
  std::shared_ptr<RecordingAlertsPresenter> alerts_ = std::make_shared<RecordingAlertsPresenter>();
  // Constructed before SetUp() registers the factories, so the services can be resolved only
  // later, when the handler is used. It has to stay below container_, which it receives.
  MenuBarFilePromiseProviderHandler handler_{container_};
};

TEST_F(FilePromiseTest, ADragOffersTheHeldCaptureFilesThemselves) {
  const QUrl a = held(QStringLiteral("Screen Shot 1.png"));
  const QUrl b = held(QStringLiteral("Screen Cast 2.mp4"));
  // Neither written to disk nor added to the store.
  const QUrl stranger = QUrl::fromLocalFile(home_.filePath(QStringLiteral("other.png")));
  std::unique_ptr<QMimeData> data(handler_.mimeData({a, stranger, b}));
  ASSERT_NE(data, nullptr);
  // The stranger is dropped from the middle and the order of the others is kept.
  EXPECT_EQ(data->urls(), (QList<QUrl>{a, b}));
  // With no held file left there is null instead of empty data, so a caller can tell that there is
  // nothing to drag.
  EXPECT_EQ(handler_.mimeData({stranger}), nullptr);
  EXPECT_EQ(handler_.fileName(a), QStringLiteral("Screen Shot 1.png"));
  EXPECT_EQ(handler_.fileName(stranger), QString());
}

TEST_F(FilePromiseTest, WritingCopiesOrReportsTheReasonAndWritesNothing) {
  const QUrl a = held(QStringLiteral("Screen Shot 1.png"));
  const QString drop = home_.filePath(QStringLiteral("drop"));
  QDir().mkpath(drop);
  // The outer optional tells whether the callback ran, the inner one whether it brought an error.
  // With a single level, success and no answer would look the same.
  std::optional<std::optional<QString>> result;
  const auto keep = [&result](std::optional<QString> error) { result = error; };

  handler_.writePromise(a, QUrl::fromLocalFile(drop + QStringLiteral("/Screen Shot 1.png")), keep);
  // Checked with no wait in between, so the callback has to run before writePromise() returns.
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, std::nullopt);
  EXPECT_EQ(readFile(drop + QStringLiteral("/Screen Shot 1.png")), QByteArray("capture Screen Shot 1.png"));

  // A destination that cannot be written (its folder is a file): the
  // system's reason, in an alert too.
  const QString locked = home_.filePath(QStringLiteral("locked"));
  writeFile(locked, "a file, not a folder");
  // Clears the earlier answer, which would otherwise pass for the answer to the next call.
  result.reset();
  handler_.writePromise(a, QUrl::fromLocalFile(locked + QStringLiteral("/x.png")), keep);
  ASSERT_TRUE(result.has_value() && result->has_value());
  // The alert may come after the callback, so it gets up to two seconds of event processing.
  QTRY_COMPARE_WITH_TIMEOUT(alerts_->messages().size(), size_t(1), 2000);
  EXPECT_EQ(alerts_->messages()[0], **result);
  EXPECT_FALSE(QFileInfo(locked).isDir());

  // Gone from the library during the drag.
  store_->setURLs({});
  result.reset();
  // Nothing here removes the capture's own file, so the refusal has to come from the store no
  // longer listing it.
  handler_.writePromise(a, QUrl::fromLocalFile(drop + QStringLiteral("/again.png")), keep);
  ASSERT_TRUE(result.has_value() && result->has_value());
  EXPECT_FALSE(QFile::exists(drop + QStringLiteral("/again.png")));
}

}  // namespace
}  // namespace kelvo::test
