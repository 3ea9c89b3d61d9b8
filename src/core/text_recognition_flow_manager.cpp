/*
 * Takes an image through recognition on a serial queue, then to the clipboard and a message to the
 * user. The work runs on a shared Core instead of the manager, so that blocks still queued need
 * not keep the manager alive. Errors and clipboard work hop to the main queue, while the
 * notification for blank text is sent straight from the thread that delivers the result.
 */
#include "core/text_recognition_flow_manager.h"

#include "core/alerts_presenter.h"
#include "core/notification_type.h"
#include "core/pasteboard_helper.h"
#include "core/service_keys.h"
#include "core/text_recognizer_service.h"
#include "core/user_notifications_service.h"
#include "platform/dispatch/dispatch_labels.h"
#include "platform/dispatch/main_queue.h"

namespace kelvo {

struct TextRecognitionFlowManager::Core {
  std::shared_ptr<TextRecognizerService> textRecognizerService;
  std::shared_ptr<UserNotificationsService> userNotificationService;
  std::shared_ptr<PasteboardHelperService> pasteboardHelperService;
  std::shared_ptr<AlertsPresenterService> alertPresenterService;

  void presentError(const QString& message) const {
    // Captures only the presenter, so the alert still appears if the Core is gone by the time the
    // main queue gets to it.
    MainQueue::async([alerts = alertPresenterService, message] { alerts->presentError(message); });
  }

  void showResult(NotificationType::Case type) const { userNotificationService->send(NotificationType::of(type)); }

  // `self` must own this very object: the posted block holds it, which keeps the services alive
  // until the copy is done.
  void handleRecognizedText(const std::shared_ptr<const Core>& self, const QString& text) const {
    // Trimming serves the test only: "\n" counts as no text, but "Hi\n" is copied with its line
    // feed.
    if (text.trimmed().isEmpty()) {
      showResult(NotificationType::Case::textNotRecognized);
      return;
    }
    // The clipboard belongs to the GUI thread. Posted, not waited for: the
    // owner may be waiting for this queue on the main thread.
    MainQueue::async([self, text] {
      if (!self->pasteboardHelperService->copyText(text)) {
        self->alertPresenterService->presentError(QStringLiteral(
            "The text was recognized but can't be copied to pasteboard. Please try to restart Kelvo or your machine."));
        return;
      }
      self->showResult(NotificationType::Case::textRecognized);
    });
  }
};

TextRecognitionFlowManager::TextRecognitionFlowManager(Container& container)
    : textRecognitionQueue_(QString::fromLatin1(kTextRecognitionQueueLabel)),
      core_(std::make_shared<Core>(Core{
          container.resolve<TextRecognizerService>(service_keys::textRecognizerService),
          container.resolve<UserNotificationsService>(service_keys::userNotificationsService),
          container.resolve<PasteboardHelperService>(service_keys::pasteboardHelperService),
          container.resolve<AlertsPresenterService>(service_keys::alertsPresenterService)})) {}

TextRecognitionFlowManager::~TextRecognitionFlowManager() { core_.reset(); }

void TextRecognitionFlowManager::recognizeText(const QImage& image) {
  // Only this entry point checks for a null image; recognizeImage() passes on what it gets.
  if (image.isNull()) {
    core_->presentError(QStringLiteral("Can't get image from selection area"));
    return;
  }
  recognizeImage(image);
}

void TextRecognitionFlowManager::recognizeImage(const QImage& image) {
  // A weak reference, so a block that starts after the destructor has released the Core returns
  // without doing anything.
  textRecognitionQueue_.async([weak = std::weak_ptr<Core>(core_), image] {
    const auto core = weak.lock();
    if (!core) return;
    core->textRecognizerService->recognizeText(image, [weak](TextResult result) {
      const auto current = weak.lock();
      if (!current) return;
      if (!result.ok()) {
        current->presentError(result.error().localizedDescription());
        return;
      }
      current->handleRecognizedText(current, result.value());
    });
  });
}

}  // namespace kelvo
