#pragma once

namespace kelvo {

// The stored index of recognised texts, as far as the settings need it.
// Container key `ocrCacheService`; the text-recognition index implements it.
class OCRCacheService {
 public:
  virtual ~OCRCacheService() = default;
  // Removes the stored index file ("ocr_menu_items_data.json" in the
  // internal folder) and forgets the index. Cannot fail.
  virtual void clearCache() = 0;
};

}  // namespace kelvo
