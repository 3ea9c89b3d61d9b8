// The whole program on the test desktop: a recording stopped with the
// stop-and-trim hot key opens the trimming editor; OK keeps the chosen
// range, and the trimmed "Screen Cast" lands in the capture library without
// the after-recording actions.
#include "clipboard_reader.h"
#include "e2e/signed_in_kelvo.h"
#include "e2e/trim_editor_pixels.h"
#include "recording/movie_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>
#include <utility>

namespace kelvo {
namespace {

using test::click;
using test::xdotool;

class StopAndTrimE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "ffprobe", "ffmpeg", "xmodmap"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " is missing";
    }
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
  }

  QStringList files(const QString& folder) const {
    return QDir(kelvo.path(folder)).entryList({QStringLiteral("*.mp4")}, QDir::Files);
  }

  test::SignedInKelvo kelvo;
};

TEST_F(StopAndTrimE2ETest, TheStopAndTrimKeyOpensTheEditorAndOKFilesTheTrimmedRangeWithoutTheActions) {
  // Every action on: none of them may run for a trimmed recording.
  ASSERT_TRUE(kelvo.start(QStringLiteral("e2eTrimKey36"), [](UserDefaults& defaults) {
    defaults.setData(QStringLiteral("afterScreencastActions"),
                     R"({"copyVideoToClipboard":true,"copyVideoLinkToClipboard":false,"uploadToCloud":true,)"
                     R"("openKelvoEditor":false,"openQuickTime":false})");
  }));
  const QString title = QStringLiteral("Trim Video");
  // X11 (300, 200, 400 x 300) of the main screen; the toolbar under it: the
  // screencast mode button right of the shutter, the shutter under the
  // selection's centre.
  ASSERT_TRUE(kelvo.selectArea()) << kelvo.log().toStdString();
  ASSERT_TRUE(kelvo.selectMode({607, 537}, QStringLiteral("screencast"))) << kelvo.log().toStdString();
  ASSERT_TRUE(click(500, 537));
  // The listing the wait saw is the one used.
  QStringList movies;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(movies = files(QStringLiteral("data/kelvo/videos"))).isEmpty(); }, 5000))
      << kelvo.log().toStdString();
  const QString movieName = movies.first();
  // Four seconds of recording, of which the movie must hold more than three
  // (checked from the file below).
  QTest::qWait(4000);
  // Stop and trim: Control, Shift and period by default.
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+period")}));

  QStringList editors;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (editors = test::windowsNamed(title)).size() == 1; }, 15000))
      << kelvo.log().toStdString();
  // Where the pointer acts is taken once the editor stands in its place.
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::standsCentred(editors.first()); }, 10000))
      << "the editor never stood centred on the screen";
  const QRect editor = test::windowGeometry(editors.first());
  ASSERT_TRUE(editor.isValid());
  // Nothing is in the library while the editor is open.
  EXPECT_TRUE(files(QStringLiteral("Pictures/Kelvo")).isEmpty());
  const double recorded = testing::probeMovie(kelvo.path(QStringLiteral("data/kelvo/videos/")) + movieName).duration;
  ASSERT_GT(recorded, 3.0);

  // The controls under the player: play, the range bar with its two
  // handles, the range's length, Cancel and OK. The start handle is dragged
  // to about a third of the bar and the end handle a sixth back from its
  // end, then OK keeps that range.
  // The bar's yellow spans the whole recording once the player has it;
  // after the drag it spans the kept range, which the copy must match.
  std::optional<std::pair<int, int>> whole;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (whole = test::keptSpan(kelvo.desktopShot(), editor)).has_value(); }, 10000))
      << "the range bar never became ready";
  const int row = editor.bottom() - 8 - 17;
  ASSERT_TRUE(test::dragHandles(kelvo, editor, *whole, row, 1.0 / 3.0, 1.0 / 6.0));
  const auto span = test::draggedSpan(kelvo, editor, *whole, 1.0 / 3.0, 1.0 / 6.0);
  ASSERT_TRUE(span.has_value()) << "the bar never showed both handles moved";
  const double kept = test::keptFraction(*span, *whole);
  ASSERT_NEAR(kept, 0.5, 0.1);
  ASSERT_TRUE(click(editor.right() - 8 - 30, row));

  ASSERT_TRUE(QTest::qWaitFor([this] { return !files(QStringLiteral("Pictures/Kelvo")).isEmpty(); }, 60000))
      << kelvo.log().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return test::windowsNamed(title).isEmpty(); }, 10000)) << "the editor closes";
  const QStringList saved = files(QStringLiteral("Pictures/Kelvo"));
  ASSERT_EQ(saved.size(), 1) << saved.join(u' ').toStdString();
  EXPECT_TRUE(saved.first().startsWith(QStringLiteral("Screen Cast "))) << saved.first().toStdString();
  // The recording and the trimmed copy's working file are both gone.
  EXPECT_TRUE(files(QStringLiteral("data/kelvo/videos")).isEmpty());
  EXPECT_TRUE(QDir(kelvo.path(QStringLiteral("data/kelvo"))).entryList({QStringLiteral("*_trimmed.mp4")}).isEmpty());
  const testing::MovieProbe probe = testing::probeMovie(kelvo.path(QStringLiteral("Pictures/Kelvo/")) + saved.first());
  ASSERT_TRUE(probe.readable);
  EXPECT_EQ(probe.count(QStringLiteral("video")), 1);
  // The range the bar showed, to a frame or two.
  EXPECT_NEAR(probe.duration, recorded * kept, 0.25) << recorded << " s recorded, " << kept << " kept";

  // No after-recording action ran: the file is not on the clipboard.
  if (std::optional<QMap<QString, QByteArray>> clipboard = test::readClipboard({QStringLiteral("text/uri-list")})) {
    const QString savedPath = kelvo.path(QStringLiteral("Pictures/Kelvo/")) + saved.first();
    EXPECT_FALSE(clipboard->value(QStringLiteral("text/uri-list")).contains(QUrl::fromLocalFile(savedPath).toEncoded()));
  }
}

}  // namespace
}  // namespace kelvo
