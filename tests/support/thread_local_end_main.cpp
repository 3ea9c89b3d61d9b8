// A program that ends while one of its threads holds a block of thread-local
// data of a module it loaded at run time, for the test of the leak check at a
// process's end. The block it keeps is one that starts 16 bytes into a page:
// the leak checker of the sanitizers in this build takes a block placed there
// for one with a header of the C library's older kind in front, and reads an
// address and a size from what is really its allocator's record of the block.
// It loads the module named by its first argument, starts threads one at a
// time until one finds its block there, keeps that one waiting, prints "held"
// and returns from main with it still waiting. Status 3 when no thread found
// its block there.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace {

constexpr int attempts = 20000;
constexpr std::uintptr_t pageSize = 4096;
constexpr std::uintptr_t misreadOffset = 16;

enum : int { looking, elsewhere, held };
// Where the current thread found its block; outlives the held thread's
// last touch of it.
std::atomic<int> found{looking};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
    return 2;
  }
  void* module = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "can't load %s: %s\n", argv[1], ::dlerror());
    return 2;
  }
  const auto block = reinterpret_cast<void* (*)()>(::dlsym(module, "kelvoThreadLocalBlock"));
  int hold[2];
  if (!block || ::pipe(hold) != 0) return 2;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    found = looking;
    std::thread thread([block, waitOn = hold[0]] {
      const auto at = reinterpret_cast<std::uintptr_t>(block());
      const bool there = at % pageSize == misreadOffset;
      found = there ? held : elsewhere;
      found.notify_one();
      if (!there) return;
      // Waits until the process is gone: nothing is ever written.
      char byte;
      while (::read(waitOn, &byte, 1) < 0) {
      }
    });
    found.wait(looking);
    if (found.load() == held) {
      thread.detach();
      std::printf("held after %d threads\n", attempt + 1);
      std::fflush(stdout);
      return 0;
    }
    thread.join();
  }
  std::printf("no thread found its block at that place in %d threads\n", attempts);
  return 3;
}
