#pragma once

#include "core/screen_capture_store_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>

#include <functional>
#include <optional>

namespace kelvo {

// The file-system steps of the capture library. Every file that reaches its
// destination does so whole: it is written under a hidden temporary name in
// the destination's folder (which the folder watcher ignores) and renamed
// into place, so a reader never sees a partial file, and the rename never
// replaces an existing entry: a taken name gives Code::fileExists and
// nothing is changed.
//
// All calls are synchronous and safe from any thread. Failures come back as
// the error; none is logged here.
class CaptureFiles {
 public:
  // The name after `name` in the capture library's counter sequence:
  // "a.png" -> "a_(1).png", "a_(1).png" -> "a_(2).png", "v_(-2).png" ->
  // "v_(-1).png"; without an extension the counter goes last.
  static QString nextFreeName(const QString& name);
  CaptureFiles() = delete;

  // Creates the folder and its missing parents. A refused mkdir gives
  // noWritePermission with `path` set to the folder that refused it (the
  // parent the new folder was to go in).
  static std::optional<ScreenCaptureStoreError> makePath(const QString& folder);

  // Whether a long copy is to stop; asked between chunks.
  using Stopped = std::function<bool()>;

  // Copies a file, or a folder with everything in it, to `destination`. A
  // copy that `stopped` ends fails with ECANCELED and leaves nothing.
  static std::optional<ScreenCaptureStoreError> copyExclusive(const QString& source, const QString& destination,
                                                              const Stopped& stopped = {});
  // The same for a source given as the file system's bytes.
  static std::optional<ScreenCaptureStoreError> copyExclusive(const QByteArray& nativeSource,
                                                              const QString& destination, const Stopped& stopped = {});
  // Writes `data` as a new file at `destination` (mode 0644).
  static std::optional<ScreenCaptureStoreError> writeExclusive(const QByteArray& data, const QString& destination);
  // Renames `source` to `destination`; across file systems, copies it and
  // then removes the source. When the copy fails the source stays as it was.
  static std::optional<ScreenCaptureStoreError> moveExclusive(const QString& source, const QString& destination);
  static std::optional<ScreenCaptureStoreError> moveExclusive(const QByteArray& nativeSource,
                                                              const QString& destination);

  // The hidden temporaries that copies and writes leave in `folder` when
  // they are cut off (a kill, a power cut): entries named ".kelvo-" and six
  // characters, files or folders, not changed for `olderThan`, are removed
  // (a symbolic link itself, never what it points to). Returns the paths
  // removed; nothing else of the folder is touched.
  static QStringList removeStaleTemporaries(const QString& folder, std::chrono::seconds olderThan);

  // Sets the entry's modification date, and its access date to now: a change
  // of the modification date alone reaches a folder's watchers as a write,
  // which they do not follow, with the access date it is a change of the
  // entry's attributes that they report.
  static std::optional<ScreenCaptureStoreError> stampModificationDate(const QString& path, const QDateTime& date);

  // Moves the entry to the freedesktop Trash (QFile::moveToTrash). When that
  // fails, for instance because the Trash is on another file system, the
  // entry is copied into the home Trash (`homeTrash`, by default
  // $XDG_DATA_HOME/Trash) with its .trashinfo file and then removed; when the
  // copy fails nothing is removed.
  static std::optional<ScreenCaptureStoreError> moveToTrash(const QString& path);
  // The same for a path given as the file system's bytes: a name that is no
  // text is renamed into the home Trash (copied there from another file
  // system).
  static std::optional<ScreenCaptureStoreError> moveToTrash(const QByteArray& nativePath);
  static std::optional<ScreenCaptureStoreError> copyToTrash(const QString& path, const QString& homeTrash);
  static QString homeTrash();

  // Removes the file, link (not its target) or folder with everything in it
  // at a path given as the file system's bytes.
  static std::optional<ScreenCaptureStoreError> remove(const QByteArray& nativePath);

 private:
  static std::optional<ScreenCaptureStoreError> trash(const QByteArray& path, const QString& homeTrash,
                                                      bool renameFirst);
};

}  // namespace kelvo
