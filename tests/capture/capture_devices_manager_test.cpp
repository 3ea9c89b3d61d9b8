/*
 * Checks how camera and microphone requests travel from the caller to the media system and back. A
 * request goes to the manager's own queue, reads the fake media layer there, away from the main
 * thread, and its answer is delivered on the main thread through the event loop. The tests
 * therefore have to keep that loop running while they wait. The fake is shared by the test and the
 * manager, so its lists are guarded by a mutex, and its reference count later tells when the
 * manager has let go of it.
 */
#include "capture/capture_devices_manager.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace kelvo {
namespace {

// Devices the test sets; remembers whether it was read on the main thread.
class FakeMediaInputDevices final : public MediaInputDevices {
 public:
  // Replaces all four values under one lock, so a read on the manager's queue never sees half of a
  // change. A default that is left out becomes none and does not keep its earlier value.
  void set(QList<MediaInputDevice> cameras, QList<MediaInputDevice> microphones,
           std::optional<MediaInputDevice> defaultCamera = std::nullopt,
           std::optional<MediaInputDevice> defaultMicrophone = std::nullopt) {
    std::lock_guard lock(mutex_);
    cameras_ = std::move(cameras);
    microphones_ = std::move(microphones);
    defaultCamera_ = std::move(defaultCamera);
    defaultMicrophone_ = std::move(defaultMicrophone);
  }

  QList<MediaInputDevice> devices(const QString& mediaType) const override {
    noteRead();
    std::lock_guard lock(mutex_);
    if (mediaType == media_type::video) return cameras_;
    if (mediaType == media_type::audio) return microphones_;
    // Any other media type, the empty string included, has no devices, and the same holds for the
    // default device below.
    return {};
  }

  std::optional<MediaInputDevice> defaultDevice(const QString& mediaType) const override {
    noteRead();
    std::lock_guard lock(mutex_);
    if (mediaType == media_type::video) return defaultCamera_;
    if (mediaType == media_type::audio) return defaultMicrophone_;
    return std::nullopt;
  }

  bool readOnMainThread() const { return readOnMain_; }

 private:
  // The flag is only ever raised, so a single read on the main thread is remembered for the rest
  // of the test. It is atomic because it is written outside the mutex, and mutable because the
  // reading methods are const.
  void noteRead() const {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) readOnMain_ = true;
  }

  mutable std::mutex mutex_;
  QList<MediaInputDevice> cameras_;
  QList<MediaInputDevice> microphones_;
  std::optional<MediaInputDevice> defaultCamera_;
  std::optional<MediaInputDevice> defaultMicrophone_;
  mutable std::atomic<bool> readOnMain_{false};
};

const MediaInputDevice builtIn{QStringLiteral("/dev/video0"), QStringLiteral("Integrated Camera")};
const MediaInputDevice external{QStringLiteral("/dev/video2"), QStringLiteral("USB Camera")};
const MediaInputDevice internalMic{QStringLiteral("alsa_input.pci-0000_00_1f.3"), QStringLiteral("Built-in Audio")};
const MediaInputDevice headset{QStringLiteral("alsa_input.usb-headset"), QStringLiteral("USB Headset")};

// The application object stands for the main thread here, so it must exist before this is called.
bool onMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

QStringList ids(const QList<CaptureDevice>& devices) {
  QStringList result;
  for (const CaptureDevice& device : devices) result.append(device.uniqueID);
  return result;
}

class CaptureDevicesManagerTest : public ::testing::Test {
 protected:
  // Turns the asynchronous request into a plain call by running the event loop until the answer
  // arrives or 10 seconds pass. The callback writes to locals of this method by reference, so it
  // must not run after the return. After a timeout the test has already failed and the list is
  // empty.
  QList<CaptureDevice> fetchDevices(const QString& mediaType) {
    std::optional<QList<CaptureDevice>> result;
    bool onMain = false;
    manager->fetchDevices(mediaType, [&](const QList<CaptureDevice>& devices) {
      onMain = onMainThread();
      result = devices;
    });
    // Never answered in the caller's turn of the loop.
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_TRUE(onMain);
    return result.value_or(QList<CaptureDevice>{});
  }

