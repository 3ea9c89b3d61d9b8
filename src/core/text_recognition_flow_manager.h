#pragma once

#include "platform/container/container.h"
#include "platform/dispatch/dispatch_queue.h"

#include <QImage>
#include <QString>

#include <memory>

namespace kelvo {

class AlertsPresenterService;
class PasteboardHelperService;
class TextRecognizerService;
class UserNotificationsService;

// Copies the text of an image to the clipboard and tells the user: the
// notification textRecognized, textNotRecognized when nothing but white
// space was found, or an error alert. Not a service: each owner (capture
// session, image editor, capture list) makes its own, and its recognitions
// run one at a time, in order, on its own serial queue.
class TextRecognitionFlowManager {
 public:
  // Takes `textRecognizerService`, `userNotificationsService`,
  // `pasteboardHelperService` and `alertsPresenterService` from `container`.
  explicit TextRecognitionFlowManager(Container& container = Container::shared());
  // Recognitions not yet started are dropped; one that runs finishes without
  // telling the user.
  ~TextRecognitionFlowManager();

  TextRecognitionFlowManager(const TextRecognitionFlowManager&) = delete;
  TextRecognitionFlowManager& operator=(const TextRecognitionFlowManager&) = delete;

  // Main thread. A null image gives the alert "Can't get image from
  // selection area".
  void recognizeText(const QImage& image);
  // Schedules the recognition and returns at once; any thread.
  void recognizeImage(const QImage& image);

 private:
  struct Core;

  DispatchQueue textRecognitionQueue_;
  // Declared after the queue: released first, so blocks the queue still
  // runs while it is destroyed find it gone.
  std::shared_ptr<Core> core_;
};

}  // namespace kelvo
