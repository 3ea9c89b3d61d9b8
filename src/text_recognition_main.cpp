// kelvo-text-recognition <languages> <program's process id>: Kelvo's text
// recognition worker. Loads the engine for the languages, then recognises
// the images the program sends on standard input, one at a time, and
// answers each on standard output (platform/ocr/text_recognition_protocol.h).
// The end of its input ends it; so does the end of the program's thread that
// started it. Kelvo kills it when a recognition under way is no longer
// wanted: loading the models and finding a page's layout cannot be
// interrupted otherwise.
#include "platform/ocr/ocr_engine.h"
#include "platform/ocr/text_recognition_protocol.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

using namespace kelvo;

namespace {

// Reads `size` bytes; false at the end of the input or on an error.
bool readExactly(char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t read = ::read(STDIN_FILENO, data, static_cast<size_t>(size));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) return false;
    data += read;
    size -= read;
  }
  return true;
}

// The next line without its line feed; none at the end of the input, on an
// error or past `longest` bytes.
std::optional<QByteArray> readLine(qsizetype longest) {
  QByteArray line;
  char c = 0;
  while (readExactly(&c, 1)) {
    if (c == '\n') return line;
    if (line.size() >= longest) return std::nullopt;
    line.append(c);
  }
  return std::nullopt;
}

bool writeAll(const QByteArray& data) {
  const char* next = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, next, static_cast<size_t>(left));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    left -= written;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  // Ends with the thread that started it, whatever becomes of that thread.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (QByteArray::number(::getppid()) != QByteArray(argv[2])) ::_exit(0);

  const std::unique_ptr<OcrEngine> engine = OcrEngine::loadHere(QString::fromUtf8(argv[1]));
  for (;;) {
    const std::optional<QByteArray> request = readLine(text_recognition::longestRequestLine);
    if (!request) break;
    const std::optional<QSize> size = text_recognition::readRequestLine(*request);
    if (!size) ::_exit(3);
    QImage image(*size, QImage::Format_RGB888);
    if (image.isNull()) ::_exit(4);
    const qsizetype row = qsizetype(size->width()) * 3;
    for (int y = 0; y < size->height(); ++y) {
      if (!readExactly(reinterpret_cast<char*>(image.scanLine(y)), row)) ::_exit(0);
    }
    const OcrResult result = engine->recognize(image);
    QByteArray reply;
    if (result.ok()) {
      for (const OcrLine& line : result.lines) reply += text_recognition::replyLine(line);
      reply += text_recognition::replyEnd();
    } else {
      reply = text_recognition::replyError(result.error);
    }
    if (!writeAll(reply)) break;
  }
  // Nothing of the engine needs ending: the process's end frees it all.
  ::_exit(0);
}
