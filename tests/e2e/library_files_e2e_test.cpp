// The whole program on the test desktop, signed in, with odd entries in its
// capture folder: FIFOs named like screenshots must not stall the text
// recognition of the captures that come after them, and a capture whose name
// is not valid UTF-8 is recognised like any other.
#include "clipboard_reader.h"
#include "signed_in_kelvo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <sys/stat.h>

namespace kelvo {
namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The word in black on white, drawn by ImageMagick (this test process has
// no fonts of its own).
bool writeWordPicture(const QString& path, const QString& word) {
  return QProcess::execute(QStringLiteral("convert"),
                           {QStringLiteral("-size"), QStringLiteral("700x240"), QStringLiteral("xc:white"),
                            QStringLiteral("-fill"), QStringLiteral("black"), QStringLiteral("-pointsize"),
                            QStringLiteral("96"), QStringLiteral("-draw"), QStringLiteral("text 40,160 '%1'").arg(word),
                            QStringLiteral("png:") + path}) == 0;
}

// Draws the picture under a hidden name (the library ignores those), then
// gives it its name in one step, as a finished capture arrives.
bool addWordPicture(const QString& folder, const QByteArray& name, const QString& word) {
  const QString hidden = QDir(folder).filePath(QStringLiteral(".drawing.png"));
  if (!writeWordPicture(hidden, word)) return false;
  const QByteArray target = QFile::encodeName(folder) + '/' + name;
  return std::rename(QFile::encodeName(hidden).constData(), target.constData()) == 0;
}

class LibraryFilesE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) GTEST_SKIP() << "convert is missing";
    ASSERT_TRUE(QDir().mkpath(captureFolder()));
  }
  void TearDown() override { EXPECT_TRUE(kelvo.stop()); }

  QString captureFolder() const { return kelvo.path(QStringLiteral("Pictures/Kelvo")); }
  QString index() const { return kelvo.path(QStringLiteral("data/kelvo/ocr_menu_items_data.json")); }

  test::SignedInKelvo kelvo;
};

TEST_F(LibraryFilesE2ETest, AFifoNamedLikeAScreenshotStallsNothingAndOddNamesAreRecognised) {
  // No one ever writes into them: opening one for reading waits for good.
  // One for each recognition worker the program may run on this computer.
  for (int n = 0; n < std::max(1, QThread::idealThreadCount()); ++n) {
    const QByteArray fifo =
        QFile::encodeName(QDir(captureFolder()).filePath(QStringLiteral("Screen Shot x%1.png").arg(n)));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  }
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eFifoKey48")));
  // The FIFOs are listed and queued for recognition first.
  QTest::qWait(2000);

  ASSERT_TRUE(addWordPicture(captureFolder(), "Parrot.png", QStringLiteral("PARROT")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(index()).toUpper().contains("PARROT"); }, 60000))
      << "a capture after the FIFO is never recognised\n"
      << readAll(index()).toStdString() << "\n"
      << kelvo.log().toStdString();

  // Latin-1 bytes in a UTF-8 system: the name is no valid text.
  ASSERT_TRUE(addWordPicture(captureFolder(), "Falke M\xfc" "nchen.png", QStringLiteral("FALCON")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(index()).toUpper().contains("FALCON"); }, 60000))
      << "the capture whose name is not UTF-8 is never recognised\n"
      << readAll(index()).toStdString() << "\n"
      << kelvo.log().toStdString();
  // Quitting ends it by itself, promptly: no worker waits on the FIFO.
  ASSERT_EQ(kelvo.program().state(), QProcess::Running);
  EXPECT_TRUE(kelvo.stop(10000));
}

// A click on a capture copies its link, which needs the file's MD5: for a
// movie of gigabytes that takes seconds, and the program must keep
// answering meanwhile. The movie is a sparse file of 2 GiB (it takes no
// disk space; its reads are zeros): some seconds of a core to digest, more
// than one look at the clipboard takes, yet within the test's minute on a
// machine whose every core is busy, as a file of 8 GiB is not.
TEST_F(LibraryFilesE2ETest, AClickOnABigMovieCopiesItsLinkWhileTheProgramKeepsAnswering) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
  const QString movie = QDir(captureFolder()).filePath(QStringLiteral("Screen Cast 2026-01-02 at 3.04.05 PM.mp4"));
  {
    QFile file(movie);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(qint64(2) << 30));
  }
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eClickKey48")));
  std::optional<QRect> popover;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (popover = test::shownPopover()).has_value(); }, 10000))
      << kelvo.log().toStdString();
  // The movie's cell is drawn: its description asks for the movie's length,
  // which a file of zeros does not have.
  ASSERT_TRUE(kelvo.waitForLog("Can't get asset duration", 15000)) << kelvo.log().toStdString();
  const int border = (popover->width() - 350) / 2;
  const QPoint cell = popover->topLeft() + QPoint(border, border) + QPoint(4 + 78, 120 + 4 + 78);
  ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QString::number(cell.x()), QString::number(cell.y()),
                             QStringLiteral("click"), QStringLiteral("1")}));

  // Until the link is on the clipboard, the main loop answers a second
  // instance every time it is asked.
  QElapsedTimer clock;
  clock.start();
  int answered = 0;
  int asked = 0;
  std::optional<QMap<QString, QByteArray>> clipboard;
  bool copied = false;
  while (!copied && clock.elapsed() < 60000) {
    ++asked;
    if (kelvo.answers(500)) ++answered;
    clipboard = test::readClipboard({QStringLiteral("text/plain")});
    copied = clipboard && clipboard->value(QStringLiteral("text/plain")).endsWith(".mp4");
  }
  EXPECT_TRUE(copied) << (clipboard ? clipboard->value(QStringLiteral("text/plain")).toStdString() : std::string())
                      << "\n" << kelvo.log().toStdString();
  EXPECT_EQ(answered, asked) << "the program stopped answering after the click";
  EXPECT_GT(asked, 1) << "the link was there at the first look: no answer was asked for while it was made";
}

}  // namespace
}  // namespace kelvo