  std::optional<CaptureDevice> fetchDefault(const QString& mediaType) {
    // A separate flag is needed because "no device" is a valid answer: an empty result alone could
    // not be told from an answer still to come.
    bool answered = false;
    bool onMain = false;
    std::optional<CaptureDevice> result;
    manager->fetchDefaultDevice(mediaType, [&](const std::optional<CaptureDevice>& device) {
      onMain = onMainThread();
      answered = true;
      result = device;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    EXPECT_TRUE(onMain);
    return result;
  }

  // The test keeps its own reference next to the manager's. It can change the devices between
  // requests and also see from the count when the manager's reference is gone.
  std::shared_ptr<FakeMediaInputDevices> media = std::make_shared<FakeMediaInputDevices>();
  std::unique_ptr<CaptureDevicesManager> manager = std::make_unique<CaptureDevicesManager>(media);
};

TEST_F(CaptureDevicesManagerTest, ListsTheDevicesOfTheMediaTypeInTheMediaSystemsOrder) {
  // The external camera is listed before the built-in one, so an order made by sorting the ids
  // would show: /dev/video2 has to come before /dev/video0.
  media->set({external, builtIn}, {headset, internalMic});
  struct Case {
    QString mediaType;
    QStringList expectedIds;
    CaptureDeviceType expectedType;
  };
  const Case cases[] = {
      {media_type::video, {external.id, builtIn.id}, CaptureDeviceType::video},
      {media_type::audio, {headset.id, internalMic.id}, CaptureDeviceType::audio},
      {QStringLiteral("muxx"), {}, CaptureDeviceType::video},
      {QString(), {}, CaptureDeviceType::video},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mediaType.toStdString());
    const QList<CaptureDevice> devices = fetchDevices(c.mediaType);
    EXPECT_EQ(ids(devices), c.expectedIds);
    for (const CaptureDevice& device : devices) EXPECT_EQ(device.type, c.expectedType);
  }
  EXPECT_EQ(fetchDevices(media_type::audio).first().localizedName, headset.name);
  // This covers the reads of all the requests above, as the flag is never reset.
  EXPECT_FALSE(media->readOnMainThread());
}

// The devices change between the requests without any notice to the manager, so a list kept from
// an earlier request would fail here. Removing the camera must also leave the microphone in place.
TEST_F(CaptureDevicesManagerTest, EveryRequestSeesTheDevicesConnectedAtThatMoment) {
  media->set({}, {});
  EXPECT_TRUE(fetchDevices(media_type::video).isEmpty());
  media->set({builtIn}, {internalMic});
  EXPECT_EQ(ids(fetchDevices(media_type::video)), QStringList{builtIn.id});
  media->set({}, {internalMic});
  EXPECT_TRUE(fetchDevices(media_type::video).isEmpty());
  EXPECT_EQ(ids(fetchDevices(media_type::audio)), QStringList{internalMic.id});
}

TEST_F(CaptureDevicesManagerTest, DefaultDeviceIsTheSystemsDefaultElseTheFirstListedElseNone) {
  struct Case {
    const char* name;
    QList<MediaInputDevice> cameras;
    std::optional<MediaInputDevice> systemDefault;
    QString mediaType;
    std::optional<QString> expectedId;
  };
  // In the first row the default is the second camera, so simply taking the first would give
  // /dev/video0 and fail. In the last row a camera and a default exist, yet the type "text" must
  // not receive them.
  const Case cases[] = {
      {"system default wins", {builtIn, external}, external, media_type::video, external.id},
      {"no system default: first camera", {external, builtIn}, std::nullopt, media_type::video, external.id},
      {"no camera at all", {}, std::nullopt, media_type::video, std::nullopt},
      {"other media type", {builtIn}, builtIn, QStringLiteral("text"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    media->set(c.cameras, {}, c.systemDefault);
    const auto device = fetchDefault(c.mediaType);
    EXPECT_EQ(device ? std::optional<QString>(device->uniqueID) : std::nullopt, c.expectedId);
  }

  // The same rule for microphones: the headset is second in the list but is the system's default.
  // The type is checked too, so an audio device is not passed on as a camera.
  media->set({}, {internalMic, headset}, std::nullopt, headset);
  const auto microphone = fetchDefault(media_type::audio);
  ASSERT_TRUE(microphone.has_value());
  EXPECT_EQ(microphone->uniqueID, headset.id);
  EXPECT_EQ(microphone->type, CaptureDeviceType::audio);
}

// Requests for lists and for defaults alternate, so the order must hold across both kinds and not
// only within each. With 40 requests the answers have to arrive as 0, 1, 2 and so on up to 39.
TEST_F(CaptureDevicesManagerTest, RequestsCompleteOnTheMainThreadInTheOrderTheyWereMade) {
  media->set({builtIn}, {internalMic});
  std::vector<int> order;
  bool allOnMain = true;
  constexpr int requests = 40;
  for (int i = 0; i < requests; ++i) {
    if (i % 2 == 0) {
      // The number is captured by value because the callbacks run after the loop has ended. The
      // rest is captured by reference and outlives them, as the test waits for all the answers.
      manager->fetchDevices(media_type::video, [&, i](const QList<CaptureDevice>&) {
        allOnMain = allOnMain && onMainThread();
        order.push_back(i);
      });
    } else {
      manager->fetchDefaultDevice(media_type::audio, [&, i](const std::optional<CaptureDevice>&) {
        allOnMain = allOnMain && onMainThread();
        order.push_back(i);
      });
    }
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == requests; }, 10000));
  std::vector<int> expected(requests);
  for (int i = 0; i < requests; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(allOnMain);
}

// Builds the case of requests still waiting in the queue while their manager is destroyed. They
// must end without calling back, since a callback may refer to things that went with its caller.
TEST_F(CaptureDevicesManagerTest, RequestServedAfterTheManagerIsGoneCallsNothing) {
  media->set({builtIn}, {internalMic});
  // Holds the queue until the manager has let go of what requests reach.
  std::promise<void> gate;
  // A shared future can be copied, unlike a plain one, so the block that holds it can be copied as
  // well.
  manager->queue().async([opened = gate.get_future().share()] { opened.wait(); });
  bool devicesCalled = false;
  bool defaultCalled = false;
  // Both requests line up behind the held block, so neither can read a device before the gate
  // opens.
  manager->fetchDevices(media_type::video, [&](const QList<CaptureDevice>&) { devicesCalled = true; });
  manager->fetchDefaultDevice(media_type::video, [&](const std::optional<CaptureDevice>&) { defaultCalled = true; });

  // The destruction runs on another thread because it may have to wait for the held queue, while
  // this thread must stay free to open the gate. The count drops from 2 to 1 when the manager's
  // reference is gone, leaving only the fixture's.
  std::thread destroyer([this] { manager.reset(); });
  // The manager's own reference to the media layer goes first in its
  // destruction; then the gate may open.
  ASSERT_TRUE(QTest::qWaitFor([&] { return media.use_count() == 1; }, 10000));
  gate.set_value();
  destroyer.join();

  // An answer wrongly sent to the main thread would still be waiting there. Delivering what is
  // pending makes sure it would raise a flag before the checks.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(devicesCalled);
  EXPECT_FALSE(defaultCalled);
}

}  // namespace
}  // namespace kelvo
