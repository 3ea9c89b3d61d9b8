#include "library/services.h"

#include "core/service_keys.h"
#include "library/copy_restored_files_manager.h"
#include "library/ocr_items_manager.h"
#include "library/pasteboard_input_manager.h"
#include "library/screen_capture_store.h"
#include "library/screen_captures_manager.h"
#include "library/text_recognizer.h"
#include "library/thumbnails_creator.h"
#include "library/user_notifications_manager.h"
#include "platform/container/container.h"

namespace kelvo {

void registerLibraryServices(Container& container) {
  using namespace service_keys;
  // The capture store and the recordings restored at launch.
  container.registerFactory<ScreenCaptureStoreService>(screenCaptureStoreService,
                                                       [&container] { return ScreenCaptureStore::create(container); });
  container.registerFactory<CopyRestoredFilesService>(copyRestoredFilesService, [&container] {
    return std::make_shared<CopyRestoredFilesManager>(std::make_shared<ScreenCapturesManager>(container), container);
  });
  // Finished recordings into the library, uploaded or put on the clipboard.
  container.registerFactory<ScreenCapturesService>(screenCapturesService,
                                                   [&container] { return std::make_shared<ScreenCapturesManager>(container); });

  // Text recognition: the recogniser behind every OCR feature, and the
  // index of the captures' texts that the capture list searches.
  container.registerFactory<TextRecognizerService>(textRecognizerService,
                                                   [&container] { return std::make_shared<TextRecognizer>(container); });
  container.registerFactory<OCRItemsService>(ocrItemsService,
                                             [&container] { return OCRItemsManager::create(container); });
  container.registerFactory<OCRCacheService>(
      ocrCacheService, [&container] { return container.resolve<OCRItemsService>(ocrItemsService); });

  // Pasteboard intake: pastes into the capture list.
  container.registerFactory<PasteboardInputService>(
      pasteboardInputService, [&container] { return std::make_shared<PasteboardInputManager>(container); });

  // Thumbnails and user notifications: previews of capture files, and the
  // notifications posted to the desktop's notification server.
  container.registerFactory<ThumbnailsService>(thumbnailsService, [] { return std::make_shared<ThumbnailsCreator>(); });
  container.registerFactory<UserNotificationsService>(
      userNotificationsService, [&container] { return std::make_shared<UserNotificationsManager>(container); });
}

}  // namespace kelvo
