/*
 * Checks the file names built from a URL's last path component and a count of seconds, first with
 * fixed seconds against exact names, then with the clock read by the generator itself.
 */
#include "core/unique_names_generator.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(UniqueNamesGenerator, PutsTheSecondsBetweenStemAndExtension) {
  const struct {
    const char* path;
    double seconds;
    // Only the last dot splits off an extension, so "archive.tar.gz" keeps "archive.tar" as its
    // stem. A leading dot does not count, and a name without an extension still ends in a dot.
    const char* expected;
  } cases[] = {
      {"/shared/photo.jpg", 756000000.25, "photo_756000000.25.jpg"},
      {"/shared/notes", 756000000.25, "notes_756000000.25."},
      {"/shared/archive.tar.gz", 756000000.5, "archive.tar_756000000.5.gz"},
      {"/shared/Screen Shot 2025-01-02 at 1.02.03 PM.png", 756000000.0, "Screen Shot 2025-01-02 at 1.02.03 PM_756000000.0.png"},
      // Shortest text that reads back as the same double.
      {"/shared/a.png", 756123456.789012, "a_756123456.789012.png"},
      {"/shared/a.png", 0.1, "a_0.1.png"},
      {"/shared/.profile", 1.0, ".profile_1.0."},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.path);
    EXPECT_EQ(UniqueNamesGenerator::uniqueName(QUrl::fromLocalFile(QString::fromUtf8(testCase.path)), testCase.seconds),
              QString::fromUtf8(testCase.expected));
  }
}

TEST(UniqueNamesGenerator, UsesTheCurrentTimeSinceTheReferenceDate) {
  const UniqueNamesGenerator generator;
  // Read before and after the call, so that the time in the name must fall between the two.
  const double before = UniqueNamesGenerator::timeIntervalSinceReferenceDate();
  const QString name = generator.uniqueName(QUrl::fromLocalFile("/shared/clip.mp4"));
  const double after = UniqueNamesGenerator::timeIntervalSinceReferenceDate();

  const auto match = QRegularExpression(R"(^clip_(\d+\.\d+)\.mp4$)").match(name);
  ASSERT_TRUE(match.hasMatch()) << name.toStdString();
  const double seconds = match.captured(1).toDouble();
  // Needs no tolerance, because the digits in the name read back as the same double.
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  // 2001-01-01 to any date after 2024.
  EXPECT_GT(seconds, 725846400.0);
}

}  // namespace
}  // namespace kelvo
