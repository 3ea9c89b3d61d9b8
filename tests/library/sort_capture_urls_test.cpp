/*
 * Checks the order of capture lists by date, type and size, in both directions. Three routes must
 * agree: sorting a set by reading the files, sorting it by keys read beforehand, and updating an
 * already sorted list with the URLs added and removed. They differ in how ties fall: the
 * file-reading sort leaves them in the set's iteration order, the keyed one orders them by URL.
 * The first tests therefore build their expected lists with inSetOrder(), and the comparison
 * between the two sorts takes tied entries out first.
 */
#include "core/capture_files.h"
#include "library/sort_capture_urls.h"

#include "library/library_fixture.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kelvo {
namespace {

using test::writeFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Option = ScreenCaptureSortOption;

class SortCaptureURLsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Writes a file of exactly `size` bytes and dates it. The date is stamped last, since writing
  // the content would set it to the present again.
  QUrl file(const QString& name, const QDateTime& date, qint64 size = 1) {
    const QString path = dir_.filePath(name);
    writeFile(path, QByteArray(static_cast<qsizetype>(size), 'x'));
    EXPECT_EQ(CaptureFiles::stampModificationDate(path, date), std::nullopt);
    return QUrl::fromLocalFile(path);
  }
  QUrl missing(const QString& name) const { return QUrl::fromLocalFile(dir_.filePath(name)); }

  // Noon on a day of one fixed month, so a higher number is simply a newer file.
  static QDateTime day(int d) { return QDateTime(QDate(2024, 3, d), QTime(12, 0)); }

  // The URLs of `urls` in the order the set yields them, filtered.
  static QList<QUrl> inSetOrder(const QSet<QUrl>& urls, const QSet<QUrl>& only) {
    // A QSet has no order a test could write down, but iterating the same unchanged set repeats
    // the same one. `urls` must therefore be the very set given to the sort: a set built
    // separately from equal URLs may iterate differently.
    QList<QUrl> result;
    for (const QUrl& url : urls) {
      if (only.contains(url)) result.append(url);
    }
    return result;
  }

  QTemporaryDir dir_;
};

TEST_F(SortCaptureURLsTest, EmptySetGivesAnEmptyListForEveryOption) {
  for (Option option : {Option::modificationDate, Option::captureType, Option::fileSize}) {
    for (bool ascending : {false, true}) EXPECT_TRUE(sortCaptureURLs({}, option, ascending).isEmpty());
  }
}

TEST_F(SortCaptureURLsTest, ByDateWithTiesInSetOrderAndUnreadableDatesOldest) {
  const QUrl early = file(QStringLiteral("early.png"), day(1));
  const QUrl late = file(QStringLiteral("late.png"), day(9));
  QSet<QUrl> ties;
  // Six files with one date, so that a sort which shuffles ties is unlikely to pass by luck.
  for (int i = 0; i < 6; ++i) ties.insert(file(QStringLiteral("tie%1.png").arg(i), day(5)));
  const QUrl gone = missing(QStringLiteral("gone.png"));
  QSet<QUrl> urls = ties;
  urls << early << late << gone;

  // The missing file has no date to read and counts as older than any real one, hence first when
  // ascending.
  QList<QUrl> expected{gone, early};
  expected += inSetOrder(urls, ties);
  expected << late;
  EXPECT_EQ(sortCaptureURLs(urls, Option::modificationDate, true), expected);

  // Not the ascending list reversed: late and early change places, but the ties keep the set's
  // order in both directions.
  QList<QUrl> descending{late};
  descending += inSetOrder(urls, ties);
  descending << early << gone;
  EXPECT_EQ(sortCaptureURLs(urls, SortSettingsStruct{Option::modificationDate, false}), descending);
}

TEST_F(SortCaptureURLsTest, BySizeWithTiesInSetOrderAndFoldersAndMissingFilesAsZero) {
  const QUrl small = file(QStringLiteral("small.gif"), day(1), 10);
  const QUrl big = file(QStringLiteral("big.gif"), day(1), 1000);
  const QUrl sameA = file(QStringLiteral("a.gif"), day(1), 100);
  const QUrl sameB = file(QStringLiteral("b.gif"), day(1), 100);
  const QUrl gone = missing(QStringLiteral("gone.gif"));
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder")));
  const QUrl folder = QUrl::fromLocalFile(dir_.filePath(QStringLiteral("folder")));
  const QSet<QUrl> urls{small, big, sameA, sameB, gone, folder};

  // The folder counts as zero bytes, like the missing file, whatever size the file system reports
  // for it. The two are thus a tie and come in set order.
  QList<QUrl> ascending = inSetOrder(urls, {gone, folder});
  ascending << small;
  ascending += inSetOrder(urls, {sameA, sameB});
  ascending << big;
  EXPECT_EQ(sortCaptureURLs(urls, Option::fileSize, true), ascending);

  QList<QUrl> descending{big};
  descending += inSetOrder(urls, {sameA, sameB});
  descending << small;
  descending += inSetOrder(urls, {gone, folder});
  EXPECT_EQ(sortCaptureURLs(urls, Option::fileSize, false), descending);
}

