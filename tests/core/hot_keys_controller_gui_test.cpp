// The hot-key registry on the test desktop: real key grabs on the root
// window, real presses through XTest.
#include "core/hot_keys_controller.h"

#include "capture/desktop_input.h"
#include "support/key_ungrab_log.h"
#include "platform/crashreports/crash_reporter.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace kelvo {
namespace {

using test::pressKey;
using test::waitUntil;
using test::xdotool;

// Combinations nothing else on the test desktop uses.
const KeyCombo cmdShiftF7(98, 256 | 512);  // Control+Shift+F7 here
const KeyCombo optionF8(100, 2048);        // Alt+F8 here

struct Counts {
  int down = 0;
  int up = 0;
};

std::unique_ptr<HotKey> counted(const KeyCombo& combo, Counts& counts) {
  return std::make_unique<HotKey>(combo, [&counts] { ++counts.down; }, [&counts] { ++counts.up; });
}

// A second X client, as another program holding keys would be.
class OtherClient {
 public:
  OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~OtherClient() { xcb_disconnect(connection_); }
  // Grabs the key with the modifiers on the first root; answers the X error
  // code, 0 when the grab was granted.
  int grab(const char* keysymName, quint16 modifiers) {
    const xcb_keycode_t code = keycode(keysymName);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 0, screen->root, modifiers, code, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC));
    const int status = error ? error->error_code : 0;
    std::free(error);
    return status;
  }

 private:
  xcb_keycode_t keycode(const char* keysymName) {
    const quint32 keysym = std::string_view(keysymName) == "F7" ? 0xffc4 : 0xffc5;  // F7 / F8
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
  }
  xcb_connection_t* connection_;
};

// Whether `name` ("Caps", "Num") Lock is on, from the server's keyboard
// state.
bool lockOn(const char* name) {
  QProcess xset;
  xset.start(QStringLiteral("xset"), {QStringLiteral("q")});
  xset.waitForFinished();
  const QString output = QString::fromLocal8Bit(xset.readAllStandardOutput());
  return output.contains(QRegularExpression(QStringLiteral("%1 Lock:\\s+on").arg(QString::fromUtf8(name))));
}

// Turns the lock of `name` on or off with its key.
::testing::AssertionResult setLock(const char* name, bool on) {
  if (lockOn(name) == on) return ::testing::AssertionSuccess();
  if (!pressKey(QStringLiteral("%1_Lock").arg(QString::fromUtf8(name)))) {
    return ::testing::AssertionFailure() << "no " << name << " Lock key";
  }
  if (!waitUntil([&] { return lockOn(name) == on; })) return ::testing::AssertionFailure() << name << " Lock stuck";
  return ::testing::AssertionSuccess();
}

class HotKeysControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::haveXdotool()) GTEST_SKIP() << "xdotool is needed";
    ASSERT_TRUE(folder_.isValid());
    CrashReporter::configure(folder_.path());
  }
  void TearDown() override {
    setLock("Num", false);
    setLock("Caps", false);
    CrashReporter::reset();
  }
  QString recordedErrors() const {
    QFile file(CrashReporter::nonFatalReportPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // Presses and releases; waits until the release has been handled by
  // `released` (or gives up, for presses that must not arrive).
  static void tap(const QString& keys, const std::function<bool()>& handled) {
    ASSERT_TRUE(pressKey(keys));
    waitUntil(handled, 2000);
  }

  test::PointerLock lock_;
  QTemporaryDir folder_;
};

TEST_F(HotKeysControllerTest, FiresOncePerPressInEveryLockState) {
  Counts counts;
  const auto hotKey = counted(cmdShiftF7, counts);
  const struct {
    const char* name;
    bool caps;
    bool num;
  } states[] = {
      {"no lock", false, false},
      {"Caps Lock", true, false},
      {"Num Lock", false, true},
      {"Caps Lock and Num Lock", true, true},
  };
  int presses = 0;
  for (const auto& state : states) {
    SCOPED_TRACE(state.name);
    ASSERT_TRUE(setLock("Caps", state.caps));
    ASSERT_TRUE(setLock("Num", state.num));
    for (int press = 1; press <= 2; ++press) {
      ++presses;
      tap(QStringLiteral("ctrl+shift+F7"), [&] { return counts.up == presses; });
      EXPECT_EQ(counts.down, presses);
      EXPECT_EQ(counts.up, presses);
    }
  }

  // Other modifiers, or none, are other combinations.
  tap(QStringLiteral("ctrl+F7"), [] { return false; });
  tap(QStringLiteral("F7"), [] { return false; });
  EXPECT_EQ(counts.down, presses);
}

TEST_F(HotKeysControllerTest, AHeldKeyPressesOnceAndReleasesOnTheRealRelease) {
  Counts counts;
  const auto hotKey = counted(optionF8, counts);
  ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt+F8")}));
  ASSERT_TRUE(waitUntil([&] { return counts.down == 1; }));
  // Long enough for the server's key repeat to start.
  QTest::qWait(900);
  EXPECT_EQ(counts.down, 1);
  EXPECT_EQ(counts.up, 0);
  ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("F8"), QStringLiteral("keyup"), QStringLiteral("alt")}));
  ASSERT_TRUE(waitUntil([&] { return counts.up == 1; }));
  EXPECT_EQ(counts.down, 1);
}

