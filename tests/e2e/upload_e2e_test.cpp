// The whole program on the test desktop, signed in against the stand-in
// account service, uploading files handed to it with kelvo-share: a file of
// 200 MB arrives byte for byte, and an upload the server refuses or answers
// in a shape it can't read ends in one alert that says which file could not
// be uploaded and what the server answered, in words, as the user reads it
// on the screen.
#include "signed_in_kelvo.h"
#include "support/local_http_server.h"
#include "support/stand_in_account_service.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace kelvo {
namespace {

QString md5Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Whether `alert` (its part of a desktop shot) shows a drawn alert: most of
// it light, as its face is, and some of it dark, as its words are.
bool isDrawnAlert(const QImage& alert) {
  if (alert.isNull() || alert.width() < 50 || alert.height() < 50) return false;
  qsizetype light = 0;
  qsizetype dark = 0;
  for (int y = 0; y < alert.height(); ++y) {
    for (int x = 0; x < alert.width(); ++x) {
      const int value = qGray(alert.pixel(x, y));
      if (value >= 200) ++light;
      if (value <= 80) ++dark;
    }
  }
  const qsizetype all = qsizetype(alert.width()) * alert.height();
  return light * 10 >= all * 6 && dark >= 100;
}

class UploadE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "import", "tesseract"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " is missing";
    }
    ASSERT_TRUE(service.server().isListening());
  }
  void TearDown() override {
    if (kelvo) kelvo->stop();
  }

  ::testing::AssertionResult start(const QList<QPair<QString, QString>>& environment = {}) {
    kelvo = std::make_unique<test::SignedInKelvo>();
    kelvo->extraEnvironment = environment;
    kelvo->apiBaseUrl = service.apiBaseUrl();
    kelvo->linkDomain = service.apiBaseUrl() + QStringLiteral("/p");
    const ::testing::AssertionResult started = kelvo->start(QStringLiteral("e2eUploadKey42"));
    if (!started) return started;
    // Signed in: the profile has been asked for and taken in. The library
    // watches the folder the share extension hands files over in from its
    // launch on.
    if (!QTest::qWaitFor([&] { return service.requestLines().contains(QStringLiteral("GET /api/v1/profile/me")); },
                         15000)) {
      return ::testing::AssertionFailure() << "no profile request\n" << kelvo->log().toStdString();
    }
    if (!kelvo->waitForLog("The signed-in user's profile is updated", 15000)) {
      return ::testing::AssertionFailure() << "the profile was not taken in\n" << kelvo->log().toStdString();
    }
    return started;
  }

  // Hands `file` to the running program as a user does with "Share with
  // Kelvo" (the share extension).
  ::testing::AssertionResult shareWithKelvo(const QString& file) {
    QProcess share;
    share.setProcessEnvironment(kelvo->program().processEnvironment());
    share.start(QFileInfo(QStringLiteral(KELVO_EXECUTABLE)).dir().filePath(QStringLiteral("kelvo-share")), {file});
    if (!share.waitForFinished(120000)) return ::testing::AssertionFailure() << "kelvo-share did not end";
    if (share.exitCode() != 0) return ::testing::AssertionFailure() << share.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
  }

  // The words of the error alert shown now as they stand on the screen:
  // the alert's part of a desktop shot, read by Tesseract, white space
  // made single. Empty when no alert shows.
  QString shownAlertText() {
    QStringList alerts;
    if (!QTest::qWaitFor([&] { return !(alerts = test::windowsNamed(QStringLiteral("Error"))).isEmpty(); }, 20000)) {
      return {};
    }
    // Read once it is drawn: its light face with the dark words on it.
    const QRect frame = test::windowGeometry(alerts.first());
    QImage alert;
    if (!QTest::qWaitFor([&] { return isDrawnAlert(alert = kelvo->desktopShot().copy(frame)); }, 20000)) return {};
    const QString picture = kelvo->path(QStringLiteral("alert.png"));
    alert.convertToFormat(QImage::Format_Grayscale8)
        .scaled(alert.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .save(picture);
    QProcess reader;
    reader.start(QStringLiteral("tesseract"), {picture, QStringLiteral("-")});
    if (!reader.waitForFinished(30000)) return {};
    return QString::fromUtf8(reader.readAllStandardOutput()).simplified();
  }

  test::StandInAccountService service;
  std::unique_ptr<test::SignedInKelvo> kelvo;
};

TEST_F(UploadE2ETest, AFileOf200MBArrivesOnTheServiceByteForByte) {
  ASSERT_TRUE(start());
  // Random bytes, written a megabyte at a time.
  const QString outside = kelvo->path(QStringLiteral("archive.zip"));
  QCryptographicHash digest(QCryptographicHash::Md5);
  {
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    for (int megabyte = 0; megabyte < 200; ++megabyte) {
      QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
      digest.addData(piece);
      ASSERT_EQ(file.write(piece), piece.size());
    }
  }
  const QString key = QString::fromLatin1(digest.result().toHex()) + QStringLiteral(".zip");
  ASSERT_TRUE(shareWithKelvo(outside));

  EXPECT_TRUE(QTest::qWaitFor([&] { return service.completedKeys().contains(key); }, 240000))
      << service.requestLines().join(u' ').toStdString() << "\n" << kelvo->log().toStdString();
  const QByteArray stored = service.objects().value(key);
  EXPECT_EQ(stored.size(), 200 * 1024 * 1024);
  EXPECT_EQ(md5Hex(stored) + QStringLiteral(".zip"), key);
  EXPECT_TRUE(test::windowsNamed(QStringLiteral("Error")).isEmpty()) << "no alert";
  EXPECT_EQ(kelvo->program().state(), QProcess::Running);
}

