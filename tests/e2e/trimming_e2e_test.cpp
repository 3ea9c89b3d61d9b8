// The whole program on the test desktop, signed in: the Trim entry of a
// movie's item menu in the popover opens the trimming editor, and its OK
// files a trimmed copy under a new "Screen Cast" name beside the movie,
// which stays.
#include "signed_in_kelvo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <optional>

namespace kelvo {
namespace {

using test::xdotool;

// The program's output; none when it failed.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(60000);
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  return process.readAllStandardOutput();
}

double movieDuration(const QString& path) {
  const QByteArray json = run(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                          QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
                                                          QStringLiteral("-of"), QStringLiteral("json"), path})
                             .value_or(QByteArray());
  return QJsonDocument::fromJson(json).object().value(QStringLiteral("format")).toObject()
      .value(QStringLiteral("duration")).toString().toDouble();
}

// The id of a shown window with that title.
QString windowNamed(const QString& title) { return test::windowsNamed(title).value(0); }

QStringList screenCasts(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("Screen Cast *.mp4")}, QDir::Files, QDir::Name);
}

TEST(TrimmingE2ETest, TheTrimEntryOfAMovieOpensTheEditorAndOKFilesATrimmedCopy) {
  for (const char* tool : {"xdotool", "ffmpeg", "ffprobe"}) {
    if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) GTEST_SKIP() << tool << " is missing";
  }
  test::SignedInKelvo kelvo;
  const QString captureFolder = kelvo.path(QStringLiteral("Pictures/Kelvo"));
  ASSERT_TRUE(QDir().mkpath(captureFolder));
  const QString movie = QDir(captureFolder).filePath(QStringLiteral("Screen Cast 2026-01-02 at 3.04.05 PM.mp4"));
  ASSERT_TRUE(run(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=640x360:rate=25"),
                    QStringLiteral("-t"), QStringLiteral("3"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                    QStringLiteral("-c:v"), QStringLiteral("libx264"), movie})
                  .has_value());
  ASSERT_TRUE(QFileInfo::exists(movie));

  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eTrimKey42")));
  std::optional<QRect> popover;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (popover = test::shownPopover()).has_value(); }, 10000)) << kelvo.log().toStdString();
  QTest::qWait(2500);  // the list follows the library at most every 2 s
  const int border = (popover->width() - 350) / 2;
  const QPoint cell = popover->topLeft() + QPoint(border, border) + QPoint(4 + 78, 120 + 4 + 78);

  // The cell's item menu: its last entries are Trim and Convert to GIF.
  const size_t windowsBefore = test::shownWindows().size();
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(cell.x()), QString::number(cell.y()),
                       QStringLiteral("click"), QStringLiteral("3")}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::shownWindows().size() > windowsBefore; }, 3000))
      << "no item menu opened over the cell\n" << kelvo.log().toStdString();
  QTest::qWait(300);
  // The first Up marks the last entry, the second the one above it.
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")}));
  QString editor;
  const bool opened = QTest::qWaitFor([&] { return !(editor = windowNamed(QStringLiteral("Trim Video"))).isEmpty(); },
                                      15000);
  ASSERT_TRUE(opened) << kelvo.log().toStdString();
  // The whole movie once the player has it; OK is the default button.
  QTest::qWait(3000);
  // OK stands at the bottom right of the window.
  const QRect frame = test::windowGeometry(editor);
  ASSERT_TRUE(frame.isValid());
  const QPoint ok = frame.bottomRight() - QPoint(45, 20);
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(ok.x()), QString::number(ok.y()),
                       QStringLiteral("click"), QStringLiteral("1")}));

  QStringList casts;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (casts = screenCasts(captureFolder)).size() == 2; }, 60000))
      << casts.join(u',').toStdString() << "\n" << kelvo.log().toStdString();
  EXPECT_TRUE(QFileInfo::exists(movie));
  casts.removeAll(QFileInfo(movie).fileName());
  ASSERT_EQ(casts.size(), 1);
  const QString trimmed = QDir(captureFolder).filePath(casts.first());
  EXPECT_NEAR(movieDuration(trimmed), 3.0, 0.1);
  EXPECT_NEAR(movieDuration(movie), 3.0, 0.1);
  // Filed, the editor is gone.
  EXPECT_TRUE(QTest::qWaitFor([&] { return windowNamed(QStringLiteral("Trim Video")).isEmpty(); }, 5000));
}

}  // namespace
}  // namespace kelvo
