/*
 * Recognises images in a separate process, reached over a socket pair. A recognition starts the
 * process if none is running, sends the request line and the pixels, then collects reply lines
 * until the end of the reply. The process is kept for the next image after a complete reply, but a
 * cancelled or failed exchange kills it, and the next recognition starts a fresh one. A pid of 0
 * means that no process is running; killed processes wait in a list of their own until they can be
 * reaped without blocking.
 */
#include "platform/ocr/text_recognition_worker.h"

#include "platform/logging/log.h"
#include "platform/ocr/text_recognition_protocol.h"
#include "platform/process/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>


namespace kelvo {

namespace {

// How often a wait for the process looks at the recognition's cancellation.
constexpr int lookEveryMs = 20;

QString cancelledError() { return QStringLiteral("The text recognition was cancelled"); }

}  // namespace

TextRecognitionWorker::TextRecognitionWorker(std::string helper, QString languages)
    : helper_(std::move(helper)), languages_(std::move(languages)) {}

TextRecognitionWorker::~TextRecognitionWorker() {
  if (pid_ > 0) kill();
  reapKilled();
}

const std::string& TextRecognitionWorker::installedHelper() {
  static const std::string helper = helper_process::besideProgram("kelvo-text-recognition");
  return helper;
}

bool TextRecognitionWorker::start(QString* error) {
  int ends[2] = {-1, -1};
  // Close-on-exec keeps both ends out of other programs started from here; a copy held elsewhere
  // would hide the closing of the socket.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    *error = QStringLiteral("Can't start the text recognition worker: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its standard input and output are its end of the socket; the duplicates
  // lose the close-on-exec flag, the original does not.
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  const QByteArray languages = languages_.toUtf8();
  const QByteArray parent = QByteArray::number(::getpid());
  char* argv[] = {const_cast<char*>(helper_.c_str()), const_cast<char*>(languages.constData()),
                  const_cast<char*>(parent.constData()), nullptr};
  pid_t child = 0;
  // A group of its own, killed as one.
  const int spawnError = helper_process::spawnInGroupOfItsOwn(helper_, argv, &actions, &child);
  // Needed whether or not the spawn worked. This side's copy of the child's end is closed next, as
  // otherwise the worker's exit would never show as the end of the stream.
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (spawnError != 0) {
    ::close(ends[0]);
    *error = QStringLiteral("Can't start the text recognition worker %1: %2")
                 .arg(QString::fromStdString(helper_), QString::fromLocal8Bit(std::strerror(spawnError)));
    return false;
  }
  ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  // The members change only once everything has worked, so after a failed start the pid is still 0
  // and the next recognition tries again.
  pid_ = child;
  socket_ = ends[0];
  pending_.clear();
  Log::info(QStringLiteral("Text recognition worker %1 started for \"%2\"").arg(pid_).arg(languages_));
  return true;
}

OcrResult TextRecognitionWorker::recognize(const QImage& image) {
  reapKilled();
  // An empty image gives an empty result without an error, and no process is started for it.
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  if (image.width() > text_recognition::largestSide || image.height() > text_recognition::largestSide) {
    return {{}, QStringLiteral("The image is too large to recognise (%1 x %2 pixels)").arg(image.width()).arg(image.height())};
  }
  if (OcrCancellationScope::isCancelled()) return {{}, cancelledError()};
  QString error;
  if (pid_ == 0 && !start(&error)) {
    Log::error(error);
    return {{}, error};
  }

  const QImage pixels = text_recognition::opaqueRgb(image);
  const QByteArray request = text_recognition::requestLine(pixels.size());
  const qsizetype row = qsizetype(pixels.width()) * 3;
  Exchange exchange = send(request.constData(), request.size(), &error);
  // QImage pads rows to a multiple of four bytes, while the protocol has no padding. At a width of
  // 4 a row is 12 bytes and the image goes out in one piece; at a width of 5 a row has 15 bytes of
  // 16, so the rows are sent one by one.
  if (row == pixels.bytesPerLine()) {
    if (exchange == Exchange::done) {
      exchange = send(reinterpret_cast<const char*>(pixels.constBits()), row * pixels.height(), &error);
    }
  } else {
    for (int y = 0; y < pixels.height() && exchange == Exchange::done; ++y) {
      exchange = send(reinterpret_cast<const char*>(pixels.constScanLine(y)), row, &error);
    }
  }
  OcrResult result;
  if (exchange == Exchange::done) exchange = receive(result, &error);
  switch (exchange) {
    case Exchange::done:
      // An error reported by the worker itself also ends up here, inside the result. The exchange
      // was complete, so the process is kept.
      return result;
    case Exchange::cancelled:
      // The worker may still expect pixels or owe a reply, which would be taken for the answer to
      // the next image, so it can't be used again.
      kill();
      return {{}, cancelledError()};
    case Exchange::failed:
      break;
  }
  Log::error(error);
  kill();
  return {{}, error};
}

TextRecognitionWorker::Exchange TextRecognitionWorker::send(const char* data, qsizetype size, QString* error) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed socket into an error here; without it SIGPIPE would
    // by default end the program.
    const ssize_t sent = ::send(socket_, data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      data += sent;
      size -= sent;
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      // Copied first because endOf() sets the member to 0 when it reaps the process.
      const pid_t pid = pid_;
      *error = QStringLiteral("The text recognition worker %1 %2 before it had the image").arg(pid).arg(endOf());
      return Exchange::failed;
    }
    // Reached only when the socket takes no more bytes. Input is watched too, since the worker has
    // nothing to say before it has the whole image.
    pollfd ready{socket_, POLLOUT | POLLIN, 0};
    if (::poll(&ready, 1, lookEveryMs) < 0 && errno != EINTR) {
      *error = QStringLiteral("Can't wait for the text recognition worker: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return Exchange::failed;
    }
    if (OcrCancellationScope::isCancelled()) return Exchange::cancelled;
    // Tested before POLLIN, because a closed socket also counts as readable and would be reported
    // as an early answer.
    if (ready.revents & (POLLHUP | POLLERR)) {
      const pid_t pid = pid_;
      *error = QStringLiteral("The text recognition worker %1 %2 before it had the image").arg(pid).arg(endOf());
      return Exchange::failed;
    }
    if (ready.revents & POLLIN) {
      *error = QStringLiteral("The text recognition worker %1 answered before it had the image").arg(pid_);
      return Exchange::failed;
    }
  }
  return Exchange::done;
}

