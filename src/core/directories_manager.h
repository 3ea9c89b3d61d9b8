#pragma once

#include "core/localized_error.h"
#include "platform/container/container.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class SettingsService;

// Why a folder could not be located or created.
struct DirectoryError final : LocalizedError {
  explicit DirectoryError(QString text) : message(std::move(text)) {}
  QString localizedDescription() const override { return message; }
  QString message;
};

// A folder lookup: the folder's absolute path, or the error that prevented it.
class DirectoryResult {
 public:
  static DirectoryResult success(QString path) { return DirectoryResult(std::move(path), std::nullopt); }
  static DirectoryResult failure(QString message) { return DirectoryResult({}, DirectoryError(std::move(message))); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // The absolute folder path; empty on failure.
  const QString& path() const { return path_; }
  // Present on failure only.
  const std::optional<DirectoryError>& error() const { return error_; }

 private:
  DirectoryResult(QString path, std::optional<DirectoryError> error)
      : path_(std::move(path)), error_(std::move(error)) {}
  QString path_;
  std::optional<DirectoryError> error_;
};

// The base folders the file-location services build on. Tests point them
// into a temporary folder.
struct FileLocationRoots {
  // The user's Pictures folder (XDG pictures folder).
  QString pictures;
  // The user's "Library" folder: $XDG_DATA_HOME, by default ~/.local/share.
  QString library;

  // Both from QStandardPaths (PicturesLocation, GenericDataLocation).
  static FileLocationRoots standard();
};

// Where the program keeps its files.
class DirectoriesService {
 public:
  virtual ~DirectoriesService() = default;

  // The user's Pictures folder, created (with its parents) when missing.
  virtual DirectoryResult picturesDirectory() const = 0;
  // The internal folder, Library + "kelvo". Only computed: the folder is
  // not created here.
  virtual DirectoryResult appDirectory() const = 0;
  // Removes every visible entry of `directory` (names starting with "." stay;
  // subfolders go as a whole). Stops at the first failure, logs it and
  // returns false; entries removed before it stay removed.
  virtual bool deleteFiles(const QString& directory) const = 0;
  // The settings store; callers that compute the user files folder read
  // `kelvoUserFilesDirectory` through it.
  virtual std::shared_ptr<SettingsService> settingsService() const = 0;
};

class DirectoriesManager final : public DirectoriesService {
 public:
  // Removes one file system item; on failure returns false and sets the
  // description. removeItemAt() by default.
  using RemoveItem = std::function<bool(const QString& path, QString* errorDescription)>;

  // Takes `settingsService` from `container` eagerly.
  explicit DirectoriesManager(Container& container = Container::shared(),
                              FileLocationRoots roots = FileLocationRoots::standard(), RemoveItem removeItem = {});

  DirectoryResult picturesDirectory() const override;
  DirectoryResult appDirectory() const override;
  bool deleteFiles(const QString& directory) const override;
  std::shared_ptr<SettingsService> settingsService() const override;

  const FileLocationRoots& roots() const { return roots_; }

 private:
  FileLocationRoots roots_;
  RemoveItem removeItem_;
  Injected<SettingsService> settingsService_;
};

}  // namespace kelvo
