/*
 * Checks how large the editor opens for a given movie and screen, and how a movie's own size is
 * read from its file. Sizes come in as pixels and go out as points, so the screen's scale takes
 * part in each result.
 */
#include "recording/trimming/video_editor_helper.h"

#include "recording/gif_test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kelvo::testing {
namespace {

TEST(VideoEditorHelper, TheEditorFitsTheMovieIntoTheScreenKeepingItsShape) {
  Screen screen;
  screen.frame = QRectF(0, 0, 1440, 900);
  screen.backingScaleFactor = 2;
  struct Case {
    QSizeF pixels;
    QSizeF points;
  };
  // At scale 2 the first movie is 1920 by 1080 points; the width is cut to 0.7 of 1440, which is
  // 1008, and the height follows as 567. The second is 600 by 1200, cut to 0.8 of 900, which is
  // 720, so the width becomes 360.
  for (const Case& item : {Case{{3840, 2160}, {1008, 567}},  // wider than 0.7 of the screen
                           Case{{1200, 2400}, {360, 720}},   // taller than 0.8
                           Case{{800, 600}, {400, 300}}}) {  // small enough: its point size
    const QSizeF size = VideoEditorHelper::fittedSize(item.pixels, screen);
    EXPECT_NEAR(size.width(), item.points.width(), 0.01);
    EXPECT_NEAR(size.height(), item.points.height(), 0.01);
  }
}

TEST(VideoEditorHelper, MoviesWithoutPicturesHaveNoSize) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString movie = dir.filePath(QStringLiteral("movie.mp4"));
  const QString sound = dir.filePath(QStringLiteral("sound.mp4"));
  ASSERT_TRUE(makeMovie(movie, QSize(320, 240)));
  ASSERT_TRUE(makeMovie(sound, QSize()));
  const auto size = VideoEditorHelper::naturalSize(movie);
  ASSERT_TRUE(std::holds_alternative<QSizeF>(size));
  EXPECT_EQ(std::get<QSizeF>(size), QSizeF(320, 240));
  // A file with sound only and a missing file give the same error, so a caller cannot tell them
  // apart by it.
  for (const QString& path : {sound, dir.filePath(QStringLiteral("gone.mp4"))}) {
    const auto none = VideoEditorHelper::naturalSize(path);
    ASSERT_TRUE(std::holds_alternative<VideoEditorHelper::Error>(none));
    EXPECT_EQ(std::get<VideoEditorHelper::Error>(none), VideoEditorHelper::Error::cantGetVideoAsset);
  }
}

}  // namespace
}  // namespace kelvo::testing