TEST_F(SortCaptureURLsTest, ByTypeInBucketsEachNewestFirst) {
  // Within a kind the newest first, whichever way the kinds go; ties and
  // unreadable dates as by date.
  const QList<QUrl> images{file(QStringLiteral("d.PNG"), day(9)), file(QStringLiteral("b.JPG"), day(7)),
                           file(QStringLiteral("a.png"), day(4)), file(QStringLiteral("c.jpeg"), day(2)),
                           missing(QStringLiteral("gone.png"))};
  // The kind follows from the extension in either case, so f.MP4 and e.mp4 share a bucket, and it
  // needs no readable file: gone.png is still an image, though the last of them.
  const QList<QUrl> videos{file(QStringLiteral("f.MP4"), day(8)), file(QStringLiteral("e.mp4"), day(1))};
  const QList<QUrl> gifs{file(QStringLiteral("g.gif"), day(3))};
  QSet<QUrl> tiedOthers{file(QStringLiteral("h.mov"), day(6)), file(QStringLiteral("noextension"), day(6))};
  // Just the last extension counts: i.png.zip belongs with the other files, not with the images.
  const QUrl oldOther = file(QStringLiteral("i.png.zip"), day(1));
  QSet<QUrl> urls = tiedOthers;
  for (const auto* kind : {&images, &videos, &gifs}) urls.unite(QSet<QUrl>(kind->begin(), kind->end()));
  urls.insert(oldOther);
  QList<QUrl> others = inSetOrder(urls, tiedOthers);
  others << oldOther;

  // The direction turns the buckets round and not their contents. Descending starts with d.PNG of
  // day 9 and then b.JPG of day 7; ascending puts the images last, yet d.PNG still leads them.
  EXPECT_EQ(sortCaptureURLs(urls, Option::captureType, false), images + videos + gifs + others);
  EXPECT_EQ(sortCaptureURLs(urls, Option::captureType, true), others + gifs + videos + images);
}

// Every order the list offers.
QList<SortSettingsStruct> allSortSettings() {
  QList<SortSettingsStruct> all;
  for (Option option : {Option::modificationDate, Option::captureType, Option::fileSize}) {
    for (bool ascending : {false, true}) all.append({option, ascending});
  }
  return all;
}

