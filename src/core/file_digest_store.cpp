/*
 * Reads and writes the table of file digests as text, one space-separated line per file after a
 * fixed header. load() accepts the file only as a whole: one bad line discards what was read, and
 * the file is moved aside. Age is carried by the order of lines: save() sorts by sequence, load()
 * numbers the lines again from 1, and trim() drops the lowest numbers.
 */
#include "core/file_digest_store.h"

#include "platform/files/aside_file.h"
#include "platform/files/regular_file.h"
#include "platform/logging/log.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <sys/stat.h>

namespace kelvo {

namespace {

const QByteArray header = QByteArrayLiteral("kelvo file digests 1");
// A line holds a digest, five numbers and a path of at most PATH_MAX bytes,
// each byte at most three characters once encoded.
constexpr qint64 maximumLineLength = 32 + 5 * 21 + 3 * 4096 + 8;

std::optional<FileIdentity> identityOf(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  // Seconds and nanoseconds are joined into one count: 2 s and 5 ns give 2000000005.
  return FileIdentity{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino),
                      static_cast<qint64>(info.st_size),
                      static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

bool isDigest(const QByteArray& text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// One line of the store; none when it is not one.
std::optional<std::pair<QByteArray, FileDigestStore::Digest>> parseLine(const QByteArray& line) {
  const QList<QByteArray> fields = line.split(' ');
  // save() percent-encodes the path, so a space in a file name is stored as %20 and can't produce
  // a seventh field.
  if (fields.size() != 6 || !isDigest(fields[0]) || fields[5].isEmpty()) return std::nullopt;
  bool ok[4] = {};
  FileIdentity identity;
  identity.size = fields[1].toLongLong(&ok[0]);
  identity.modificationNanoseconds = fields[2].toLongLong(&ok[1]);
  identity.device = fields[3].toULongLong(&ok[2]);
  identity.inode = fields[4].toULongLong(&ok[3]);
  if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || identity.size < 0) return std::nullopt;
  const QByteArray path = QByteArray::fromPercentEncoding(fields[5]);
  if (!path.startsWith('/')) return std::nullopt;
  // The sequence 0 is a placeholder; load() sets the real one from the line's position.
  return std::pair{path, FileDigestStore::Digest{identity, QString::fromLatin1(fields[0]), 0}};
}

}  // namespace

std::optional<FileIdentity> FileIdentity::ofPath(const QByteArray& path) {
  struct stat info {};
  if (path.isEmpty() || ::stat(path.constData(), &info) != 0) return std::nullopt;
  return identityOf(info);
}

std::optional<FileIdentity> FileIdentity::ofDescriptor(int fd) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return std::nullopt;
  return identityOf(info);
}

FileDigestStore::Digests FileDigestStore::load(const QString& path) {
  Digests digests;
  if (path.isEmpty()) return digests;
  struct stat info {};
  // lstat() doesn't follow links, so a dangling link isn't taken for a missing store. Errors other
  // than ENOENT go on to the open below.
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT) return digests;

  QString failure;
  {
    QFile file;
    if (const std::optional<QString> refused = RegularFile::openForReading(path, file)) {
      failure = *refused;
    } else if (file.size() > maximumFileSize) {
      failure = QStringLiteral("it is %1 bytes long, more than %2").arg(file.size()).arg(maximumFileSize);
    } else if (file.readLine(maximumLineLength).chopped(1) != header) {
      failure = QStringLiteral("it does not start as a store of digests");
    } else {
      quint64 sequence = 0;
      int lineNumber = 1;
      while (!file.atEnd()) {
        ++lineNumber;
        QByteArray line = file.readLine(maximumLineLength);
        // readLine() also stops at the length limit, and save() ends every line with a newline.
        // Without one, the line is over-long or the end of the file was lost.
        if (!line.endsWith('\n')) {
          failure = QStringLiteral("line %1 is cut short or too long").arg(lineNumber);
          break;
        }
        line.chop(1);
        auto parsed = parseLine(line);
        if (!parsed) {
          failure = QStringLiteral("line %1 is no digest").arg(lineNumber);
          break;
        }
        // Lines are stored oldest first, so counting upwards restores their age. If a path occurs
        // twice, the later line replaces the earlier one.
        parsed->second.sequence = ++sequence;
        digests.insert(parsed->first, parsed->second);
      }
      if (failure.isEmpty() && file.error() != QFileDevice::NoError) failure = file.errorString();
    }
  }
  if (failure.isEmpty()) {
    // FileHashCache lets its table grow a tenth past maximumCount before trimming, so a saved
    // store can hold up to 55000 lines.
    trim(digests);
    return digests;
  }

