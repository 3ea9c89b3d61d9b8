// kelvo-media-registry: brings GStreamer's plugin registry up to date (the
// rebuild runs gst-plugin-scanner for the plugins changed since it was
// written) and exits 0, or 1 where GStreamer is missing or fails. Kelvo runs
// it before it loads its media system, so that the rebuild is a process its
// end can kill.
#include <dlfcn.h>
#include <unistd.h>

int main() {
  void* gstreamer = ::dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!gstreamer) return 1;
  using InitCheck = int (*)(int* argc, char*** argv, void** error);
  const auto initCheck = reinterpret_cast<InitCheck>(::dlsym(gstreamer, "gst_init_check"));
  if (!initCheck) return 1;
  const bool done = initCheck(nullptr, nullptr, nullptr) != 0;
  // Nothing of the library is torn down: the registry is on disk, and the
  // process's end has nothing else to do.
  ::_exit(done ? 0 : 1);
}
