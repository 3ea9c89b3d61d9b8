#include "core/sort_capture_urls.h"

#include "platform/files/native_path.h"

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
  if (::stat(NativePath::fromURL(url).constData(), &info) != 0) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// Size in bytes of a regular file; 0 for anything else or when unreadable.
std::int64_t fileSizeForSort(const QUrl& url) {
  struct stat info {};
  if (::stat(NativePath::fromURL(url).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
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

// A total order over (keys, URL) for the settings: the order of
// sortCaptureURLs() with ties by URL.
class KeyedOrder {
 public:
  explicit KeyedOrder(const SortSettingsStruct& settings) : settings_(settings) {}

  struct Entry {
    CaptureSortKeys keys;
    Bucket bucket;
    QUrl url;
  };

  Entry entry(const QUrl& url, const CaptureSortKeyMap& keys) const {
    return {keys.value(url), settings_.option == ScreenCaptureSortOption::captureType ? bucketOf(url) : others, url};
  }

  bool operator()(const Entry& a, const Entry& b) const {
    switch (settings_.option) {
      case ScreenCaptureSortOption::modificationDate:
        if (a.keys.modified != b.keys.modified) {
          return settings_.ascending ? a.keys.modified < b.keys.modified : a.keys.modified > b.keys.modified;
        }
        break;
      case ScreenCaptureSortOption::fileSize:
        if (a.keys.size != b.keys.size) return settings_.ascending ? a.keys.size < b.keys.size : a.keys.size > b.keys.size;
        break;
      case ScreenCaptureSortOption::captureType:
        if (a.bucket != b.bucket) return settings_.ascending ? a.bucket > b.bucket : a.bucket < b.bucket;
        // Within a kind the newest first, whichever way the kinds go.
        if (a.keys.modified != b.keys.modified) return a.keys.modified > b.keys.modified;
        break;
    }
    return a.url < b.url;
  }

 private:
  SortSettingsStruct settings_;
};

}  // namespace

CaptureSortKeys readCaptureSortKeys(const QUrl& url) {
  CaptureSortKeys keys;
  struct stat info {};
  if (::stat(NativePath::fromURL(url).constData(), &info) != 0) return keys;
  keys.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  if (S_ISREG(info.st_mode)) keys.size = static_cast<std::int64_t>(info.st_size);
  return keys;
}

QList<QUrl> sortCaptureURLs(const QSet<QUrl>& urls, const CaptureSortKeyMap& keys, const SortSettingsStruct& settings) {
  // An empty list that takes them all in.
  QList<QUrl> sorted;
  updateSortedCaptureURLs(sorted, urls, {}, keys, settings);
  return sorted;
}

void updateSortedCaptureURLs(QList<QUrl>& sorted, const QSet<QUrl>& added, const QSet<QUrl>& removed,
                             const CaptureSortKeyMap& keys, const SortSettingsStruct& settings) {
  if (added.isEmpty() && removed.isEmpty()) return;
  const KeyedOrder order(settings);
  std::vector<KeyedOrder::Entry> incoming;
  incoming.reserve(static_cast<size_t>(added.size()));
  for (const QUrl& url : added) incoming.push_back(order.entry(url, keys));
  std::sort(incoming.begin(), incoming.end(), order);
  // One pass: what stays, merged with what comes in. An added URL that was
  // listed already leaves its old place, as its keys may have changed.
  QList<QUrl> merged;
  merged.reserve(sorted.size() + qsizetype(incoming.size()));
  auto next = incoming.begin();
  for (const QUrl& url : std::as_const(sorted)) {
    if (removed.contains(url) || added.contains(url)) continue;
    if (next != incoming.end()) {
      const KeyedOrder::Entry staying = order.entry(url, keys);
      while (next != incoming.end() && order(*next, staying)) merged.append(std::move((next++)->url));
    }
    merged.append(url);
  }
  while (next != incoming.end()) merged.append(std::move((next++)->url));
  sorted = std::move(merged);
}

QList<QUrl> sortCaptureURLs(const QSet<QUrl>& urls, ScreenCaptureSortOption option, bool ascending) {
  switch (option) {
    case ScreenCaptureSortOption::modificationDate: return sortedByKey(urls, ascending, modificationDateForSort);
    case ScreenCaptureSortOption::fileSize: return sortedByKey(urls, ascending, fileSizeForSort);
    case ScreenCaptureSortOption::captureType: return sortedByType(urls, ascending);
  }
  return {};
}

}  // namespace kelvo
