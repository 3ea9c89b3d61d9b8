#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QUrl>

#include <cstdint>
#include <limits>

namespace kelvo {

// The sort options of the capture list, in this order.
enum class ScreenCaptureSortOption { modificationDate, captureType, fileSize };

// The capture list's sort settings.
struct SortSettingsStruct {
  ScreenCaptureSortOption option = ScreenCaptureSortOption::modificationDate;
  bool ascending = false;

  bool operator==(const SortSettingsStruct&) const = default;
};

// The capture store's URL set as the ordered list the capture list shows;
// every URL of the set once.
//
//   modificationDate  by the file's content modification date (a date that
//                     cannot be read counts as the distant past)
//   fileSize          by the file's size in bytes (0 when it cannot be read;
//                     a folder has no size)
//   captureType       buckets by the lower-cased extension: images ("png",
//                     "jpeg", "jpg"), videos ("mp4"), GIFs ("gif"), others.
//                     Descending gives images, videos, GIFs, others;
//                     ascending the buckets in reverse.
//
// Entries with equal keys, and the entries of one bucket, keep the order in
// which the set yields them. Each file's key is read once per call.
QList<QUrl> sortCaptureURLs(const QSet<QUrl>& urls, ScreenCaptureSortOption option, bool ascending);

inline QList<QUrl> sortCaptureURLs(const QSet<QUrl>& urls, const SortSettingsStruct& settings) {
  return sortCaptureURLs(urls, settings.option, settings.ascending);
}

// What the list orders a file by, read from the file system in one look.
struct CaptureSortKeys {
  // Content modification time in nanoseconds; the distant past when it
  // cannot be read.
  std::int64_t modified = std::numeric_limits<std::int64_t>::min();
  // Size in bytes of a regular file; 0 for anything else or when unreadable.
  std::int64_t size = 0;

  bool operator==(const CaptureSortKeys&) const = default;
};

// The keys of a set of files, each read when the file last changed.
using CaptureSortKeyMap = QHash<QUrl, CaptureSortKeys>;

// One stat() of the file: touches the disk, so never on the main thread.
CaptureSortKeys readCaptureSortKeys(const QUrl& url);

// The same order as sortCaptureURLs(), from keys read beforehand (a URL
// without keys counts as unreadable), and with ties broken by the URL, so
// that a list kept up to date with updateSortedCaptureURLs() is always the
// list a fresh sort gives.
QList<QUrl> sortCaptureURLs(const QSet<QUrl>& urls, const CaptureSortKeyMap& keys, const SortSettingsStruct& settings);

// Brings `sorted`, a list sorted by the function above with the same
// settings, up to date with a change of its set: the `removed` URLs leave it,
// the `added` ones (which may be listed already, with keys that changed) go
// to their places by their keys in `keys`. Linear in the list's length.
void updateSortedCaptureURLs(QList<QUrl>& sorted, const QSet<QUrl>& added, const QSet<QUrl>& removed,
                             const CaptureSortKeyMap& keys, const SortSettingsStruct& settings);

}  // namespace kelvo
