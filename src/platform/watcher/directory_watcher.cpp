#include "platform/watcher/directory_watcher.h"

#include "platform/dispatch/dispatch_queue.h"
#include "platform/files/native_path.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace kelvo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kFolderMask =
    IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
    IN_ONLYDIR;
constexpr uint32_t kAncestorMask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// While the folder is missing, how often the watcher looks for it besides
// the events of its parent.
constexpr int kRetryMilliseconds = 1000;

// Entry names are kept as the file system's bytes: a name that is not valid
// UTF-8 would not survive a QString.
bool isHidden(const QByteArray& name) { return name.startsWith('.'); }

bool isDirectory(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool entryExists(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString parentOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  if (slash <= 0) return QStringLiteral("/");
  return path.left(slash);
}

// What an entry's content is known by: its size and modification time.
// Permissions, owner and access time are no part of it.
struct Stamp {
  qint64 size = -1;
  qint64 modificationNanoseconds = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const struct stat& info) {
  return {static_cast<qint64>(info.st_size),
          static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

Stamp stampOf(const QByteArray& path) {
  struct stat info {};
  if (::stat(path.constData(), &info) != 0) return {};
  return stampOf(info);
}

// The visible direct entries of a folder with their stamps; none when it
// cannot be read.
QHash<QByteArray, Stamp> listEntries(const QString& folder, bool* ok) {
  QHash<QByteArray, Stamp> entries;
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  *ok = dir != nullptr;
  if (!dir) return entries;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (isHidden(name)) continue;
    struct stat info {};
    entries.insert(name, ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 ? stampOf(info) : Stamp{});
  }
  ::closedir(dir);
  return entries;
}

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

// What the watcher thread and the deliveries on the queue share.
struct DirectoryWatcher::Shared {
  std::recursive_mutex mutex;
  bool stopped = false;
  // Counts the starts; a report of an earlier run is dropped.
  uint64_t run = 0;
  std::weak_ptr<DirectoryWatcherDelegate> delegate;

  void deliver(uint64_t reportRun, const QSet<QUrl>& added, const QSet<QUrl>& removed) {
    std::lock_guard lock(mutex);
    if (stopped || reportRun != run) return;
    if (auto target = delegate.lock()) target->directoryWatcherDidChange(added, removed);
  }
};

// Owns the inotify descriptors; everything but open() and wake() runs on the
// watcher's thread.
class DirectoryWatcher::Worker {
 public:
  Worker(QString folder, DispatchQueue& queue, std::shared_ptr<Shared> shared, uint64_t run)
      : folder_(std::move(folder)), queue_(queue), shared_(std::move(shared)), run_(run) {}

  ~Worker() {
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
  }

  bool open() {
    inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0) {
      Log::error(QStringLiteral("inotify is not available: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
      return false;
    }
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) return false;
    folderWd_ = ::inotify_add_watch(inotifyFd_, QFile::encodeName(folder_).constData(), kFolderMask);
    if (folderWd_ < 0) return false;
    // The watch is in place before the listing, so nothing falls between.
    bool listed = false;
    stamps_ = listEntries(folder_, &listed);
    for (auto it = stamps_.cbegin(); it != stamps_.cend(); ++it) present_.insert(it.key());
    return listed;
  }

  void wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
  }

  void run() {
    for (;;) {
      int timeout = -1;
      if (!pending_.isEmpty()) {
        const auto due = std::min(lastEvent_ + std::chrono::milliseconds(kQuietMilliseconds),
                                  firstEvent_ + std::chrono::milliseconds(kMaxDelayMilliseconds));
        timeout = millisecondsUntil(due);
      }
      if (folderWd_ < 0) timeout = timeout < 0 ? kRetryMilliseconds : std::min(timeout, kRetryMilliseconds);

      pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      const int ready = ::poll(fds, 2, timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        Log::error(QStringLiteral("Directory watcher of %1 stopped: %2")
                       .arg(folder_, QString::fromLocal8Bit(std::strerror(errno))));
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents & POLLIN) readEvents();
      if (folderWd_ < 0 && Clock::now() >= nextRetry_) attach();
      if (!pending_.isEmpty()) {
        const auto now = Clock::now();
        if (now >= lastEvent_ + std::chrono::milliseconds(kQuietMilliseconds) ||
            now >= firstEvent_ + std::chrono::milliseconds(kMaxDelayMilliseconds)) {
          flush();
        }
      }
    }
  }

 private:
  // The state of one entry since the last report.
  struct Change {
    bool wasPresent = false;  // present at the last report
    bool appeared = false;    // created, moved in or written since
    bool attributesChanged = false;
  };

  void readEvents() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t length = ::read(inotifyFd_, buffer, sizeof buffer);
      if (length <= 0) return;  // EAGAIN: drained
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        handle(*event);
      }
    }
  }

  void handle(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      Log::info(QStringLiteral("Directory watcher of %1 missed events; listing it again").arg(folder_));
      if (folderWd_ >= 0) rescan();
      return;
    }
    if (folderWd_ >= 0 && event.wd == folderWd_) {
      if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
        folderGone();
        return;
      }
      if (event.len == 0) return;
      const QByteArray name(event.name);
      if (isHidden(name)) return;
      if (event.mask & (IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE)) appear(name);
      if (event.mask & IN_ATTRIB) attributesChange(name);
      if (event.mask & (IN_DELETE | IN_MOVED_FROM)) disappear(name);
      return;
    }
    if (ancestorWd_ >= 0 && event.wd == ancestorWd_) {
      const bool selfGone = event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT);
      if (selfGone) {
        dropAncestorWatch();
        attach();
      } else if (event.len > 0 && QFile::decodeName(event.name) == componentBelow(ancestorPath_)) {
        attach();
      }
    }
    // Anything else belongs to a watch given up earlier.
  }

  void touch(const QByteArray& name) {
    const auto now = Clock::now();
    if (pending_.isEmpty()) firstEvent_ = now;
    lastEvent_ = now;
    if (!pending_.contains(name)) pending_.insert(name, Change{present_.contains(name), false});
  }

  void appear(const QByteArray& name) {
    touch(name);
    present_.insert(name);
    pending_[name].appeared = true;
  }

  // Permissions or dates: a new file to the reader only when its size or
  // modification time moved, which flush() tells.
  void attributesChange(const QByteArray& name) {
    touch(name);
    present_.insert(name);
    pending_[name].attributesChanged = true;
  }

  void disappear(const QByteArray& name) {
    touch(name);
    present_.remove(name);
  }

  // Brings the known entries in line with a fresh listing.
  void rescan() {
    bool listed = false;
    const QHash<QByteArray, Stamp> entries = listEntries(folder_, &listed);
    if (!listed) return;
    QSet<QByteArray> names;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) names.insert(it.key());
    const QSet<QByteArray> known = present_;
    for (const QByteArray& name : names) {
      if (!known.contains(name)) appear(name);
    }
    for (const QByteArray& name : known) {
      if (!names.contains(name)) disappear(name);
    }
  }

  void folderGone() {
    if (folderWd_ >= 0) ::inotify_rm_watch(inotifyFd_, folderWd_);  // a moved folder keeps its watch
    folderWd_ = -1;
    const QSet<QByteArray> known = present_;
    for (const QByteArray& name : known) disappear(name);
    attach();
  }

  // The name of the entry of `ancestor` on the way down to the folder.
  QString componentBelow(const QString& ancestor) const {
    const QString rest = folder_.mid(ancestor == u"/" ? 1 : ancestor.size() + 1);
    return rest.section(u'/', 0, 0);
  }

  // Watches the folder when it exists, else its nearest existing parent.
  void attach() {
    nextRetry_ = Clock::now() + std::chrono::milliseconds(kRetryMilliseconds);
    for (int attempt = 0; attempt < 8; ++attempt) {
      const int wd = ::inotify_add_watch(inotifyFd_, QFile::encodeName(folder_).constData(), kFolderMask);
      if (wd >= 0) {
        dropAncestorWatch();
        folderWd_ = wd;
        rescan();
        return;
      }
      QString ancestor = parentOf(folder_);
      while (ancestor != u"/" && !isDirectory(ancestor)) ancestor = parentOf(ancestor);
      if (ancestor != ancestorPath_ || ancestorWd_ < 0) {
        dropAncestorWatch();
        ancestorWd_ = ::inotify_add_watch(inotifyFd_, QFile::encodeName(ancestor).constData(), kAncestorMask);
        if (ancestorWd_ >= 0) ancestorPath_ = ancestor;
      }
      // The next component may have been made before that watch was in place.
      if (!entryExists(QDir(ancestor).filePath(componentBelow(ancestor)))) return;
    }
  }

  void dropAncestorWatch() {
    if (ancestorWd_ >= 0) ::inotify_rm_watch(inotifyFd_, ancestorWd_);
    ancestorWd_ = -1;
    ancestorPath_.clear();
  }

  void flush() {
    // The folder as QDir(folder_).filePath(name) joins it to a name.
    const QByteArray prefix = QFile::encodeName(QDir(folder_).filePath(QStringLiteral("x"))).chopped(1);
    QSet<QUrl> added;
    QSet<QUrl> removed;
    for (auto it = pending_.cbegin(); it != pending_.cend(); ++it) {
      const QByteArray& name = it.key();
      const QByteArray path = prefix + name;
      bool present = present_.contains(name);
      // Events of an entry can come out of step with the disk (a file closed
      // after it was unlinked); the disk has the last word on presence.
      struct stat info {};
      if (present && ::lstat(path.constData(), &info) != 0) {
        present = false;
        present_.remove(name);
      }
      if (!present) {
        if (it->wasPresent) removed.insert(NativePath::fileURL(path));
        stamps_.remove(name);
        continue;
      }
      const Stamp stamp = stampOf(path);
      const bool contentMoved = it->attributesChanged && stamps_.value(name) != stamp;
      stamps_.insert(name, stamp);
      if (it->appeared || !it->wasPresent || contentMoved) added.insert(NativePath::fileURL(path));
    }
    pending_.clear();
    if (added.isEmpty() && removed.isEmpty()) return;
    queue_.async([shared = shared_, run = run_, added, removed] { shared->deliver(run, added, removed); });
  }

  const QString folder_;
  DispatchQueue& queue_;
  const std::shared_ptr<Shared> shared_;
  const uint64_t run_;

  int inotifyFd_ = -1;
  int wakeFd_ = -1;
  int folderWd_ = -1;
  int ancestorWd_ = -1;
  QString ancestorPath_;
  Clock::time_point nextRetry_{};

  QSet<QByteArray> present_;
  // The stamp of each present entry when it was last listed or reported.
  QHash<QByteArray, Stamp> stamps_;
  QHash<QByteArray, Change> pending_;
  Clock::time_point firstEvent_{};
  Clock::time_point lastEvent_{};
};

