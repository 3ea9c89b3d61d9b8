// The whole program on the test desktop, signed in against the stand-in
// account service: an area capture shared from the capture toolbar's
// shutter key, a refused upload, and the capture library's intake at work
// (a recording left over from a crash, a file sent with kelvo-share, the
// text index, a copy's notification).
#include "clipboard_reader.h"
#include "signed_in_kelvo.h"
#include "support/stand_in_account_service.h"
#include "support/stand_in_notification_server.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace kelvo {
namespace {

using test::xdotool;

QStringList screenShots(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("Screen Shot *")}, QDir::Files, QDir::Name);
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SharingE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    ASSERT_TRUE(service.server().isListening());
    kelvo.apiBaseUrl = service.apiBaseUrl();
    kelvo.linkDomain = service.apiBaseUrl() + QStringLiteral("/p");
  }
  void TearDown() override { EXPECT_TRUE(kelvo.stop()); }

  QString captureFolder() const { return kelvo.path(QStringLiteral("Pictures/Kelvo")); }
  QString statesFile() const { return kelvo.path(QStringLiteral("data/kelvo/share_states.json")); }

  // Selects X11 (300, 200)–(700, 500) with the area shortcut, then presses
  // `key` in the session's overlay, or with none clicks the toolbar's
  // shutter, centred under the selection.
  void captureArea(const QString& key = {}) {
    ASSERT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownWindow(QRect(300, 200, 400, 300)).has_value(); }, 10000))
        << "the annotation window covers the selection";
    if (key.isEmpty()) {
      ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("537"),
                           QStringLiteral("click"), QStringLiteral("1")}));
      return;
    }
    ASSERT_TRUE(xdotool({QStringLiteral("key"), key}));
  }

  // The one new screenshot of the capture folder, waited for until it
  // opens as a picture.
  QString newScreenshot() {
    (void)QTest::qWaitFor([&] { return !screenShots(captureFolder()).isEmpty(); }, 15000);
    const QStringList files = screenShots(captureFolder());
    if (files.size() != 1) return {};
    const QString file = QDir(captureFolder()).filePath(files.first());
    return QTest::qWaitFor([&] { return !QImage(file).isNull(); }, 15000) ? file : QString();
  }

  bool statesSay(const QString& file, const char* state) {
    return QTest::qWaitFor(
        [&] {
          const QJsonDocument document = QJsonDocument::fromJson(readAll(statesFile()));
          for (const QJsonValue& entry : document.array()) {
            if (entry[QStringLiteral("id")].toString() == file &&
                entry[QStringLiteral("state")].toString() == QLatin1String(state)) {
              return true;
            }
          }
          return false;
        },
        20000);
  }

  test::StandInAccountService service;
  test::SignedInKelvo kelvo;
};

TEST_F(SharingE2ETest, AnAreaSharedFromTheToolbarPutsItsLinkOnTheClipboardAndItsBytesOnTheService) {
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eShareKey42")));
  // In screenshot mode the toolbar's shutter shares the area.
  captureArea();
  const QString file = newScreenshot();
  ASSERT_FALSE(file.isEmpty()) << kelvo.log().toStdString();
  const QByteArray bytes = readAll(file);
  const QString key =
      QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");

  ASSERT_TRUE(statesSay(file, "uploaded")) << readAll(statesFile()).toStdString() << "\n" << kelvo.log().toStdString();
  EXPECT_EQ(service.objects().value(key), bytes);
  std::optional<QMap<QString, QByteArray>> clipboard;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        clipboard = test::readClipboard({QStringLiteral("text/plain")});
        return clipboard && clipboard->value(QStringLiteral("text/plain")).trimmed() ==
                                (service.apiBaseUrl() + QStringLiteral("/p/") + key).toUtf8();
      },
      15000))
      << (clipboard ? clipboard->value(QStringLiteral("text/plain")).toStdString() : std::string("(no clipboard)"));
  EXPECT_EQ(kelvo.program().state(), QProcess::Running);
}

TEST_F(SharingE2ETest, ARefusedUploadEndsInErrorWithOneAlert) {
  service.answer(QStringLiteral("/put/"), test::StandInAccountService::errors(403, {QStringLiteral("Access Denied")}));
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eRefusedKey42")));
  captureArea();
  const QString file = newScreenshot();
  ASSERT_FALSE(file.isEmpty()) << kelvo.log().toStdString();
  ASSERT_TRUE(statesSay(file, "error")) << readAll(statesFile()).toStdString() << "\n" << kelvo.log().toStdString();
  QStringList alerts;
  auto shownAlerts = [&] {
    QProcess process;
    process.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), QStringLiteral("^Error$")});
    process.waitForFinished(10000);
    alerts = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return alerts.size();
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownAlerts() >= 1; }, 10000));
  QTest::qWait(1500);
  EXPECT_EQ(shownAlerts(), 1) << alerts.join(u' ').toStdString();
  EXPECT_TRUE(service.objects().isEmpty());
}

