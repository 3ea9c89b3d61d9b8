#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelvo {

// The folder the program and its share executable hand files over in: the
// container of an app group under the user's data folder. Container key
// `fileStorageService`.
class FileStorageService {
 public:
  virtual ~FileStorageService() = default;

  // The group's container folder, created (mode 0700) when missing; none
  // when it cannot be made or is not a folder of this user (a link, a file,
  // someone else's folder).
  virtual std::optional<QUrl> containerURL() const = 0;
  // containerURL() + "Library/Caches/", created (mode 0700) when missing;
  // none under the same conditions.
  virtual std::optional<QUrl> sharedStorageURL() const = 0;
  // The files waiting in the shared folder, newest modification first (equal
  // dates keep the listing order). Only regular files of this user with
  // visible names count; subfolders are passed over, links and other kinds
  // are left alone and logged. Empty when there is nothing or anything fails
  // (never a partial list).
  virtual QList<QUrl> sharedStorageFiles() const = 0;
};

class FileStorage final : public FileStorageService {
 public:
  static const QString defaultSharedAppGroup;  // "7QM24KX8RD.KelvoShared"
  static const QString sharedFolderPath;       // "Library/Caches/"

  // `dataHome` is the folder app-group containers live in; empty means the
  // user's data folder ($XDG_DATA_HOME).
  explicit FileStorage(QString sharedAppGroup = defaultSharedAppGroup, QString dataHome = {});

  const QString& sharedAppGroup() const { return sharedAppGroup_; }

  std::optional<QUrl> containerURL() const override;
  std::optional<QUrl> sharedStorageURL() const override;
  QList<QUrl> sharedStorageFiles() const override;

  // Why an entry found in the shared folder may not be taken, or none when
  // it is a regular file owned by this user. Links are not followed.
  static std::optional<QString> handOverRefusal(const QString& path);
  // Why a file the user chose (to share, paste or drop) can't be copied, or
  // none when it is a regular file this process can read. Links are
  // followed and the owner does not matter: the user picked it.
  static std::optional<QString> chosenFileRefusal(const QString& path);

 private:
  QString sharedAppGroup_;
  QString dataHome_;
};

}  // namespace kelvo
