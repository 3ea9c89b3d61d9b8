/*
 * Exercises how a request for the camera or the microphone turns into an answer. The manager reads
 * a status from an injected authorization: denied and authorized settle the matter, while the
 * other statuses start a request that is answered later from another thread. Whichever way it
 * goes, the outcome must reach the delegate or the completion handler on the main thread, so the
 * tests run the main queue before they look at recorded events. The real authorization is checked
 * separately against a temporary folder of device nodes, and the registration through a container.
 */
#include "onboarding/device_permission_manager.h"

#include "app/service_catalogue.h"
#include "core/service_keys.h"
#include "platform/container/container.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace kelvo {
namespace {

// An upper bound only: the waits end as soon as their condition holds, so a passing run does not
// take this long.
constexpr int kWaitMs = 10000;

// Needs a living QCoreApplication, whose thread counts as the main one.
bool onMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Runs what is waiting on the main queue, also blocks posted by those blocks.
void drainMainQueue() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A device authorization with set statuses; requests wait until the test
// answers them, from a thread of its own as the system does.
class FakeAuthorization final : public DeviceAuthorization {
 public:
  DeviceAuthorizationStatus authorizationStatus(CaptureMediaType mediaType) const override {
    // at() throws for a media type without a status, so a test has to call setStatus before it
    // asks the manager; that call fills in both types.
    return statuses.at(mediaType);
  }
  // Only stores the answer and never calls it, which keeps the request open until
  // answerFromWorker. A test can thus look at the state between question and answer, or change the
  // delegate there.
  void requestAccess(CaptureMediaType mediaType, Answer answer) override {
    requests.push_back(mediaType);
    pending.push_back(std::move(answer));
  }
  void answerFromWorker(bool granted) {
    ASSERT_FALSE(pending.empty());
    // The oldest open request is answered first. The callback is moved out before its slot is
    // erased, as erasing would destroy it.
    Answer answer = std::move(pending.front());
    pending.erase(pending.begin());
    // Joining at once lets the thread use the local answer by reference. It also means that
    // whatever the callback posts to the main queue is already waiting there when this returns.
    std::thread([&answer, granted] { answer(granted); }).join();
  }

  std::map<CaptureMediaType, DeviceAuthorizationStatus> statuses;
  std::vector<CaptureMediaType> requests;
  std::vector<Answer> pending;
};

// The defaulted comparison looks at the three fields together. A willRequest event leaves type and
// granted at their defaults, so two of them compare equal whatever device was asked about.
struct Event {
  enum Kind { willRequest, result } kind;
  CaptureDeviceType type = CaptureDeviceType::audio;
  bool granted = false;
  bool operator==(const Event&) const = default;
};

// Lets gtest print readable events when a comparison fails; the trace of the status test uses it
// too.
std::ostream& operator<<(std::ostream& out, const Event& event) {
  if (event.kind == Event::willRequest) return out << "willRequest";
  return out << "result(" << (event.type == CaptureDeviceType::video ? "video" : "audio") << ", "
             << (event.granted ? "granted" : "not granted") << ")";
}

class RecordingDelegate final : public DevicePermissionServiceDelegate {
 public:
  void devicePermissionRequestWillStart() override { record({Event::willRequest}); }
  void handleDevicePermissionResult(CaptureDeviceType type, bool granted) override {
    record({Event::result, type, granted});
  }

  std::vector<Event> events;
  bool allOnMainThread = true;

