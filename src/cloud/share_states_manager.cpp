/*
 * Keeps the share state and upload progress of captures, keyed by path, and mirrors the states to
 * a JSON file; progress lives in memory only. Construction finds the file's path and then loads
 * it, creates it, or moves an unreadable one aside. Later, setState() changes the map, tells the
 * delegate and queues a save, which writes the whole map anew. The path, the states and the
 * keep-a-copy flag sit in a storage object that queued saves share. Without a path everything
 * still works, but nothing is written.
 */
#include "cloud/share_states_manager.h"

#include "core/alerts_presenter.h"
#include "core/directories_manager.h"
#include "core/json_stream_reader.h"
#include "core/raw_value.h"
#include "core/service_keys.h"
#include "platform/crashreports/crash_reporter.h"
#include "platform/dispatch/main_queue.h"
#include "platform/files/aside_file.h"
#include "platform/files/native_path.h"
#include "platform/files/regular_file.h"
#include "platform/logging/log.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>

#include <sys/stat.h>

namespace kelvo {
namespace {

// Goes with code 1 when the folder can't be found, 2 when loading fails and 3 when saving fails.
const QString crashDomain = QStringLiteral("ShareStatesManager");

// A capture's key in the stored states: its path, or for a name that is no
// text, a key that still tells it from every other file.
QString pathOf(const ScreenCapture& item) { return NativePath::textKey(item.fileURL()); }

}  // namespace

ShareStatesManager::ShareStatesManager(Container& container) : container_(container) {
  // The path must be set before loadOrCreate(), which does nothing without one. Loading runs right
  // here, so the stored states are there once the constructor returns.
  storage_->filePath = computeStatesFilePath(container_);
  loadOrCreate();
}

ShareStatesManager::~ShareStatesManager() = default;

std::optional<QString> ShareStatesManager::statesFilePath() const { return storage_->filePath; }

// Each nullopt leaves the states in memory only. The factory is checked first, so a container
// without a directories service is a normal case that is not logged.
std::optional<QString> ShareStatesManager::computeStatesFilePath(Container& container) {
  if (!container.hasFactory(service_keys::directoriesService)) return std::nullopt;
  const auto directories = container.resolve<DirectoriesService>(service_keys::directoriesService);
  if (!directories) return std::nullopt;
  const DirectoryResult folder = directories->appDirectory();
  if (!folder) {
    const QString description = folder.error()->localizedDescription();
    Log::error(QStringLiteral("Can't get internal directory for share states. Error: %1").arg(description));
    CrashReporter::recordError(crashDomain, 1, description);
    return std::nullopt;
  }
  return QDir(folder.path()).filePath(QString::fromLatin1(fileName));
}

// --- the file

QByteArray ShareStatesManager::encode(const QHash<QString, ShareState>& states) {
  // The order of entries follows the hash and may differ from one save to the next; decode()
  // doesn't depend on it.
  QJsonArray array;
  for (auto it = states.cbegin(); it != states.cend(); ++it) {
    array.append(QJsonObject{{QStringLiteral("id"), it.key()}, {QStringLiteral("state"), rawValue(it.value())}});
  }
  return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Reads the array token by token and tells two kinds of trouble apart. Broken JSON, or a top level
// that is no array, fails the whole file; an entry that is sound JSON but no usable state is only
// counted. For example, an array of the number 7 and one good entry with an extra member gives one
// state, skipped 1 and unknownMembers 1.
ShareStatesManager::Decoded ShareStatesManager::decode(QIODevice& device) {
  Decoded result;
  JsonStreamReader reader(device);
  auto failed = [&] {
    result.failure = reader.errorString().isEmpty()
                         ? QStringLiteral("The file is not a JSON array of share states")
                         : QStringLiteral("The file is not a JSON array of share states: %1 at offset %2")
                               .arg(reader.errorString())
                               .arg(reader.errorOffset());
    return result;
  };
  if (reader.next() != JsonStreamReader::Token::beginArray) return failed();
  QHash<QString, ShareState> states;
  for (;;) {
    JsonStreamReader::Token token = reader.next();
    if (token == JsonStreamReader::Token::endArray) break;
    if (token != JsonStreamReader::Token::beginObject) {
      // Steps over the whole value, nested content included, so that the next token starts the
      // next entry.
      if (!reader.skip(token)) return failed();
      ++result.skipped;
      continue;
    }
    std::optional<QString> id;
    std::optional<ShareState> state;
    bool wellFormed = true;
    int unknownMembers = 0;
    while ((token = reader.next()) == JsonStreamReader::Token::name) {
      const QString name = reader.string();
      token = reader.next();
      if (name == QLatin1String("id") || name == QLatin1String("state")) {
        // Only noted, not acted on at once: the rest of the object must still be read to reach the
        // next entry.
        if (token != JsonStreamReader::Token::string) {
          wellFormed = false;
        } else if (name == QLatin1String("id")) {
          id = reader.string();
        } else {
          // A state name this program doesn't know leaves this empty, and the entry is skipped
          // below.
          state = fromRawValue<ShareState>(reader.string());
        }
      } else {
        ++unknownMembers;
      }
      if (!reader.skip(token)) return failed();
    }
    if (token != JsonStreamReader::Token::endObject) return failed();
    if (!wellFormed || !id || id->isEmpty() || !state) {
      ++result.skipped;
      continue;
    }
    // Counted only for entries that are kept. A skipped entry already causes the file to be copied
    // before the next save.
    result.unknownMembers += unknownMembers;
    // When an id occurs twice, the later entry wins.
    states.insert(*id, *state);
  }
  // Anything after the closing bracket makes the file invalid. The states are handed over only
  // past this point, so a failure never returns part of them.
  if (reader.next() != JsonStreamReader::Token::end) return failed();
  result.states = std::move(states);
  return result;
}

ShareStatesManager::Decoded ShareStatesManager::decode(const QByteArray& data) {
  QBuffer buffer;
  // Must come before open(), as QBuffer ignores setData() while it is open.
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  return decode(buffer);
}

void ShareStatesManager::loadOrCreate() {
  const std::optional<QString> path = statesFilePath();
  if (!path) return;
  struct stat info {};
  // Only a path with nothing at it counts as a first start. lstat doesn't follow links, so a
  // dangling link is not taken for a missing file, and other errors such as a denied folder go on
  // to loadStates(), which reports them.
  if (::lstat(QFile::encodeName(*path).constData(), &info) != 0 && errno == ENOENT) {
    storage_->save();
    return;
  }
  if (loadStates()) return;
  Log::debug(QStringLiteral("States file is incorrect. Moving it aside and saving a new one..."));
  // Kept beside the new file, so nothing the user had is lost; an earlier
  // copy stays where it is.
  const AsideFile::Kept kept = AsideFile::moveAside(*path, *path + QString::fromLatin1(badFileSuffix));
  if (!kept) {
    Log::error(QStringLiteral("Can't move the invalid share states file %1 aside, so it is not overwritten: %2. "
                              "Share states are kept in memory only.")
                   .arg(*path, kept.error));
    // Without a path, save() returns at once, so no later state change can overwrite the file that
    // couldn't be moved.
    storage_->filePath.reset();
    return;
  }
  Log::error(QStringLiteral("The invalid share states file was kept as %1").arg(kept.path));
  storage_->save();
}

// On false the states in memory are untouched, because they are replaced only at the very end.
bool ShareStatesManager::loadStates() {
  const std::optional<QString> path = statesFilePath();
  if (!path) return false;
  QFile file;
  QString failure;
  Decoded decoded;
  if (const std::optional<QString> refused = RegularFile::openForReading(*path, file)) {
    failure = QStringLiteral("The file can't be read: %1").arg(*refused);
  } else if (file.size() > maximumFileSize) {
    failure = QStringLiteral("The file is %1 bytes long, far more than share states take").arg(file.size());
  } else {
    decoded = decode(file);
    if (!decoded.states) failure = decoded.failure;
  }
  if (!decoded.states) {
    Log::error(QStringLiteral("Error loading share states: \"%1\"").arg(failure));
    CrashReporter::recordError(crashDomain, 2, failure);
    return false;
  }
  if (decoded.skipped > 0) {
    Log::error(QStringLiteral("Skipped %1 unreadable share state entries").arg(decoded.skipped));
  }
  // The next save writes only what was understood: the rest must survive
  // in a copy of the file as it is now.
  storage_->keepBeforeSave = decoded.skipped > 0 || decoded.unknownMembers > 0;
  QHash<QString, ShareState>& states = *decoded.states;
  // Nothing resumes an upload after a restart: what was on its way failed.
  for (auto it = states.begin(); it != states.end(); ++it) {
    // The correction is made in memory only; the file keeps the old value until the next save.
    if (it.value() == ShareState::uploading || it.value() == ShareState::preparingForUploading) {
      it.value() = ShareState::error;
    }
  }
  storage_->statesSet.setWrappedValue(std::move(states));
  return true;
}

// Writes the states as they are when it runs, not as they were when it was scheduled, so of
// several queued saves the last one leaves the newest states.
void ShareStatesManager::Storage::save() {
  if (!filePath) return;
  // Done before the file is replaced, because encode() writes only ids and known states and would
  // drop the rest. If the copy fails, the flag stays set and the next save tries again.
  if (keepBeforeSave && QFileInfo(*filePath).exists()) {
    const AsideFile::Kept kept = AsideFile::copyAside(*filePath, *filePath + QString::fromLatin1(badFileSuffix));
    if (!kept) {
      // Saved later, once the file as it was is safe.
      Log::error(QStringLiteral("Share states not saved: %1 holds entries that can't be read, and it can't be "
                                "kept aside first: %2")
                     .arg(*filePath, kept.error));
      return;
    }
    keepBeforeSave = false;
    Log::error(QStringLiteral("The share states file held entries that can't be read; it was kept as %1 before "
                              "saving the others")
                   .arg(kept.path));
  }
  const QByteArray data = encode(statesSet.wrappedValue());
  // The old file stays whole until commit() succeeds, so a failed save loses only the newest
  // changes on disk. Memory still has them, and the next save writes them.
  QSaveFile file(*filePath);
  QString failure;
  if (!file.open(QIODevice::WriteOnly)) {
    failure = file.errorString();
  } else if (file.write(data) != data.size()) {
    failure = file.errorString();
    file.cancelWriting();
  } else if (!file.commit()) {
    failure = file.errorString();
  }
  if (!failure.isEmpty()) {
    Log::error(QStringLiteral("Error saving share states: \"%1\"").arg(failure));
    CrashReporter::recordError(crashDomain, 3, failure);
  }
}

void ShareStatesManager::scheduleSave() {
  // The block holds the storage and not the manager, so a save that is still queued doesn't touch
  // a manager that is already destroyed.
  statesQueue_.async([storage = storage_] { storage->save(); });
}

void ShareStatesManager::waitForSaves() {
  // Returns once this empty block has run, which comes after the saves queued before it. Don't
  // call it from a block on the same queue, as it would wait for itself.
  statesQueue_.sync([] {});
}

// --- states and progress

ShareState ShareStatesManager::state(const ScreenCapture& item) const {
  const QString path = pathOf(item);
  ShareState answer = ShareState::unknown;
  // The value is copied out inside the call, so no reference into the map is kept. A capture
  // without an entry reads as unknown.
  storage_->statesSet.mutate(
      [&](const QHash<QString, ShareState>& states) { answer = states.value(path, ShareState::unknown); });
  return answer;
}

std::optional<ProgressModel> ShareStatesManager::progress(const ScreenCapture& item) const {
  const QString path = pathOf(item);
  std::optional<ProgressModel> answer;
  progressSet_.mutate(
      [&](const QHash<QString, ProgressModel>& entries) {
        const auto it = entries.constFind(path);
        if (it != entries.constEnd()) answer = *it;
      });
  return answer;
}

void ShareStatesManager::setDelegate(std::weak_ptr<ShareStatesServiceDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

// The order matters: the map changes first, so a delegate that asks for the state gets the new
// one, and the save is queued last, after the delegate has returned.
void ShareStatesManager::setState(const ScreenCapturePtr& item, ShareState state, const ErrorRef& error) {
  if (!item) return;
  const QString path = pathOf(*item);
  storage_->statesSet.mutate([&](QHash<QString, ShareState>& states) { states.insert(path, state); });
  // Progress has meaning only during an upload, so any other state removes it, preparing and error
  // included.
  if (state != ShareState::uploading) {
    progressSet_.mutate([&](QHash<QString, ProgressModel>& entries) { entries.remove(path); });
  }
  if (error) {
    // The message is taken now and shown later on the main queue. The container is held by
    // reference and must outlive the block; without an alerts presenter the message is dropped.
    MainQueue::async([&container = container_, message = error->localizedDescription()] {
      if (!container.hasFactory(service_keys::alertsPresenterService)) return;
      container.resolve<AlertsPresenterService>(service_keys::alertsPresenterService)->presentError(message);
    });
  }
  std::shared_ptr<ShareStatesServiceDelegate> delegate;
  {
    std::lock_guard lock(delegateMutex_);
    // Only the strong pointer is taken under the lock. The call happens after it is released, so
    // the delegate may call setDelegate() without a deadlock, and it can't be destroyed during the
    // call.
    delegate = delegate_.lock();
  }
  if (delegate) delegate->shareStateDidChange(item, state);
  scheduleSave();
}

// Touches neither the state nor the file, so frequent calls during an upload cause no disk writes.
// The delegate is called on the caller's thread.
void ShareStatesManager::setProgress(const ScreenCapturePtr& item, qint64 fileSize, double progress) {
  if (!item) return;
  const QString path = pathOf(*item);
  progressSet_.mutate(
      [&](QHash<QString, ProgressModel>& entries) { entries.insert(path, ProgressModel{fileSize, progress}); });
  std::shared_ptr<ShareStatesServiceDelegate> delegate;
  {
    std::lock_guard lock(delegateMutex_);
    delegate = delegate_.lock();
  }
  if (delegate) delegate->progressDidChange(item, fileSize, progress);
}

}  // namespace kelvo