TEST_F(HotKeysControllerTest, ANewerRegistrationReplacesTheOlder) {
  Counts first;
  Counts second;
  auto older = counted(cmdShiftF7, first);
  test::ungrabbedKeys().clear();
  auto newer = counted(cmdShiftF7, second);
  // The key stays grabbed from one to the other: let go of in between, a
  // press at that moment would go to the window with the focus instead.
  EXPECT_TRUE(test::ungrabbedKeys().empty()) << test::ungrabbedKeys().size() << " grabs let go of";
  tap(QStringLiteral("ctrl+shift+F7"), [&] { return second.up == 1; });
  EXPECT_EQ(second.down, 1);
  EXPECT_EQ(first.down, 0);

  // The replaced one going does not take the key from the newer one.
  older.reset();
  EXPECT_TRUE(test::ungrabbedKeys().empty()) << test::ungrabbedKeys().size() << " grabs let go of";
  tap(QStringLiteral("ctrl+shift+F7"), [&] { return second.up == 2; });
  EXPECT_EQ(second.down, 2);

  // Nor does the newer one going bring the older one back.
  older = counted(optionF8, first);
  auto stale = counted(cmdShiftF7, first);
  newer = counted(cmdShiftF7, second);  // replaces `stale`, then the old `newer` goes
  tap(QStringLiteral("ctrl+shift+F7"), [&] { return second.up == 3; });
  EXPECT_EQ(second.down, 3);
  newer.reset();
  tap(QStringLiteral("ctrl+shift+F7"), [] { return false; });
  EXPECT_EQ(first.down, 0);
  EXPECT_EQ(second.down, 3);
}

TEST_F(HotKeysControllerTest, DroppingAHotKeyReleasesItsGrab) {
  Counts counts;
  auto hotKey = counted(optionF8, counts);
  OtherClient other;
  EXPECT_EQ(other.grab("F8", XCB_MOD_MASK_1), 10);  // BadAccess: ours
  hotKey.reset();
  EXPECT_EQ(other.grab("F8", XCB_MOD_MASK_1), 0);
}

TEST_F(HotKeysControllerTest, ACombinationHeldElsewhereIsRecordedAndNeverFires) {
  OtherClient other;
  ASSERT_EQ(other.grab("F7", XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);
  Counts counts;
  const auto hotKey = counted(cmdShiftF7, counts);
  EXPECT_TRUE(recordedErrors().contains(QStringLiteral("HotKeysController error. OSStatus code: 10"))) << recordedErrors().toStdString();
  const auto box = HotKeysController::boxForHotKey(*hotKey);
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->carbonEventHotKey);
  tap(QStringLiteral("ctrl+shift+F7"), [] { return false; });
  EXPECT_EQ(counts.down, 0);
}

TEST_F(HotKeysControllerTest, AKeyWithoutAKeycodeIsRefused) {
  Counts counts;
  const auto function = counted(KeyCombo(63, 256), counts);  // the function key has no X key
  EXPECT_TRUE(recordedErrors().contains(QStringLiteral("HotKeysController error. OSStatus code: -1")));
  EXPECT_FALSE(HotKeysController::boxForHotKey(*function)->carbonEventHotKey);
}

TEST_F(HotKeysControllerTest, EventsAreAnsweredByHandlerPauseAndLiveness) {
  using Kind = HotKeysController::EventKind;
  constexpr int notHandled = HotKeysController::eventNotHandledStatus;
  Counts counts;
  auto pressOnly = std::make_unique<HotKey>(optionF8, [&counts] { ++counts.down; });
  ASSERT_TRUE(HotKeysController::eventHandlerInstalled());
  const quint32 id = HotKeysController::boxForHotKey(*pressOnly)->carbonHotKeyID;
  const auto event = [&](Kind kind, quint32 signature = HotKeysController::signature) {
    const HotKeysController::Event e{int(kind), signature, id};
    return HotKeysController::handleEvent(&e);
  };
  EXPECT_EQ(HotKeysController::handleEvent(nullptr), notHandled);
  EXPECT_EQ(event(Kind::pressed), 0);
  EXPECT_EQ(event(Kind::released), notHandled);
  EXPECT_EQ(event(Kind::pressed, 0x41424344), notHandled);
  EXPECT_EQ(event(Kind(7)), notHandled);
  EXPECT_EQ(counts.down, 1);

  pressOnly->setPaused(true);
  EXPECT_EQ(event(Kind::pressed), notHandled);
  EXPECT_EQ(counts.down, 1);
  pressOnly->setPaused(false);

  // A handler may drop its own hot key.
  pressOnly->setKeyDownHandler([&] {
    ++counts.down;
    pressOnly.reset();
  });
  EXPECT_EQ(event(Kind::pressed), 0);
  EXPECT_EQ(counts.down, 2);
  EXPECT_FALSE(HotKeysController::hasRecord(id));
  EXPECT_EQ(event(Kind::pressed), notHandled);

  // Ids are never reused.
  const auto next = counted(optionF8, counts);
  EXPECT_GT(HotKeysController::boxForHotKey(*next)->carbonHotKeyID, id);
}

}  // namespace
}  // namespace kelvo
