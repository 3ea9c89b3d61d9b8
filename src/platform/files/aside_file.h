#pragma once

#include <QString>

namespace kelvo {

// Keeps a stored file the program can't use beside it, under a name of its
// own: the first of `base`, `base-2`, `base-3`, ... that names nothing (not
// even a dangling link). Nothing already there is ever replaced, so a
// second copy kept under the same base never takes the place of the first.
namespace AsideFile {

struct Kept {
  QString path;   // the name it was kept under; empty when it failed
  QString error;  // why it failed
  explicit operator bool() const { return !path.isEmpty(); }
};

// Renames `path` (whatever it is: a file, a FIFO, a link) to the free name.
Kept moveAside(const QString& path, const QString& base);

// Keeps the content `path` has now under the free name and leaves `path`
// where it is: a second link to the same file where the file system allows
// it (a later replacement of `path` leaves it untouched), otherwise a copy.
Kept copyAside(const QString& path, const QString& base);

}  // namespace AsideFile

}  // namespace kelvo