TextRecognitionWorker::Exchange TextRecognitionWorker::receive(OcrResult& result, QString* error) {
  using text_recognition::ReplyPart;
  const auto garbage = [&] {
    *error = QStringLiteral("The text recognition worker %1 answered something else than a result").arg(pid_);
    return Exchange::failed;
  };
  qint64 received = 0;
  char buffer[64 * 1024];
  for (;;) {
    qsizetype end = 0;
    // Uses up every complete line before reading more. From "line a 0,0,5,9\ndo" it takes the
    // first line and leaves "do" until the rest arrives.
    while ((end = pending_.indexOf('\n')) >= 0) {
      const ReplyPart part = text_recognition::readReplyLine(pending_.first(end), result);
      pending_.remove(0, end + 1);
      if (part == ReplyPart::garbage) return garbage();
      if (part == ReplyPart::end) {
        // Nothing comes after a reply but the next one.
        if (!pending_.isEmpty()) return garbage();
        return Exchange::done;
      }
    }
    // What is left here holds no line feed, so it is one unfinished line, and this limit bounds
    // how far it can grow.
    if (pending_.size() > text_recognition::longestReplyLine) return garbage();

    const ssize_t read = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (read > 0) {
      received += read;
      if (received > text_recognition::largestReply) return garbage();
      pending_.append(buffer, read);
      continue;
    }
    // A read of 0 means that the worker closed its end; errno says nothing in that case, so it is
    // tested first.
    if (read == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      const pid_t pid = pid_;
      *error = QStringLiteral("The text recognition worker %1 %2 before it answered").arg(pid).arg(endOf());
      return Exchange::failed;
    }
    if (read < 0 && errno == EINTR) continue;
    pollfd ready{socket_, POLLIN, 0};
    if (::poll(&ready, 1, lookEveryMs) < 0 && errno != EINTR) {
      *error = QStringLiteral("Can't wait for the text recognition worker: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return Exchange::failed;
    }
    if (OcrCancellationScope::isCancelled()) return Exchange::cancelled;
  }
}

QString TextRecognitionWorker::endOf() {
  int status = 0;
  // The socket can close before the process can be reaped. The pid then stays set, so that the
  // kill() which follows a failure still reaches it.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return QStringLiteral("ended");
  // Reaped here: its id is no longer ours to kill.
  pid_ = 0;
  if (WIFSIGNALED(status)) return QStringLiteral("was killed by signal %1").arg(WTERMSIG(status));
  return QStringLiteral("ended with status %1").arg(WEXITSTATUS(status));
}

void TextRecognitionWorker::kill() {
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    // Kept because a process just sent SIGKILL may not have ended yet, and waiting for it here
    // would block the caller.
    killed_.push_back(pid_);
  }
  pid_ = 0;
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  pending_.clear();
  reapKilled();
}

void TextRecognitionWorker::reapKilled() {
  killed_.erase(std::remove_if(killed_.begin(), killed_.end(),
                               [](pid_t pid) {
                                 // Gives 0 while the process is still ending, which keeps it in
                                 // the list for a later call. ECHILD means there is no such child
                                 // left to wait for, so the entry is dropped.
                                 const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
                                 return reaped == pid || (reaped < 0 && errno == ECHILD);
                               }),
                killed_.end());
}

}  // namespace kelvo
