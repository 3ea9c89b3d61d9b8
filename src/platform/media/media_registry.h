#pragma once

namespace kelvo::media_registry {

// How bringing GStreamer's plugin registry up to date in a child process
// ended.
enum class Outcome {
  // The child wrote or found it up to date: loading it here scans nothing.
  upToDate,
  // No child could do it (none installed, it failed or crashed): loading it
  // here rebuilds it as GStreamer does.
  notDone,
  // The queue running the caller was cancelled: the child was killed and
  // nothing was written.
  stopped,
};

// Runs kelvo-media-registry, installed beside this program, and waits for
// it on the calling thread (never the main thread). A rebuild takes seconds
// after plugins changed and cannot be interrupted inside this process; the
// child, with the scanner it starts, is killed as soon as the queue running
// the caller is cancelled. GStreamer writes its registry by renaming a
// finished copy, so a killed rebuild leaves the old one.
Outcome updateInChildProcess();

}  // namespace kelvo::media_registry
