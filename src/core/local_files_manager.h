#pragma once

#include <QString>

namespace kelvo {

// Removes the file system item at `path`: a file, a symbolic link (not its
// target) or a folder with everything in it. On failure returns false and,
// when `errorDescription` is given, sets it to why.
bool removeItemAt(const QString& path, QString* errorDescription = nullptr);

// Removal of single files.
class LocalFilesService {
 public:
  virtual ~LocalFilesService() = default;

  // True when the item was removed; false otherwise (nothing is logged).
  virtual bool removeFile(const QString& path) const = 0;
};

class LocalFilesManager final : public LocalFilesService {
 public:
  bool removeFile(const QString& path) const override;
};

}  // namespace kelvo