// A picture with large dark words on white, for the text index, drawn by
// ImageMagick (this test process has no fonts of its own).
bool writeWordsPicture(const QString& path) {
  return QProcess::execute(QStringLiteral("convert"),
                           {QStringLiteral("-size"), QStringLiteral("900x240"), QStringLiteral("xc:white"),
                            QStringLiteral("-fill"), QStringLiteral("black"), QStringLiteral("-pointsize"),
                            QStringLiteral("72"), QStringLiteral("-draw"), QStringLiteral("text 40,150 'KELVO SHARING'"),
                            path}) == 0;
}

TEST_F(SharingE2ETest, TheLibraryTakesInLeftOverRecordingsSharedFilesAndIndexesText) {
  // Before launch: a recording left over from a crash, and a capture with
  // text in the capture folder.
  ASSERT_TRUE(QDir().mkpath(kelvo.path(QStringLiteral("data/kelvo/videos"))));
  // A short movie, as a recording cut off by a crash leaves it.
  ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                               QStringLiteral("-i"), QStringLiteral("color=c=blue:size=64x64:rate=30:duration=1"),
                               QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                               QStringLiteral("yuv420p"),
                               kelvo.path(QStringLiteral("data/kelvo/videos/Left Over.mp4"))}),
            0);
  ASSERT_TRUE(QDir().mkpath(captureFolder()));
  if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) GTEST_SKIP() << "convert is missing";
  ASSERT_TRUE(writeWordsPicture(QDir(captureFolder()).filePath(QStringLiteral("Words.png"))));

  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eLibraryKey42")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QDir(captureFolder()).filePath(QStringLiteral("Left Over.mp4"))); },
                              15000))
      << "the left-over recording is moved into the library\n" << kelvo.log().toStdString();
  EXPECT_FALSE(QFile::exists(kelvo.path(QStringLiteral("data/kelvo/videos/Left Over.mp4"))));

  // A file sent with kelvo-share while the program runs.
  const QString outside = kelvo.path(QStringLiteral("report.pdf"));
  {
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 shared");
  }
  QProcess share;
  share.setProcessEnvironment(kelvo.program().processEnvironment());
  share.start(QFileInfo(QStringLiteral(KELVO_EXECUTABLE)).dir().filePath(QStringLiteral("kelvo-share")), {outside});
  ASSERT_TRUE(share.waitForFinished(20000));
  EXPECT_EQ(share.exitCode(), 0) << share.readAllStandardError().toStdString();
  // It arrives under the name the hand-over gave it ("report_<stamp>.pdf").
  auto takenIn = [&] {
    for (const QString& name : QDir(captureFolder()).entryList({QStringLiteral("report*.pdf")}, QDir::Files)) {
      if (readAll(QDir(captureFolder()).filePath(name)) == "%PDF-1.4 shared") return true;
    }
    return false;
  };
  EXPECT_TRUE(QTest::qWaitFor(takenIn, 20000))
      << "the shared file is taken into the library; library: "
      << QDir(captureFolder()).entryList(QDir::Files).join(u' ').toStdString() << "\n"
      << kelvo.log().toStdString();

  // The capture's words in the text index.
  const QString index = kelvo.path(QStringLiteral("data/kelvo/ocr_menu_items_data.json"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(index).toUpper().contains("SHARING"); }, 60000))
      << readAll(index).toStdString() << "\n" << kelvo.log().toStdString();
}

TEST_F(SharingE2ETest, ACopySendsItsNotificationToTheNotificationServer) {
  test::StandInNotificationServer notifications;
  if (!notifications.isRunning()) GTEST_SKIP() << "no session bus for the stand-in notification server";
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eNotifyKey42")));
  captureArea(QStringLiteral("ctrl+c"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !notifications.calls().isEmpty(); }, 20000)) << kelvo.log().toStdString();
  if (!notifications.calls().isEmpty()) {
    EXPECT_FALSE(notifications.calls().first().summary.isEmpty());
  }
}

}  // namespace
}  // namespace kelvo
