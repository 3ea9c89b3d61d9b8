#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kelvo {

// The program's temporary folder, "KelvoTemp" in the user's Library folder
// (not the system's temporary directory).
class TempFilesService {
 public:
  virtual ~TempFilesService() = default;

  virtual QString tempDirectoryURL() const = 0;
  // The temporary folder + a new upper-case UUID string, a dot and
  // `extension` (the dot stays when it is empty). Nothing is created.
  virtual QString newTempFileURL(const QString& extension) const = 0;
  // The size in bytes of the file of a file URL; none when it cannot be
  // read or is not a file.
  virtual std::optional<qint64> fileSize(const QUrl& fileURL) const = 0;
};

class TempFilesManager final : public TempFilesService {
 public:
  // Makes sure the folder exists: when no item is at its path, it is
  // created; when that fails the program stops.
  explicit TempFilesManager(const QString& libraryDirectory = standardLibraryDirectory());

  QString tempDirectoryURL() const override;
  QString newTempFileURL(const QString& extension) const override;
  std::optional<qint64> fileSize(const QUrl& fileURL) const override;

  const QString kelvoTempDirectory = QStringLiteral("KelvoTemp");

  // The user's Library folder ($XDG_DATA_HOME).
  static QString standardLibraryDirectory();

 private:
  QString libraryDirectory_;
};

}  // namespace kelvo