TEST_F(UploadE2ETest, AFailedUploadsAlertSaysWhichFileAndWhatTheServerAnswered) {
  using test::StandInAccountService;
  test::LocalHttpServer elsewhere;
  struct Case {
    const char* name;
    StandInAccountService::Answer answer;
    QStringList shown;
  };
  const Case cases[] = {
      {"a 500 without errors", {500, R"({"detail":"internal"})"}, {"The server answered 500."}},
      {"a reply of the wrong shape", {200, R"({"key":"k","signed_put":5})"}, {"answer could not be read."}},
      {"a redirect elsewhere", StandInAccountService::redirect(elsewhere.url(QStringLiteral("/start")).toString()),
       {"The server redirected the request to another address"}},
  };
  int number = 0;
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    service.clearAnswers();
    service.answer(QStringLiteral("/api/v1/upload/start"), testCase.answer);
    ASSERT_TRUE(start());
    const QString outside = kelvo->path(QStringLiteral("notes %1.pdf").arg(++number));
    {
      QFile file(outside);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("%PDF-1.4 notes ");
      file.write(testCase.name);
    }
    ASSERT_TRUE(shareWithKelvo(outside));
    const QString alert = shownAlertText();
    ASSERT_FALSE(alert.isEmpty()) << kelvo->log().toStdString();
    // The upload and the file (under the name the library gave it), then
    // the server's answer in words.
    EXPECT_TRUE(alert.contains(QStringLiteral("The upload of notes %1").arg(number))) << alert.toStdString();
    EXPECT_TRUE(alert.contains(QLatin1String("failed."))) << alert.toStdString();
    for (const QString& words : testCase.shown) EXPECT_TRUE(alert.contains(words)) << alert.toStdString();
    for (const char* decoderWords : {"StartUploadResponse", "ModelErrorResponse", "Expected", "offset", "JSON"}) {
      EXPECT_FALSE(alert.contains(QLatin1String(decoderWords))) << alert.toStdString();
    }
    // One alert, which closes with its button's key.
    EXPECT_EQ(test::windowsNamed(QStringLiteral("Error")).size(), 1);
    test::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(QTest::qWaitFor([] { return test::windowsNamed(QStringLiteral("Error")).isEmpty(); }, 5000));
    EXPECT_TRUE(service.objects().isEmpty());
    kelvo->stop();
  }
  EXPECT_EQ(elsewhere.requestCount(), 0);
}

TEST_F(UploadE2ETest, AServerThatAnswersAByteASecondFailsTheUploadWhenTheExchangesBoundPasses) {
  // 100,000 bytes announced, one a second: the reply would take a day, and
  // a byte comes far more often than a transfer is given up for silence.
  test::StandInAccountService::Answer slow{200, {}};
  slow.streamedBodyBytes = 100000;
  slow.streamIntervalMs = 1000;
  service.answer(QStringLiteral("/api/v1/upload/start"), slow);
  constexpr int boundSeconds = 5;
  ASSERT_TRUE(start({{QStringLiteral("KELVO_API_EXCHANGE_TIMEOUT"), QString::number(boundSeconds)}}));
  const QString outside = kelvo->path(QStringLiteral("slow notes.pdf"));
  {
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 slow notes");
  }
  ASSERT_TRUE(shareWithKelvo(outside));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return service.requestLines().contains(QStringLiteral("POST /api/v1/upload/start")); }, 20000))
      << kelvo->log().toStdString();
  QElapsedTimer sinceAsked;
  sinceAsked.start();
  ASSERT_TRUE(kelvo->waitForLog("Upload failed.", 60000)) << kelvo->log().toStdString();
  const qint64 failedAfterMs = sinceAsked.elapsed();
  // Ended by the bound, not by the reply: only a few of its bytes were sent.
  EXPECT_LT(service.server().streamedBytes(), 60);
  EXPECT_GE(failedAfterMs, (boundSeconds - 2) * 1000);
  EXPECT_LT(failedAfterMs, (boundSeconds + 25) * 1000);
  EXPECT_TRUE(kelvo->log().contains(
      QStringLiteral("The server did not answer in full within %1 seconds.").arg(boundSeconds)))
      << kelvo->log().toStdString();

  const QString alert = shownAlertText();
  ASSERT_FALSE(alert.isEmpty()) << kelvo->log().toStdString();
  EXPECT_TRUE(alert.contains(QLatin1String("The upload of slow notes"))) << alert.toStdString();
  EXPECT_TRUE(alert.contains(QStringLiteral("did not answer in full within %1 seconds").arg(boundSeconds)))
      << alert.toStdString();
  test::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  EXPECT_TRUE(QTest::qWaitFor([] { return test::windowsNamed(QStringLiteral("Error")).isEmpty(); }, 5000));
  EXPECT_TRUE(service.objects().isEmpty());
}

}  // namespace
}  // namespace kelvo
