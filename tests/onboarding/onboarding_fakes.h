/*
 * Lets a test drive the tutorial, the cards and the permission code without a real prompt, window
 * or account. The test sets public fields on a fake to choose its answers, runs the code, then
 * reads the lists that the fake filled in call order. Replies come back before the call returns,
 * so a delay seen in a test comes from the code under test. The card recorder differs: it stores
 * the action it is handed and leaves running it to the test.
 */
#pragma once

// Stand-ins for what the tutorial, the cards and the permissions use of the
// session and of the account.

#include "core/onboarding_service.h"
#include "core/user_account_store_service.h"
#include "onboarding/privacy_settings_presenter.h"
#include "platform/defaults/user_defaults.h"
#include "platform/permissions/device_authorization.h"
#include "platform/permissions/privacy_access.h"

#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <vector>

namespace kelvo::test {

// Device statuses set by the test; a request is answered at once with
// `answers` (granted by default) and turns the status into its answer.
class FakeDeviceAuthorization final : public DeviceAuthorization {
 public:
  DeviceAuthorizationStatus authorizationStatus(CaptureMediaType media) const override {
    const auto found = statuses.find(media);
    // A medium without an entry reads as never asked, so a fresh fake leads the code down its
    // request path.
    return found == statuses.end() ? DeviceAuthorizationStatus::notDetermined : found->second;
  }
  void requestAccess(CaptureMediaType media, Answer answer) override {
    requests.push_back(media);
    // The count check comes first because at() throws for a medium the test gave no answer for.
    const bool granted = answers.count(media) ? answers.at(media) : true;
    // The status is written before the answer is called, so a handler that reads
    // authorizationStatus already sees the new value.
    statuses[media] = granted ? DeviceAuthorizationStatus::authorized : DeviceAuthorizationStatus::denied;
    if (answer) answer(granted);
  }

  std::map<CaptureMediaType, DeviceAuthorizationStatus> statuses;
  std::map<CaptureMediaType, bool> answers;
  std::vector<CaptureMediaType> requests;
};

// The request answers and the preflight results are separate fields. With inputGranted false and
// inputAnswer true, a request returns true, yet the next preflight still says false until the test
// changes it.
class FakePrivacyAccess final : public PrivacyAccess {
 public:
  bool screenCapturePreflight() const override { return screenGranted; }
  bool requestScreenCaptureAccess() override {
    requests << QStringLiteral("screen");
    return screenAnswer;
  }
  bool listenEventPreflight() const override { return inputGranted; }
  bool requestListenEventAccess() override {
    requests << QStringLiteral("input");
    return inputAnswer;
  }

  bool screenGranted = true;
  bool inputGranted = true;
  bool screenAnswer = false;
  bool inputAnswer = false;
  QStringList requests;
};

// Records, in order, what the user would have been shown.
class RecordingPrivacySettings final : public PrivacySettingsPresenter {
 public:
  void openPrivacySettings(const std::optional<QString>& anchor) override {
    // A missing anchor is recorded as "-", so it can be told from a named one such as "settings
    // Camera".
    shown << QStringLiteral("settings ") + anchor.value_or(QStringLiteral("-"));
  }
  void showAlert(const QString& message, const QString& informativeText, const QString&) override {
    shown << QStringLiteral("alert ") + message + QStringLiteral(" | ") + informativeText;
  }
  QStringList shown;
};

// An account store whose defaults live in a temporary file.
class TutorialAccountStore final : public UserAccountStoreService {
 public:
  TutorialAccountStore() : defaults_(folder_.filePath(QStringLiteral("defaults.json"))) {}
  std::optional<User> user() const override { return std::nullopt; }
  std::optional<QString> authToken() const override { return std::nullopt; }
  bool setAuthToken(const std::optional<QString>&) override { return false; }
  UserDefaults& storage() const override { return defaults_; }
  // The handler runs inside this call, so code after whenLoaded can count on its effects.
  void whenLoaded(std::function<void()> handler) override { handler(); }

  // A key that was never written reads as not finished.
  bool finishedTutorial() const { return defaults_.boolForKey(QStringLiteral("finishedTutorial")).value_or(false); }

 private:
  // Must stay declared before defaults_: the constructor builds the file path from this folder,
  // and members are destroyed in reverse order, so the folder outlives the defaults kept in it.
  QTemporaryDir folder_;
  // Mutable because storage() is const but hands out a reference through which callers may write.
  mutable UserDefaults defaults_;
};

// Records the permission cards asked for and keeps their actions.
class RecordingOnboarding final : public OnboardingService {
 public:
  struct Card {
    QString kind;
    bool rejected = false;
    // Kept but not run here; the test calls it to play the user pressing the card's button.
    CardAction action;
  };
  void showScreenRecordingPermissionCardIfNeeded() override {}
  QWidget* initialWindow() override { return nullptr; }
  QWidget* initialWindowIfMade() const override { return nullptr; }
  QWidget* currentWindow() const override { return nullptr; }
  void showCaptureModesCard(const std::optional<QRectF>&) override {}
  void showScreenRecordingCard(bool rejected, CardAction action) override {
    cards.push_back({QStringLiteral("screen"), rejected, std::move(action)});
  }
  void showMicrophoneCard(bool rejected, CardAction action) override {
    cards.push_back({QStringLiteral("microphone"), rejected, std::move(action)});
  }
  void showCameraCard(bool rejected, CardAction action) override {
    cards.push_back({QStringLiteral("camera"), rejected, std::move(action)});
  }
  // Gives one entry per card in the order asked for, for example "camera" or "camera rejected".
  QStringList shown() const {
    QStringList names;
    for (const Card& card : cards) names << card.kind + (card.rejected ? QStringLiteral(" rejected") : QString());
    return names;
  }
  std::vector<Card> cards;
};

}  // namespace kelvo::test