 private:
  void record(Event event) {
    // Once false it stays false, so a single call on another thread shows at the end, however many
    // right ones follow.
    allOnMainThread = allOnMainThread && onMainThread();
    events.push_back(event);
  }
};

// The camera answers for `video`, the microphone for `audio`.
constexpr CaptureMediaType mediaOf(CaptureDeviceType type) {
  return type == CaptureDeviceType::video ? CaptureMediaType::video : CaptureMediaType::audio;
}

constexpr CaptureMediaType otherMedia(CaptureMediaType media) {
  return media == CaptureMediaType::video ? CaptureMediaType::audio : CaptureMediaType::video;
}

class DevicePermissionManagerTest : public ::testing::Test {
 protected:
  // The other kind of device gets the opposite answer, so asking about the
  // wrong one shows.
  void setStatus(CaptureDeviceType type, DeviceAuthorizationStatus status) {
    const CaptureMediaType media = mediaOf(type);
    authorization_->statuses[media] = status;
    // For example, setting video to notDetermined makes audio denied: a manager that looked at
    // audio would return false and ask nobody. Setting video to denied makes audio authorized,
    // which would return true.
    authorization_->statuses[otherMedia(media)] = status == DeviceAuthorizationStatus::denied
                                                      ? DeviceAuthorizationStatus::authorized
                                                      : DeviceAuthorizationStatus::denied;
  }

  // Declared before the manager because the manager is built from it. Both hold the same object,
  // so a status set later in a test is the one the manager reads.
  std::shared_ptr<FakeAuthorization> authorization_ = std::make_shared<FakeAuthorization>();
  std::shared_ptr<DevicePermissionManager> manager_ = std::make_shared<DevicePermissionManager>(authorization_);
};

TEST_F(DevicePermissionManagerTest, EachStatusAnswersAndTellsTheDelegateOnTheMainQueue) {
  using S = DeviceAuthorizationStatus;
  using T = CaptureDeviceType;
  // The returned value is not the answer of the user. It is false only for denied; with
  // notDetermined and audio it is true although the user then refuses, and the refusal comes as
  // the result event. A restricted status leads to a question just like notDetermined.
  struct Case {
    S status;
    T type;
    std::optional<bool> userAnswer;  // none: nobody is asked
    bool returned;
    std::vector<Event> events;
  } cases[] = {
      {S::denied, T::video, std::nullopt, false, {{Event::result, T::video, false}}},
      {S::denied, T::audio, std::nullopt, false, {{Event::result, T::audio, false}}},
      {S::authorized, T::audio, std::nullopt, true, {{Event::result, T::audio, true}}},
      {S::authorized, T::video, std::nullopt, true, {{Event::result, T::video, true}}},
      {S::notDetermined, T::video, true, true, {{Event::willRequest}, {Event::result, T::video, true}}},
      {S::notDetermined, T::audio, false, true, {{Event::willRequest}, {Event::result, T::audio, false}}},
      {S::restricted, T::audio, true, true, {{Event::willRequest}, {Event::result, T::audio, true}}},
      {S::restricted, T::video, false, true, {{Event::willRequest}, {Event::result, T::video, false}}},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(::testing::Message() << "status " << int(testCase.status) << ", " << (Event{Event::result, testCase.type}));
    // Manager and authorization are shared by the rounds, so requests of the previous round have
    // to be cleared before this one is counted.
    authorization_->requests.clear();
    setStatus(testCase.type, testCase.status);
    auto delegate = std::make_shared<RecordingDelegate>();
    manager_->setDelegate(delegate.get());

    EXPECT_EQ(manager_->requestAccess(testCase.type), testCase.returned);
    EXPECT_TRUE(delegate->events.empty()) << "told before the main queue ran";

    if (testCase.userAnswer) {
      // Exactly one request, and for the right kind of device. A mix-up would put the other media
      // type here.
      ASSERT_EQ(authorization_->requests, std::vector{mediaOf(testCase.type)});
      drainMainQueue();
      EXPECT_EQ(delegate->events, std::vector<Event>{{Event::willRequest}}) << "the prompt is announced first";
      authorization_->answerFromWorker(*testCase.userAnswer);
    } else {
      EXPECT_TRUE(authorization_->requests.empty()) << "a known status asks nobody";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->events.size() >= testCase.events.size(); }, kWaitMs));
    // The wait ends with the expected number of events. Draining once more gives a surplus event
    // the chance to arrive, and the exact comparison then finds it.
    drainMainQueue();
    EXPECT_EQ(delegate->events, testCase.events);
    EXPECT_TRUE(delegate->allOnMainThread);
    // The manager was handed a bare pointer and outlives the delegate of this round, so the
    // pointer is cleared before the delegate is destroyed.
    manager_->setDelegate(nullptr);
  }
}

