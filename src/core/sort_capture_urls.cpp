#include "core/sort_capture_urls.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace kelvo {
namespace {

// Content modification time in nanoseconds; the distant past when unreadable.
std::int64_t modificationDateForSort(const QUrl& url) {
  struct stat info {};
  if (::stat(QFile::encodeName(url.toLocalFile()).constData(), &info) != 0) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// Size in bytes of a regular file; 0 for anything else or when unreadable.
std::int64_t fileSizeForSort(const QUrl& url) {
  struct stat info {};
  if (::stat(QFile::encodeName(url.toLocalFile()).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::int64_t>(info.st_size);
}

enum Bucket { images, videos, gifs, others, bucketCount };

Bucket bucketOf(const QUrl& url) {
  const QString name = url.fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
  if (extension == u"png" || extension == u"jpeg" || extension == u"jpg") return images;
  if (extension == u"mp4") return videos;
  if (extension == u"gif") return gifs;
  return others;
}

// In the order `urls` yields them where keys tie.
template <class URLs, class Key>
QList<QUrl> sortedByKey(const URLs& urls, bool ascending, Key key) {
  std::vector<std::pair<std::int64_t, QUrl>> keyed;
  keyed.reserve(static_cast<size_t>(urls.size()));
  for (const QUrl& url : urls) keyed.emplace_back(key(url), url);
  std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
    return ascending ? a.first < b.first : a.first > b.first;
  });
  QList<QUrl> result;
  result.reserve(static_cast<qsizetype>(keyed.size()));
  for (auto& entry : keyed) result.append(std::move(entry.second));
  return result;
}

// The kinds in their order, each newest first whichever way the kinds go
// (ties in the set's order).
QList<QUrl> sortedByType(const QSet<QUrl>& urls, bool ascending) {
  std::array<QList<QUrl>, bucketCount> buckets;
  for (const QUrl& url : urls) buckets[bucketOf(url)].append(url);
  QList<QUrl> result;
  result.reserve(urls.size());
  if (ascending) {
    for (auto it = buckets.rbegin(); it != buckets.rend(); ++it) result.append(sortedByKey(*it, false, modificationDateForSort));
  } else {
    for (const auto& bucket : buckets) result.append(sortedByKey(bucket, false, modificationDateForSort));
  }
  return result;
}

}  // namespace

QList<QUrl> sortCaptureURLs(const QSet<QUrl>& urls, ScreenCaptureSortOption option, bool ascending) {
  switch (option) {
    case ScreenCaptureSortOption::modificationDate: return sortedByKey(urls, ascending, modificationDateForSort);
    case ScreenCaptureSortOption::fileSize: return sortedByKey(urls, ascending, fileSizeForSort);
    case ScreenCaptureSortOption::captureType: return sortedByType(urls, ascending);
  }
  return {};
}

}  // namespace kelvo
