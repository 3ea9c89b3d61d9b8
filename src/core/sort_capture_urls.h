#pragma once

#include <QList>
#include <QSet>
#include <QUrl>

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

}  // namespace kelvo
