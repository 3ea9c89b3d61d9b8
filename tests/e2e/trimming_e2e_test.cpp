// The whole program on the test desktop, signed in: the Trim entry of a
// movie's item menu in the popover opens the trimming editor, and its OK
// files a trimmed copy of the dragged range under a new "Screen Cast" name
// beside the movie, which stays; a range that holds no picture fails and
// leaves the movie as it was.
#include "signed_in_kelvo.h"
#include "trim_editor_pixels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <optional>
#include <utility>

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

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TrimmingE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "ffmpeg", "ffprobe", "import"}) {
      if (QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty()) GTEST_SKIP() << tool << " is missing";
    }
    ASSERT_TRUE(QDir().mkpath(captureFolder()));
  }
  void TearDown() override { kelvo.stop(); }

  QString captureFolder() const { return kelvo.path(QStringLiteral("Pictures/Kelvo")); }

  // 640x360 at 25 fps for `pictureSeconds`, with a tone of `soundSeconds`
  // when that is positive.
  bool writeMovie(const QString& path, double pictureSeconds, double soundSeconds = 0) {
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                          QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=640x360:rate=25:duration=%1").arg(pictureSeconds)};
    if (soundSeconds > 0) {
      arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                << QStringLiteral("sine=frequency=440:duration=%1").arg(soundSeconds) << QStringLiteral("-c:a")
                << QStringLiteral("aac");
    }
    arguments << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-c:v") << QStringLiteral("libx264")
              << path;
    return run(QStringLiteral("ffmpeg"), arguments).has_value() && QFileInfo::exists(path);
  }

  // Starts the program with the movie listed and opens the trimming editor
  // from the Trim entry of its item menu; the editor's frame once its range
  // bar is ready, with the bar's yellow span over the whole movie.
  std::optional<QRect> openEditor(const QString& key) {
    if (!kelvo.start(key)) return std::nullopt;
    std::optional<QRect> popover;
    if (!QTest::qWaitFor([&] { return (popover = test::shownPopover()).has_value(); }, 10000)) return std::nullopt;
    // The list follows the library at most every 2 s.
    if (!kelvo.waitForLog("The popover lists 1 capture(s)", 10000)) {
      ADD_FAILURE() << "the popover never listed the movie";
      return std::nullopt;
    }
    const int border = (popover->width() - 350) / 2;
    const QPoint cell = popover->topLeft() + QPoint(border, border) + QPoint(4 + 78, 120 + 4 + 78);

    // The cell's item menu: its last entries are Trim and Convert to GIF.
    const size_t windowsBefore = test::shownWindows().size();
    if (!xdotool({QStringLiteral("mousemove"), QString::number(cell.x()), QString::number(cell.y()),
                  QStringLiteral("click"), QStringLiteral("3")})) {
      return std::nullopt;
    }
    // The menu takes the keys once it is up with the keyboard.
    if (!QTest::qWaitFor([&] { return test::shownWindows().size() > windowsBefore && test::keyboardHeldByAnother(); },
                         3000)) {
      ADD_FAILURE() << "no item menu opened over the cell";
      return std::nullopt;
    }
    // The first Up marks the last entry, the second the one above it.
    if (!xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")})) {
      return std::nullopt;
    }
    QString editor;
    if (!QTest::qWaitFor([&] { return !(editor = windowNamed(QStringLiteral("Trim Video"))).isEmpty(); }, 15000)) {
      return std::nullopt;
    }
    // Where the pointer acts is taken once the editor stands in its place.
    if (!QTest::qWaitFor([&] { return test::standsCentred(editor); }, 10000)) {
      ADD_FAILURE() << "the editor never stood centred on the screen";
      return std::nullopt;
    }
    const QRect frame = test::windowGeometry(editor);
    if (!frame.isValid()) return std::nullopt;
    // The whole movie once the player has it.
    if (!QTest::qWaitFor([&] { return (wholeSpan = test::keptSpan(kelvo.desktopShot(), frame)).has_value(); }, 10000)) {
      ADD_FAILURE() << "the range bar never became ready";
      return std::nullopt;
    }
    return frame;
  }

  // Drags the handles `startFraction` of the bar's track to the right and
  // `endFraction` to the left and returns the fraction of the movie that is
  // then kept, as the bar shows.
  std::optional<double> dragHandles(const QRect& editor, double startFraction, double endFraction) {
    if (!test::dragHandles(kelvo, editor, *wholeSpan, editor.bottom() - 8 - 17, startFraction, endFraction)) return std::nullopt;
    const auto span = test::draggedSpan(kelvo, editor, *wholeSpan, startFraction, endFraction);
    if (!span) return std::nullopt;
    return test::keptFraction(*span, *wholeSpan);
  }

  bool clickOK(const QRect& editor) {
    // OK stands at the bottom right of the window.
    const QPoint ok = editor.bottomRight() - QPoint(45, 20);
    return xdotool({QStringLiteral("mousemove"), QString::number(ok.x()), QString::number(ok.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
  }

  test::SignedInKelvo kelvo;
  std::optional<std::pair<int, int>> wholeSpan;
};

TEST_F(TrimmingE2ETest, TheTrimEntryOfAMovieOpensTheEditorAndOKFilesTheDraggedRange) {
  const QString movie = QDir(captureFolder()).filePath(QStringLiteral("Screen Cast 2026-01-02 at 3.04.05 PM.mp4"));
  ASSERT_TRUE(writeMovie(movie, 4));
  const std::optional<QRect> editor = openEditor(QStringLiteral("e2eTrimKey42"));
  ASSERT_TRUE(editor.has_value()) << kelvo.log().toStdString();
  // [1, 3] of the 4 s movie, or near it: the copy ends before the movie.
  const std::optional<double> kept = dragHandles(*editor, 0.25, 0.25);
  ASSERT_TRUE(kept.has_value()) << kelvo.log().toStdString();
  ASSERT_NEAR(*kept, 0.5, 0.1);
  ASSERT_TRUE(clickOK(*editor));

  QStringList casts;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (casts = screenCasts(captureFolder())).size() == 2; }, 60000))
      << casts.join(u',').toStdString() << "\n" << kelvo.log().toStdString();
  EXPECT_TRUE(QFileInfo::exists(movie));
  casts.removeAll(QFileInfo(movie).fileName());
  ASSERT_EQ(casts.size(), 1);
  const QString trimmed = QDir(captureFolder()).filePath(casts.first());
  // The copy is as long as the range the bar showed, to a frame or two.
  EXPECT_NEAR(movieDuration(trimmed), 4.0 * *kept, 0.15);
  EXPECT_NEAR(movieDuration(movie), 4.0, 0.1);
  // Filed, the editor is gone.
  EXPECT_TRUE(QTest::qWaitFor([&] { return windowNamed(QStringLiteral("Trim Video")).isEmpty(); }, 5000));
}

