#include "core/text_recognition_flow_manager.h"

#include "core/alerts_presenter.h"
#include "core/pasteboard_helper.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "core/user_notifications_service.h"
#include "library/ocr_test_images.h"
#include "library/text_recognizer.h"
#include "platform/container/container.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/main_queue.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

namespace kelvo {
namespace {

class RecordingPasteboard final : public PasteboardHelperService {
 public:
  bool copyFile(const QUrl&) override { return false; }
  bool copyURLs(const QList<QUrl>&) override { return false; }
  bool copyText(const QString& text) override {
    EXPECT_TRUE(MainQueue::isMainThread()) << "the clipboard is written on the GUI thread";
    // Returns before the text is recorded, so a refused copy leaves no trace in texts.
    if (refuse) return false;
    texts.append(text);
    return true;
  }
  bool refuse = false;
  QStringList texts;
};

// The lock lets send() be called from a thread other than the one that polls cases(), which hands
// out a copy so that the caller never holds a reference into the guarded list.
class RecordingNotifications final : public UserNotificationsService {
 public:
  void send(NotificationType type, ScreenCapturePtr) override {
    std::lock_guard lock(mutex);
    sent.append(type.kind());
  }
  QList<NotificationType::Case> cases() {
    std::lock_guard lock(mutex);
    return sent;
  }
  std::mutex mutex;
  QList<NotificationType::Case> sent;
};

// The list has no lock, so alerts must arrive on the thread that runs the test and reads them.
class RecordingAlerts final : public AlertsPresenterService {
 public:
  void presentError(const QString& message) override { messages.append(message); }
  void present(const LocalizedError& error) override { messages.append(error.localizedDescription()); }
  QStringList messages;
};

class TextRecognitionFlowManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.json")));
    // Settings takes the defaults by reference, so they are created first. The flow comes last,
    // when the container can already supply each service registered here.
    settings_ = std::make_shared<Settings>(QStringLiteral("links.test"), *defaults_, container_);
    using namespace service_keys;
    container_.registerFactory<SettingsService>(settingsService, [this] { return settings_; });
    container_.registerFactory<TextRecognizerService>(textRecognizerService,
                                                      [this] { return std::make_shared<TextRecognizer>(container_); });
    container_.registerFactory<PasteboardHelperService>(pasteboardHelperService, [this] { return pasteboard_; });
    container_.registerFactory<UserNotificationsService>(userNotificationsService, [this] { return notifications_; });
    container_.registerFactory<AlertsPresenterService>(alertsPresenterService, [this] { return alerts_; });
    flow_ = std::make_unique<TextRecognitionFlowManager>(container_);
  }

  // The wait keeps processing events, so work posted to the GUI thread can run meanwhile. The
  // count covers all outcomes since SetUp, not just new ones, and false means that 30 seconds
  // passed without reaching it.
  bool waitForOutcomes(qsizetype count) {
    return QTest::qWaitFor([&] { return notifications_->cases().size() + alerts_->messages.size() >= count; }, 30000);
  }

  QTemporaryDir dir_;
  Container container_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<Settings> settings_;
  std::shared_ptr<RecordingPasteboard> pasteboard_ = std::make_shared<RecordingPasteboard>();
  std::shared_ptr<RecordingNotifications> notifications_ = std::make_shared<RecordingNotifications>();
  std::shared_ptr<RecordingAlerts> alerts_ = std::make_shared<RecordingAlerts>();
  std::unique_ptr<TextRecognitionFlowManager> flow_;
};

TEST_F(TextRecognitionFlowManagerTest, CopiesTextsInStartOrderAndNotifies) {
  flow_->recognizeText(test::renderTextImage({QStringLiteral("First copied line")}).image);
  // Started without waiting for the first, so the order of the copied texts is really put to the
  // test.
  flow_->recognizeText(test::renderTextImage({QStringLiteral("Second copied line")}).image);
  ASSERT_TRUE(waitForOutcomes(2));
  ASSERT_EQ(pasteboard_->texts.size(), 2);
  EXPECT_EQ(pasteboard_->texts[0], QStringLiteral("First copied line\n")) << "one line, with its line feed";
  EXPECT_EQ(pasteboard_->texts[1], QStringLiteral("Second copied line\n"));
  EXPECT_EQ(notifications_->cases(),
            (QList{NotificationType::Case::textRecognized, NotificationType::Case::textRecognized}));
  EXPECT_TRUE(alerts_->messages.isEmpty());
}

TEST_F(TextRecognitionFlowManagerTest, BlankImageLeavesTheClipboardAlone) {
  QImage blank(600, 200, QImage::Format_RGB32);
  blank.fill(Qt::white);
  flow_->recognizeText(blank);
  ASSERT_TRUE(waitForOutcomes(1));
  EXPECT_EQ(notifications_->cases(), QList{NotificationType::Case::textNotRecognized});
  EXPECT_TRUE(pasteboard_->texts.isEmpty());
}

TEST_F(TextRecognitionFlowManagerTest, FailuresBecomeAlerts) {
  // A null image ends in an alert instead of a notification.
  flow_->recognizeText(QImage());
  ASSERT_TRUE(waitForOutcomes(1));
  EXPECT_EQ(alerts_->messages, QStringList{QStringLiteral("Can't get image from selection area")});

  pasteboard_->refuse = true;
  flow_->recognizeText(test::renderTextImage({QStringLiteral("Refused text")}).image);
  // Two, because the alert for the null image is still counted.
  ASSERT_TRUE(waitForOutcomes(2));
  EXPECT_EQ(alerts_->messages.last(), QStringLiteral("The text was recognized but can't be copied to pasteboard. "
                                                     "Please try to restart Kelvo or your machine."));
  EXPECT_TRUE(notifications_->cases().isEmpty()) << "no notification after an alert";
}

}  // namespace
}  // namespace kelvo
