#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kelvo::test {

// What another X client finds on the clipboard.
struct ClipboardContents {
  QStringList formats;
  // The data of every format that was asked for and is offered.
  QMap<QString, QByteArray> data;
};

// Reads the clipboard the way another program does: a second process (this
// test executable again, in a reader mode) connects to the same display and
// asks the clipboard owner for `formats` (every offered format when empty),
// while this process keeps serving the clipboard. Only gui tests (a
// QGuiApplication on X11) can use it. None when the reader fails.
std::optional<ClipboardContents> readClipboardFromAnotherProcess(const QStringList& formats = {});

// Another process takes the clipboard with `text` and exits, as when the
// user copies in another program. Returns whether it did.
bool writeClipboardFromAnotherProcess(const QString& text);

// Tests of several processes share one display and so one clipboard: a test
// that writes and reads it back holds this lock meanwhile.
class ClipboardTestLock {
 public:
  ClipboardTestLock();
  ~ClipboardTestLock();
  ClipboardTestLock(const ClipboardTestLock&) = delete;
  ClipboardTestLock& operator=(const ClipboardTestLock&) = delete;

 private:
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace kelvo::test
