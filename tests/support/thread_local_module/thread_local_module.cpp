// A module with thread-local data of its own, loaded at run time by
// kelvo_thread_local_end: each thread that reaches the data gets its own
// block of it, made at that thread's first touch.

extern "C" __attribute__((visibility("default"))) void* kelvoThreadLocalBlock() {
  // The module's only thread-local data, so the block starts with it.
  static thread_local struct {
    void* words[2];
  } block;
  return &block;
}