DirectoryWatcher::DirectoryWatcher(const QString& folderPath, DispatchQueue& queue)
    : folderPath_(QDir::cleanPath(QFileInfo(folderPath).absoluteFilePath())),
      queue_(queue),
      shared_(std::make_shared<Shared>()) {}

DirectoryWatcher::~DirectoryWatcher() { stop(); }

void DirectoryWatcher::setDelegate(std::weak_ptr<DirectoryWatcherDelegate> delegate) {
  std::lock_guard lock(shared_->mutex);
  shared_->delegate = std::move(delegate);
}

bool DirectoryWatcher::start() {
  if (isRunning()) return true;
  if (!isDirectory(folderPath_)) return false;
  uint64_t run;
  {
    std::lock_guard lock(shared_->mutex);
    run = shared_->run + 1;
  }
  auto worker = std::make_unique<Worker>(folderPath_, queue_, shared_, run);
  if (!worker->open()) return false;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->run = run;
    shared_->stopped = false;
  }
  worker_ = std::move(worker);
  thread_ = std::thread([worker = worker_.get()] { worker->run(); });
  return true;
}

void DirectoryWatcher::stop() {
  {
    std::lock_guard lock(shared_->mutex);  // waits for a report being delivered
    shared_->stopped = true;
  }
  if (!worker_) return;
  worker_->wake();
  if (thread_.joinable()) thread_.join();
  worker_.reset();
}

bool DirectoryWatcher::isRunning() const { return worker_ != nullptr; }

}  // namespace kelvo
