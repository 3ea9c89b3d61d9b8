#pragma once

namespace kelvo {

// Moves the recordings left in the internal "videos" folder into the capture
// library. Container key `copyRestoredFilesService`.
class CopyRestoredFilesService {
 public:
  virtual ~CopyRestoredFilesService() = default;

  // Main thread. Every entry of "videos" whose name ends, in any case, in
  // ".mp4" or ".mov" is moved into the user files folder under a free name
  // with its modification date stamped; a file that cannot be moved stays
  // for the next run. A missing internal folder is logged and recorded, a
  // "videos" folder that cannot be listed is logged.
  virtual void restoreFiles() = 0;
};

}  // namespace kelvo
