#pragma once

#include "platform/ocr/ocr_engine.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <sys/types.h>

#include <string>
#include <vector>

namespace kelvo {

// A recognition process of the program's own (kelvo-text-recognition) with
// its models loaded, fed one image at a time. Loading the models and finding
// a page's layout cannot be interrupted inside a process; a process can be
// killed. The process starts at the first recognition and serves the next
// ones; one that crashes or answers something else than a result fails that
// recognition (logged) and the next recognition starts a fresh one.
//
// recognize() blocks the calling thread (never the main thread) and looks
// at the thread's OcrCancellationScope every 20 ms: once it says cancelled,
// the process's group is killed and the recognition ends at once, without
// waiting for the process to be gone. A process killed is reaped once it
// is, at a later call or at the end of this object; one still dying then is
// left to the system. Not thread-safe; use it on one thread.
class TextRecognitionWorker {
 public:
  // `helper`: the executable; `languages` as OcrEngine takes them.
  TextRecognitionWorker(std::string helper, QString languages);
  ~TextRecognitionWorker();

  TextRecognitionWorker(const TextRecognitionWorker&) = delete;
  TextRecognitionWorker& operator=(const TextRecognitionWorker&) = delete;

  OcrResult recognize(const QImage& image);

  // The process serving now; 0 before the first recognition and after one
  // that failed or was cancelled.
  pid_t processId() const { return pid_; }

  // kelvo-text-recognition beside this program's executable; empty when
  // there is none.
  static const std::string& installedHelper();

 private:
  enum class Exchange { done, cancelled, failed };

  bool start(QString* error);
  // Sends the whole of `data`; reads nothing (an answer before the image is
  // whole is no answer).
  Exchange send(const char* data, qsizetype size, QString* error);
  // Reads the reply into `result`.
  Exchange receive(OcrResult& result, QString* error);
  // Kills the process's group; it is reaped now if it is gone, else later.
  void kill();
  void reapKilled();
  // How the process ended: "ended with status 3", "was killed by signal
  // 11" once reaped (it is then no longer ours), else "ended".
  QString endOf();

  const std::string helper_;
  const QString languages_;
  pid_t pid_ = 0;
  int socket_ = -1;
  // What the process sent after the last line read.
  QByteArray pending_;
  std::vector<pid_t> killed_;
};

}  // namespace kelvo
