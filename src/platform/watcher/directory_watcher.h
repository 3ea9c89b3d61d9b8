#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <thread>

namespace kelvo {

class DispatchQueue;

// Receives the changes of a watched folder.
class DirectoryWatcherDelegate {
 public:
  virtual ~DirectoryWatcherDelegate() = default;

  // `added`: entries that appeared in the folder, whose writer closed them
  // after writing, or whose size or modification time changed otherwise (a
  // touch); an entry already reported is then reported again, so a reader of
  // the added set sees the finished file and its new date. A change of
  // permissions, owner or access time alone is no change of the file and is
  // not reported. `removed`: entries that left the folder. Never both empty;
  // an entry is in one set only.
  virtual void directoryWatcherDidChange(const QSet<QUrl>& added, const QSet<QUrl>& removed) = 0;
};

// Watches the direct, visible entries of one folder with inotify (files and
// subfolders; names starting with "." are not reported, nor is anything
// inside a subfolder).
//
// Changes are collected on the watcher's own thread and reported in batches
// on the queue given at construction: an entry created and gone again within
// one batch is not reported at all, a rename inside the folder is the old
// name removed and the new one added. When the kernel drops events, the
// folder is listed again and the difference is reported.
//
// The folder may be removed while it is watched: its entries are reported
// removed, the watcher waits for the folder to be created again (watching its
// nearest existing parent), then reports the entries it finds in it as added
// and goes on. A folder renamed away counts as removed.
class DirectoryWatcher {
 public:
  // `folderPath` is the folder to watch; reported URLs are file URLs of
  // QDir(folderPath).filePath(name) with the path cleaned. `queue` must
  // outlive the watcher.
  DirectoryWatcher(const QString& folderPath, DispatchQueue& queue);
  // Stops the watcher.
  ~DirectoryWatcher();

  DirectoryWatcher(const DirectoryWatcher&) = delete;
  DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

  // Held weakly; set it before start().
  void setDelegate(std::weak_ptr<DirectoryWatcherDelegate> delegate);

  // Starts watching. False (and nothing is watched) when the folder is not an
  // existing directory or inotify refuses; true when already running.
  bool start();

  // Stops watching and joins the watcher's thread. No report reaches the
  // delegate after stop() returns, not even one already queued (when stop()
  // runs on the delivery queue itself, blocks queued behind it are dropped
  // too). Safe to call more than once.
  void stop();

  bool isRunning() const;
  const QString& folderPath() const { return folderPath_; }

  // How long the watcher waits for quiet before it reports a batch, and the
  // longest it holds back changes while events keep coming.
  static constexpr int kQuietMilliseconds = 50;
  static constexpr int kMaxDelayMilliseconds = 300;

 private:
  struct Shared;
  class Worker;

  const QString folderPath_;
  DispatchQueue& queue_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Worker> worker_;
  std::thread thread_;
};

}  // namespace kelvo