TEST_F(DevicePermissionManagerTest, TheAnswerGoesToTheDelegateSetWhenItArrives) {
  setStatus(CaptureDeviceType::video, DeviceAuthorizationStatus::notDetermined);

  // No delegate: the user is still asked and the answer is dropped.
  EXPECT_TRUE(manager_->requestAccess(CaptureDeviceType::video));
  EXPECT_EQ(authorization_->requests.size(), 1u);
  authorization_->answerFromWorker(true);
  drainMainQueue();

  // The delegate that asked is gone before the answer; the scene that took
  // its place gets it.
  auto first = std::make_shared<RecordingDelegate>();
  manager_->setDelegate(first.get());
  EXPECT_TRUE(manager_->requestAccess(CaptureDeviceType::video));
  drainMainQueue();
  EXPECT_EQ(first->events, std::vector<Event>{{Event::willRequest}});
  auto second = std::make_shared<RecordingDelegate>();
  // The new delegate is set before the first one is destroyed, so the manager is not left with a
  // pointer to a dead object.
  manager_->setDelegate(second.get());
  first.reset();
  authorization_->answerFromWorker(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !second->events.empty(); }, kWaitMs));
  // Only the result arrives here: the announcement went to the first delegate, which was set at
  // that time.
  EXPECT_EQ(second->events, (std::vector<Event>{{Event::result, CaptureDeviceType::video, false}}));
  EXPECT_TRUE(second->allOnMainThread);

  // Cleared before its known result is delivered: it is not called.
  setStatus(CaptureDeviceType::audio, DeviceAuthorizationStatus::denied);
  auto cleared = std::make_shared<RecordingDelegate>();
  manager_->setDelegate(cleared.get());
  EXPECT_FALSE(manager_->requestAccess(CaptureDeviceType::audio));
  // The result is already on its way when the delegate is cleared. That no event is recorded shows
  // that the delegate is looked up on delivery and not when access is requested.
  manager_->setDelegate(nullptr);
  drainMainQueue();
  EXPECT_TRUE(cleared->events.empty());
}

TEST_F(DevicePermissionManagerTest, HandlersFormCompletesOnceOnTheMainThread) {
  using S = DeviceAuthorizationStatus;
  struct Case {
    S status;
    std::optional<bool> userAnswer;
    bool granted;
  } cases[] = {
      {S::denied, std::nullopt, false},
      {S::authorized, std::nullopt, true},
      {S::notDetermined, true, true},
      {S::restricted, false, false},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(::testing::Message() << "status " << int(testCase.status));
    authorization_->requests.clear();
    setStatus(CaptureDeviceType::audio, testCase.status);
    int willRequestCalls = 0;
    bool askedBeforeWillRequest = false;
    // Keeps the address of the service as well, to check that the handler gets the manager itself.
    struct Completed {
      DevicePermissionService* service;
      CaptureDeviceType type;
      bool granted;
      bool onMain;
    };
    std::vector<Completed> completions;

    manager_->requestAccessWithHandlers(
        CaptureDeviceType::audio,
        [&](DevicePermissionService& service) {
          EXPECT_EQ(&service, manager_.get());
          // The list of requests was emptied for this round, so an entry in it now would mean that
          // the user was asked before being told.
          askedBeforeWillRequest = !authorization_->requests.empty();
          ++willRequestCalls;
        },
        [&](DevicePermissionService& service, CaptureDeviceType type, bool granted) {
          completions.push_back({&service, type, granted, onMainThread()});
        });

    EXPECT_TRUE(completions.empty()) << "the outcome is always delivered later";
    EXPECT_EQ(willRequestCalls, testCase.userAnswer ? 1 : 0) << "runs at once, only when the user is asked";
    EXPECT_FALSE(askedBeforeWillRequest);
    if (testCase.userAnswer) authorization_->answerFromWorker(*testCase.userAnswer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !completions.empty(); }, kWaitMs));
    drainMainQueue();
    // The wait is satisfied by the first completion; the drain after it would bring out a second.
    // It also leaves no posted completion behind that could write to the locals of this round
    // after they are gone.
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].service, manager_.get());
    EXPECT_EQ(completions[0].type, CaptureDeviceType::audio);
    EXPECT_EQ(completions[0].granted, testCase.granted);
    EXPECT_TRUE(completions[0].onMain);
  }
}

