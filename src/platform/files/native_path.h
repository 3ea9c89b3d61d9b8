#pragma once

#include <QByteArray>
#include <QUrl>

namespace kelvo {

// File names are bytes; a name that is not valid UTF-8 loses them when it
// goes through a QString (each stray byte becomes U+FFFD). A file URL made
// here keeps every byte (as %XX where it is no character) and gives them
// back, so such a file can still be opened. For valid names the URL is the
// same as QUrl::fromLocalFile's.
namespace NativePath {

// The file URL of a path given as the file system's bytes.
QUrl fileURL(const QByteArray& path);

// The file system's bytes of a local file URL; empty for other URLs.
QByteArray fromURL(const QUrl& fileURL);

}  // namespace NativePath

}  // namespace kelvo
