// A stand-in for kelvo-text-recognition that takes requests as the worker
// does and answers as $KELVO_FAKE_TEXT_RECOGNITION says:
//   answer     the line "Hi" with a box for each letter, then the end
//   crash      takes the image, then dies of SIGSEGV
//   exit       takes the image, then exits without a word
//   garbage    takes the image, answers a line of no kind the protocol has
//   miscounted takes the image, answers a line with fewer boxes than units
//   endless    takes the image, answers bytes without ever a line feed
//   twice      takes the image, answers the end twice
//   early      answers before it took the image, then waits
//   hold       takes the image and never answers
//   deaf       takes nothing and never answers
// It reads what it is sent with plain reads, as the worker does.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool readExactly(char* data, size_t size) {
  while (size > 0) {
    const ssize_t read = ::read(STDIN_FILENO, data, size);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) return false;
    data += read;
    size -= static_cast<size_t>(read);
  }
  return true;
}

void say(const std::string& text) {
  const char* next = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, next, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) ::_exit(0);
    next += written;
    left -= static_cast<size_t>(written);
  }
}

// Takes one request: its line, then its pixels.
bool takeImage() {
  std::string line;
  char c = 0;
  while (readExactly(&c, 1) && c != '\n') line += c;
  if (c != '\n') return false;
  int width = 0;
  int height = 0;
  if (std::sscanf(line.c_str(), "image %d %d", &width, &height) != 2 || width <= 0 || height <= 0) return false;
  std::vector<char> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    if (!readExactly(row.data(), row.size())) return false;
  }
  return true;
}

}  // namespace

int main() {
  const char* asked = std::getenv("KELVO_FAKE_TEXT_RECOGNITION");
  const std::string behaviour = asked ? asked : "answer";
  if (behaviour == "early") say("done\n");
  if (behaviour == "early" || behaviour == "deaf") {
    for (;;) ::pause();
  }
  while (takeImage()) {
    if (behaviour == "answer") {
      say("line Hi 10,10,8,12 20,10,4,12\ndone\n");
    } else if (behaviour == "crash") {
      // As the system ends it, not as a sanitizer would report it.
      ::signal(SIGSEGV, SIG_DFL);
      ::raise(SIGSEGV);
    } else if (behaviour == "exit") {
      ::_exit(0);
    } else if (behaviour == "garbage") {
      say("words Hi\n");
    } else if (behaviour == "miscounted") {
      say("line Hi 10,10,8,12\ndone\n");
    } else if (behaviour == "endless") {
      const std::string bytes(4096, 'x');
      for (;;) say(bytes);
    } else if (behaviour == "twice") {
      say("done\ndone\n");
    } else {
      for (;;) ::pause();
    }
  }
  return 0;
}