TEST(SystemDeviceAuthorizationTest, StatusesFollowWhatTheSessionAllows) {
  QTemporaryDir devices;
  ASSERT_TRUE(devices.isValid());
  ASSERT_TRUE(QDir(devices.path()).mkdir(QStringLiteral("snd")));
  const QString sound = devices.filePath(QStringLiteral("snd"));
  bool sessionInputs = false;
  // The authorization gets its folders and the question about session inputs from outside, so
  // plain files can act as device nodes. The lambda reads the flag by reference on every call, so
  // changing the flag is enough to change the next status.
  SystemDeviceAuthorization authorization(devices.path(), sound, [&] { return sessionInputs; });
  const auto answerOf = [&](CaptureMediaType media) {
    // The callback writes to a local, so this works only because the request is answered before it
    // returns. A request that never answered would leave the optional empty, which equals neither
    // true nor false.
    std::optional<bool> answer;
    authorization.requestAccess(media, [&](bool granted) { answer = granted; });
    return answer;
  };
  const auto status = [&](CaptureMediaType media) { return authorization.authorizationStatus(media); };

  // Nothing there: neither can ever be granted.
  EXPECT_EQ(status(CaptureMediaType::video), DeviceAuthorizationStatus::restricted);
  EXPECT_EQ(status(CaptureMediaType::audio), DeviceAuthorizationStatus::restricted);
  EXPECT_EQ(answerOf(CaptureMediaType::video), false);

  // A camera node that cannot be opened (it leads nowhere) is denied.
  ASSERT_TRUE(QFile::link(devices.filePath(QStringLiteral("gone")), devices.filePath(QStringLiteral("video1"))));
  EXPECT_EQ(status(CaptureMediaType::video), DeviceAuthorizationStatus::denied);
  EXPECT_EQ(answerOf(CaptureMediaType::video), false);

  QFile camera(devices.filePath(QStringLiteral("video0")));
  // Opening for writing creates the file. The broken video1 is still there, so one node that opens
  // is enough for authorized.
  ASSERT_TRUE(camera.open(QIODevice::WriteOnly));
  camera.close();
  EXPECT_EQ(status(CaptureMediaType::video), DeviceAuthorizationStatus::authorized);
  EXPECT_EQ(status(CaptureMediaType::audio), DeviceAuthorizationStatus::restricted);
  EXPECT_EQ(answerOf(CaptureMediaType::video), true);
  EXPECT_EQ(answerOf(CaptureMediaType::audio), false);

  // An input of the sound server, or a capture node, authorizes the
  // microphone.
  sessionInputs = true;
  EXPECT_EQ(status(CaptureMediaType::audio), DeviceAuthorizationStatus::authorized);
  // The session input is switched off again so that the capture node alone has to account for the
  // next authorized.
  sessionInputs = false;
  QFile capture(QDir(sound).filePath(QStringLiteral("pcmC0D0c")));
  ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
  capture.close();
  EXPECT_EQ(status(CaptureMediaType::audio), DeviceAuthorizationStatus::authorized);
  EXPECT_EQ(answerOf(CaptureMediaType::audio), true);
}

TEST(DevicePermissionServiceRegistrationTest, OneManagerWithoutDelegateForTheProcess) {
  Container container;
  registerServices(container, {QStringLiteral("https://api.test/"), QStringLiteral("links.test")});
  const auto service = container.resolve<DevicePermissionService>(service_keys::devicePermissionService);
  // Resolving the key twice must give the same object: with two managers, a delegate set on one
  // would miss the answers to requests made on the other.
  EXPECT_EQ(service, container.resolve<DevicePermissionService>(service_keys::devicePermissionService));
  const auto manager = std::dynamic_pointer_cast<DevicePermissionManager>(service);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->delegate(), nullptr);
}

}  // namespace
}  // namespace kelvo