  // Digests from lines before the bad one are dropped too, so the caller starts from an empty
  // table.
  digests.clear();
  const QString base =
      path + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const AsideFile::Kept kept = AsideFile::moveAside(path, base);
  if (kept) {
    Log::error(QStringLiteral("The stored file digests can't be read (%1); kept as \"%2\", hashing again")
                   .arg(failure, kept.path));
  } else {
    Log::error(QStringLiteral("The stored file digests \"%1\" can't be read (%2) or moved aside: %3")
                   .arg(path, failure, kept.error));
  }
  return digests;
}

bool FileDigestStore::save(const QString& path, const Digests& digests) {
  if (path.isEmpty()) return false;
  // A QHash has no useful order, so iterators are sorted instead of copied entries. They stay
  // valid because the table isn't changed here.
  std::vector<Digests::const_iterator> ordered;
  ordered.reserve(digests.size());
  for (auto it = digests.cbegin(); it != digests.cend(); ++it) ordered.push_back(it);
  std::sort(ordered.begin(), ordered.end(), [](auto a, auto b) { return a->sequence < b->sequence; });

  // QSaveFile writes to a temporary file and replaces the target only in commit(). Returning
  // before that leaves the previous store as it was.
  QSaveFile file(path);
  // The names of the user's files: for the user's eyes only.
  bool written = file.open(QIODevice::WriteOnly) &&
                 file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                 file.write(header + '\n') >= 0;
  QByteArray chunk;
  for (auto it = ordered.cbegin(); written && it != ordered.cend(); ++it) {
    const FileIdentity& identity = (*it)->identity;
    chunk += (*it)->hash.toLatin1() + ' ' + QByteArray::number(identity.size) + ' ' +
             QByteArray::number(identity.modificationNanoseconds) + ' ' + QByteArray::number(identity.device) + ' ' +
             QByteArray::number(identity.inode) + ' ' + (*it).key().toPercentEncoding("/") + '\n';
    // Lines are gathered into blocks of about 64 KiB to save on write calls; the last, partly
    // filled block is written after the loop.
    if (chunk.size() >= 64 * 1024) {
      written = file.write(chunk) >= 0;
      chunk.clear();
    }
  }
  // The conditions run in order: after a failed write, neither the remaining block nor the commit
  // is tried.
  if (!written || file.write(chunk) < 0 || !file.commit()) {
    Log::error(QStringLiteral("Can't store the file digests in \"%1\": %2").arg(path, file.errorString()));
    return false;
  }
  return true;
}

void FileDigestStore::trim(Digests& digests) {
  if (digests.size() <= maximumCount) return;
  std::vector<quint64> sequences;
  sequences.reserve(digests.size());
  for (const Digest& digest : std::as_const(digests)) sequences.push_back(digest.sequence);
  // With 50003 digests, cut is at index 3. nth_element() puts the fourth-lowest sequence there
  // without sorting the rest, and the entries below that value, the three oldest, are removed.
  const auto cut = sequences.begin() + (sequences.size() - maximumCount);
  std::nth_element(sequences.begin(), cut, sequences.end());
  const quint64 oldestKept = *cut;
  digests.removeIf([oldestKept](const Digests::iterator& it) { return it->sequence < oldestKept; });
}

}  // namespace kelvo
