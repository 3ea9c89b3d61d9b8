// The popover tutorial's state: when it is offered, what accepting and
// declining it do, and the permission cards it walks through.
#include "onboarding/tutorial_manager.h"

#include "core/service_keys.h"
#include "menubar/menubar_fakes.h"
#include "onboarding/device_permission_manager.h"
#include "onboarding_fakes.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

using test::FakeDeviceAuthorization;
using Status = DeviceAuthorizationStatus;

// Makes several passes so that a step which posts a further step is also carried out before the
// checks. processEvents doesn't wait for new events, so passes with nothing pending return at
// once.
void drainMainQueue() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Runs the real TutorialManager and the real DevicePermissionManager over one shared fake
// authorization. A status set by a test is thus seen by both, and a request made from a card shows
// up in the same fake.
class TutorialManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The capture store is built on this directory's path. A fatal failure in SetUp also keeps the
    // test body from running.
    ASSERT_TRUE(captures.isValid());
    store = std::make_shared<test::FakeCaptureStore>(captures.path(), std::make_shared<test::FakeShareStatesService>());
    // These factories hand out the fixture's own objects, so what the manager stores or shows can
    // be inspected through the members.
    container.registerFactory<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService, [this] { return store; });
    container.registerFactory<UserAccountStoreService>(service_keys::userAccountStoreService, [this] { return account; });
    container.registerFactory<OnboardingService>(service_keys::onboardingService, [this] { return onboarding; });
    // Builds a new object on each call, which loses nothing the tests look at: the statuses,
    // answers and requests live in the shared authorization.
    container.registerFactory<DevicePermissionService>(service_keys::devicePermissionService, [this] {
      return std::make_shared<DevicePermissionManager>(authorization);
    });
    manager = std::make_shared<TutorialManager>(container, authorization, settings);
    subscription = manager->tutorialStateChange().sink([this](const TutorialStateChange& change) {
      changes.push_back(change);
    });
  }

  // The microphone comes first, as it does in the walk through the cards.
  void setStatuses(Status microphone, Status camera) {
    authorization->statuses[CaptureMediaType::audio] = microphone;
    authorization->statuses[CaptureMediaType::video] = camera;
  }
  // Presses the bottom button of the card shown last.
  void pressLastCard() {
    ASSERT_FALSE(onboarding->cards.empty());
    // Copied out of the card before it is called: the action may show another card, and growing
    // the list could move the element that the function is being run from.
    auto action = onboarding->cards.back().action;
    ASSERT_TRUE(action);
    action();
    drainMainQueue();
  }

  QTemporaryDir captures;
  Container container;
  std::shared_ptr<test::FakeCaptureStore> store;
  std::shared_ptr<test::TutorialAccountStore> account = std::make_shared<test::TutorialAccountStore>();
  std::shared_ptr<test::RecordingOnboarding> onboarding = std::make_shared<test::RecordingOnboarding>();
  std::shared_ptr<FakeDeviceAuthorization> authorization = std::make_shared<FakeDeviceAuthorization>();
  std::shared_ptr<test::RecordingPrivacySettings> settings = std::make_shared<test::RecordingPrivacySettings>();
  std::shared_ptr<TutorialManager> manager;
  std::vector<TutorialStateChange> changes;
  // Declared after the manager and the list of changes, so it is destroyed before both. The sink
  // behind it writes to that list.
  Cancellable subscription;
};

// All three conditions must hold. Each case after the first breaks just one of them, so a failure
// points at the condition concerned. The microphone's status is left unset, as it plays no part in
// the offer.
TEST_F(TutorialManagerTest, ShownOnlyWhileTheLibraryIsEmptyUnfinishedAndTheCameraAllowed) {
  struct Case {
    const char* name;
    bool empty;
    bool finished;
    Status camera;
    bool shown;
  } cases[] = {
      {"all three", true, false, Status::authorized, true},
      {"a capture", false, false, Status::authorized, false},
      {"finished", true, true, Status::authorized, false},
      {"camera not asked", true, false, Status::notDetermined, false},
      {"camera denied", true, false, Status::denied, false},
      {"no camera", true, false, Status::restricted, false},
  };
  for (const Case& c : cases) {
    store->setURLs(c.empty ? QSet<QUrl>{} : QSet<QUrl>{QUrl::fromLocalFile(captures.filePath(QStringLiteral("a.png")))});
    // Writes the stored flag directly, without going through the manager's own ways of finishing,
    // so the key has to match the one that the account store reads.
    account->storage().setBool(QStringLiteral("finishedTutorial"), c.finished);
    authorization->statuses[CaptureMediaType::video] = c.camera;
    EXPECT_EQ(manager->shouldShowTutorial(), c.shown) << c.name;
    EXPECT_EQ(manager->isStoreEmpty(), c.empty) << c.name;
    EXPECT_EQ(manager->finishedTutorial(), c.finished) << c.name;
  }
}

TEST_F(TutorialManagerTest, AcceptingWithBothDevicesAllowedStartsAtOnceWithoutCards) {
  setStatuses(Status::authorized, Status::authorized);
  manager->didTapGreat();
  drainMainQueue();
  EXPECT_EQ(changes, std::vector{TutorialStateChange::started});
  EXPECT_TRUE(onboarding->cards.empty());
  // Starting is not finishing: the flag stays false until the tutorial is declined or completed in
  // some other way.
  EXPECT_FALSE(account->finishedTutorial());
}

