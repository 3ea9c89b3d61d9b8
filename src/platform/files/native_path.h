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

// A text that tells files apart by every byte of their names, for keys
// stored as text: the path itself when it is valid UTF-8 (as toLocalFile
// gives it), else the file URL with the stray bytes percent-encoded (which
// no absolute path can equal). Empty for URLs that are no local file.
QString textKey(const QUrl& fileURL);

// The file URL of a text key.
QUrl fromTextKey(const QString& key);

}  // namespace NativePath

}  // namespace kelvo