TEST_F(SortCaptureURLsTest, KeysReadOnceSortAsTheFilesDoWithTiesByURL) {
  const QUrl early = file(QStringLiteral("early.png"), day(1), 30);
  const QUrl late = file(QStringLiteral("late.mp4"), day(9), 10);
  const QUrl tieB = file(QStringLiteral("b.gif"), day(5), 20);
  const QUrl tieA = file(QStringLiteral("a.gif"), day(5), 20);
  const QUrl gone = missing(QStringLiteral("gone.png"));
  QDir(dir_.path()).mkdir(QStringLiteral("folder"));
  const QUrl folder = QUrl::fromLocalFile(dir_.filePath(QStringLiteral("folder")));
  const QSet<QUrl> urls{early, late, tieA, tieB, gone, folder};
  // From here the keyed sort works on this map, which must hold an entry for each URL in the set.
  CaptureSortKeyMap keys;
  for (const QUrl& url : urls) keys.insert(url, readCaptureSortKeys(url));
  // A file that can't be read gives default keys rather than an error.
  EXPECT_EQ(keys.value(gone), CaptureSortKeys{});
  EXPECT_EQ(keys.value(folder).size, 0);
  EXPECT_EQ(keys.value(early).size, 30);

  // The folder was made just now and so is newer than the files stamped in March 2024. Ties go by
  // URL in both directions: a.gif precedes b.gif, and among the zero sizes folder precedes
  // gone.png, whether ascending or descending.
  const QList<std::pair<SortSettingsStruct, QList<QUrl>>> cases{
      {{Option::modificationDate, false}, {folder, late, tieA, tieB, early, gone}},
      {{Option::modificationDate, true}, {gone, early, tieA, tieB, late, folder}},
      {{Option::fileSize, false}, {early, tieA, tieB, late, folder, gone}},
      {{Option::fileSize, true}, {folder, gone, late, tieA, tieB, early}},
      {{Option::captureType, false}, {early, gone, late, tieA, tieB, folder}},
      {{Option::captureType, true}, {folder, tieA, tieB, late, early, gone}},
  };
  for (const auto& [settings, expected] : cases) {
    // Gives each pair of option and direction its own number in a failure message: 2n for
    // descending and 2n + 1 for ascending, where n is the option's value.
    SCOPED_TRACE(int(settings.option) * 2 + settings.ascending);
    EXPECT_EQ(sortCaptureURLs(urls, keys, settings), expected);
  }
  // Ties aside, the keyed order is the order of the files themselves.
  for (const SortSettingsStruct& settings : allSortSettings()) {
    QList<QUrl> fromFiles = sortCaptureURLs(urls, settings);
    QList<QUrl> keyed = sortCaptureURLs(urls, keys, settings);
    // With one of the two tied files gone, the other still marks their place in the list, and set
    // order no longer matters.
    fromFiles.removeAll(tieB);
    keyed.removeAll(tieB);
    // By size the missing file also ties with the folder, both at zero, so one of them has to go
    // too.
    if (settings.option == Option::fileSize) {
      fromFiles.removeAll(gone);
      keyed.removeAll(gone);
    }
    EXPECT_EQ(keyed, fromFiles);
  }
}

TEST_F(SortCaptureURLsTest, AListUpdatedInPlaceIsTheListAFreshSortGives) {
  // A burst: files come, go, come back, change dates and sizes, many with
  // equal keys, in batches of every size; after each batch the list kept up
  // to date must be the fresh sort of the set.
  const QStringList names{QStringLiteral("a.png"), QStringLiteral("b.mp4"), QStringLiteral("c.gif"),
                          QStringLiteral("d.txt"), QStringLiteral("e.jpg"), QStringLiteral("f")};
  // A fixed seed repeats the same changes on each run, so a reported batch can be reproduced.
  QRandomGenerator random(46);
  for (const SortSettingsStruct& settings : allSortSettings()) {
    SCOPED_TRACE(int(settings.option) * 2 + settings.ascending);
    QSet<QUrl> urls;
    CaptureSortKeyMap keys;
    QList<QUrl> list;
    for (int batch = 0; batch < 60; ++batch) {
      QSet<QUrl> added;
      QSet<QUrl> removed;
      // Batches 0, 7, 14 and so on make up to 119 changes, the others up to 7; a batch may also be
      // empty.
      const int changes = int(random.bounded(batch % 7 == 0 ? 120 : 8));
      for (int change = 0; change < changes; ++change) {
        // 150 numbers and 6 names give 900 possible URLs, few enough for repeats. No such files
        // need to exist, as the sort sees nothing but the keys.
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/captures/%1 %2")
                                                 .arg(random.bounded(150))
                                                 .arg(names.at(int(random.bounded(qsizetype(names.size()))))));
        // A present URL is removed one time in three; otherwise it gets new keys, which may move
        // it in the list.
        if (urls.contains(url) && random.bounded(3) == 0) {
          urls.remove(url);
          keys.remove(url);
          // The two sets stay disjoint and the last change wins. A URL that came and went within a
          // batch ends in `removed` though the list never held it; one that went and came back
          // ends in `added` while the list still has it at its old place. The update must cope
          // with both.
          added.remove(url);
          removed.insert(url);
        } else {
          // Few distinct keys, so that ties are common.
          const CaptureSortKeys fileKeys{random.bounded(4) == 0 ? std::numeric_limits<std::int64_t>::min()
                                                                 : std::int64_t(random.bounded(12)),
                                         std::int64_t(random.bounded(5))};
          urls.insert(url);
          keys.insert(url, fileKeys);
          removed.remove(url);
          added.insert(url);
        }
      }
      // The keys are already the new ones, while the list is still ordered by those of the
      // previous batch.
      updateSortedCaptureURLs(list, added, removed, keys, settings);
      // Stops at the first difference, because the list carries over and later batches would only
      // repeat the error.
      ASSERT_EQ(list, sortCaptureURLs(urls, keys, settings)) << "after batch " << batch;
    }
  }
}

}  // namespace
}  // namespace kelvo