TEST_F(TutorialManagerTest, AcceptingWalksThroughTheMicrophoneCardThenTheCameraCardOfItsOwn) {
  setStatuses(Status::notDetermined, Status::notDetermined);
  manager->didTapGreat();
  drainMainQueue();
  EXPECT_EQ(onboarding->shown(), QStringList{QStringLiteral("microphone")});
  EXPECT_TRUE(authorization->requests.empty()) << "nothing is asked before the card's button";

  // The microphone is granted, as no answer was set for it, and that leads to the next card. The
  // walk is driven by the answers, and `started` has to wait for the last of them.
  pressLastCard();
  EXPECT_EQ(authorization->requests, std::vector{CaptureMediaType::audio});
  // The camera step shows the camera's card, not another one.
  EXPECT_EQ(onboarding->shown(), (QStringList{QStringLiteral("microphone"), QStringLiteral("camera")}));
  EXPECT_TRUE(changes.empty());

  pressLastCard();
  EXPECT_EQ(authorization->requests, (std::vector{CaptureMediaType::audio, CaptureMediaType::video}));
  EXPECT_EQ(changes, std::vector{TutorialStateChange::started});
  // This can only be true with the camera authorized, so the granted request has also moved its
  // status on from notDetermined.
  EXPECT_TRUE(manager->shouldShowTutorial());
}

TEST_F(TutorialManagerTest, ARefusedDeviceShowsItsRejectedCardWhoseButtonExplainsAndNothingStarts) {
  // Refused at the prompt.
  setStatuses(Status::authorized, Status::notDetermined);
  // Makes the prompt itself end in a refusal. The microphone is already allowed and gets no card,
  // so the first press is on the camera's card and the second on the rejected one.
  authorization->answers[CaptureMediaType::video] = false;
  manager->didTapGreat();
  drainMainQueue();
  pressLastCard();
  EXPECT_EQ(onboarding->shown(), (QStringList{QStringLiteral("camera"), QStringLiteral("camera rejected")}));
  pressLastCard();
  EXPECT_EQ(settings->shown, QStringList{QStringLiteral("settings Camera")});
  EXPECT_TRUE(changes.empty());

  // Denied before: straight to the rejected card.
  onboarding->cards.clear();
  settings->shown.clear();
  // The camera is allowed here, yet a denied microphone alone is enough to end the walk at its
  // rejected card.
  setStatuses(Status::denied, Status::authorized);
  manager->didTapGreat();
  drainMainQueue();
  EXPECT_EQ(onboarding->shown(), QStringList{QStringLiteral("microphone rejected")});
  pressLastCard();
  EXPECT_EQ(settings->shown, QStringList{QStringLiteral("settings Microphone")});
  EXPECT_TRUE(changes.empty());
}

// A restricted status stands for a device that isn't there. Neither a prompt nor the settings
// could help, so no card is shown, and the allowed camera doesn't make the tutorial start.
TEST_F(TutorialManagerTest, AMissingDeviceStopsTheWalkSilently) {
  setStatuses(Status::restricted, Status::authorized);
  manager->didTapGreat();
  drainMainQueue();
  EXPECT_TRUE(onboarding->cards.empty());
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(authorization->requests.empty());
}

TEST_F(TutorialManagerTest, DecliningFinishesAtOnceAndAsksForWhatTheCameraStillLacks) {
  // Camera allowed: no card, just the flag and `finished`.
  setStatuses(Status::notDetermined, Status::authorized);
  // The queue isn't drained here, so the flag and the change must both be in place when the call
  // returns. The undetermined microphone brings up no card, since only the camera's status decides
  // that.
  manager->didTapNoThanks();
  EXPECT_TRUE(account->finishedTutorial());
  EXPECT_EQ(changes, std::vector{TutorialStateChange::finished});
  EXPECT_TRUE(onboarding->cards.empty());

  // Camera not allowed: `finished` first, the cards after.
  changes.clear();
  setStatuses(Status::notDetermined, Status::notDetermined);
  manager->didTapExitTutorial();
  EXPECT_EQ(changes, std::vector{TutorialStateChange::finished});
  EXPECT_EQ(onboarding->shown(), QStringList{QStringLiteral("microphone")});
  pressLastCard();
  EXPECT_EQ(onboarding->shown(), (QStringList{QStringLiteral("microphone"), QStringLiteral("camera")}));
  pressLastCard();
  EXPECT_EQ(changes, std::vector{TutorialStateChange::finished}) << "finishing never starts the tutorial";
  // The store is empty and the camera has been granted by now, so it is the finished flag alone
  // that holds the tutorial back.
  EXPECT_FALSE(manager->shouldShowTutorial());
}

TEST_F(TutorialManagerTest, AStepOfAManagerThatIsGoneDoesNothing) {
  setStatuses(Status::notDetermined, Status::notDetermined);
  manager->didTapGreat();
  drainMainQueue();
  // The copy outlives the manager, like a card still on screen when its owner goes. Pressing it
  // must neither reach the destroyed manager nor go on to a request or a second card.
  auto action = onboarding->cards.back().action;
  subscription.cancel();
  manager.reset();
  action();
  drainMainQueue();
  EXPECT_TRUE(authorization->requests.empty());
  EXPECT_EQ(onboarding->cards.size(), 1u);
}

}  // namespace
}  // namespace kelvo
