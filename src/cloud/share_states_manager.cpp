#include "cloud/share_states_manager.h"

#include "core/alerts_presenter.h"
#include "core/directories_manager.h"
#include "core/raw_value.h"
#include "core/service_keys.h"
#include "platform/crashreports/crash_reporter.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace kelvo {
namespace {

const QString crashDomain = QStringLiteral("ShareStatesManager");

QString pathOf(const ScreenCapture& item) { return item.fileURL().toLocalFile(); }

}  // namespace

ShareStatesManager::ShareStatesManager(Container& container) : container_(container) {
  storage_->filePath = computeStatesFilePath(container_);
  loadOrCreate();
}

ShareStatesManager::~ShareStatesManager() = default;

std::optional<QString> ShareStatesManager::statesFilePath() const { return storage_->filePath; }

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
  QJsonArray array;
  for (auto it = states.cbegin(); it != states.cend(); ++it) {
    array.append(QJsonObject{{QStringLiteral("id"), it.key()}, {QStringLiteral("state"), rawValue(it.value())}});
  }
  return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QHash<QString, ShareState>> ShareStatesManager::decode(const QByteArray& data, int* skipped) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
  QHash<QString, ShareState> states;
  int skippedEntries = 0;
  for (const QJsonValue& value : document.array()) {
    const QJsonObject entry = value.toObject();
    const QJsonValue id = entry.value(QStringLiteral("id"));
    const QJsonValue stateText = entry.value(QStringLiteral("state"));
    const std::optional<ShareState> state =
        stateText.isString() ? fromRawValue<ShareState>(stateText.toString()) : std::nullopt;
    if (!value.isObject() || !id.isString() || id.toString().isEmpty() || !state) {
      ++skippedEntries;
      continue;
    }
    states.insert(id.toString(), *state);
  }
  if (skipped) *skipped = skippedEntries;
  return states;
}

void ShareStatesManager::loadOrCreate() {
  const std::optional<QString> path = statesFilePath();
  if (!path) return;
  if (!QFileInfo(*path).isFile()) {
    if (!QFileInfo::exists(*path)) storage_->save();
    else Log::error(QStringLiteral("The share states file is no file: %1").arg(*path));
    return;
  }
  if (loadStates()) return;
  Log::debug(QStringLiteral("States file is incorrect. Moving it aside and saving a new one..."));
  // Kept beside the new file, so nothing the user had is lost.
  const QString badPath = *path + QString::fromLatin1(badFileSuffix);
  QFile::remove(badPath);
  if (!QFile::rename(*path, badPath)) {
    Log::debug(QStringLiteral("Can't move invalid states file aside"));
    return;
  }
  storage_->save();
}

bool ShareStatesManager::loadStates() {
  const std::optional<QString> path = statesFilePath();
  if (!path) return false;
  QFile file(*path);
  QString failure;
  std::optional<QHash<QString, ShareState>> states;
  int skipped = 0;
  if (!file.open(QIODevice::ReadOnly)) {
    failure = file.errorString();
  } else {
    states = decode(file.readAll(), &skipped);
    if (!states) failure = QStringLiteral("The file is not a JSON array of share states");
  }
  if (!states) {
    Log::error(QStringLiteral("Error loading share states: \"%1\"").arg(failure));
    CrashReporter::recordError(crashDomain, 2, failure);
    return false;
  }
  if (skipped > 0) {
    Log::error(QStringLiteral("Skipped %1 unreadable share state entries").arg(skipped));
  }
  // Nothing resumes an upload after a restart: what was on its way failed.
  for (auto it = states->begin(); it != states->end(); ++it) {
    if (it.value() == ShareState::uploading || it.value() == ShareState::preparingForUploading) {
      it.value() = ShareState::error;
    }
  }
  storage_->statesSet.setWrappedValue(std::move(*states));
  return true;
}

void ShareStatesManager::Storage::save() {
  if (!filePath) return;
  const QByteArray data = encode(statesSet.wrappedValue());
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
  statesQueue_.async([storage = storage_] { storage->save(); });
}

void ShareStatesManager::waitForSaves() {
  statesQueue_.sync([] {});
}

// --- states and progress

ShareState ShareStatesManager::state(const ScreenCapture& item) const {
  const QString path = pathOf(item);
  ShareState answer = ShareState::unknown;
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

void ShareStatesManager::setState(const ScreenCapturePtr& item, ShareState state, const ErrorRef& error) {
  if (!item) return;
  const QString path = pathOf(*item);
  storage_->statesSet.mutate([&](QHash<QString, ShareState>& states) { states.insert(path, state); });
  if (state != ShareState::uploading) {
    progressSet_.mutate([&](QHash<QString, ProgressModel>& entries) { entries.remove(path); });
  }
  if (error) {
    MainQueue::async([&container = container_, message = error->localizedDescription()] {
      if (!container.hasFactory(service_keys::alertsPresenterService)) return;
      container.resolve<AlertsPresenterService>(service_keys::alertsPresenterService)->presentError(message);
    });
  }
  std::shared_ptr<ShareStatesServiceDelegate> delegate;
  {
    std::lock_guard lock(delegateMutex_);
    delegate = delegate_.lock();
  }
  if (delegate) delegate->shareStateDidChange(item, state);
  scheduleSave();
}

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