// The sound runs a second past the last picture: a range in that second
// holds no frame. ffmpeg still ends well, with a file without a picture;
// that is no trimmed movie, and the original must stay as it was.
TEST_F(TrimmingE2ETest, ARangePastTheLastPictureFailsAndKeepsTheMovieByteForByte) {
  const QString movie = QDir(captureFolder()).filePath(QStringLiteral("Screen Cast 2026-01-03 at 4.05.06 PM.mp4"));
  ASSERT_TRUE(writeMovie(movie, 3, 4));
  const QByteArray original = fileBytes(movie);
  ASSERT_FALSE(original.isEmpty());
  const std::optional<QRect> editor = openEditor(QStringLiteral("e2eTrimKey46"));
  ASSERT_TRUE(editor.has_value()) << kelvo.log().toStdString();
  // [3.2, 4.0] of a movie whose picture ends at 3.0.
  const std::optional<double> kept = dragHandles(*editor, 0.8, 0.0);
  ASSERT_TRUE(kept.has_value()) << kelvo.log().toStdString();
  ASSERT_LT(*kept, 0.22);
  ASSERT_TRUE(clickOK(*editor));

  ASSERT_TRUE(kelvo.waitForLog("can't be used", 60000)) << kelvo.log().toStdString();
  // The failure is handled on the main loop, which then answers again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return kelvo.answers(1000); }, 15000)) << kelvo.log().toStdString();
  EXPECT_EQ(screenCasts(captureFolder()), QStringList{QFileInfo(movie).fileName()});
  EXPECT_EQ(fileBytes(movie), original);
  EXPECT_TRUE(QDir(kelvo.path(QStringLiteral("data/kelvo"))).entryList({QStringLiteral("*_trimmed.mp4")}).isEmpty());
  EXPECT_EQ(kelvo.program().state(), QProcess::Running);
}

}  // namespace
}  // namespace kelvo
