// The whole program on the test desktop: the gear menu's "Settings…" opens
// the settings window; in its Shortcuts tab a new area shortcut is recorded
// by pressing it; once the window is closed the new combination opens the
// selection tool and the old one does nothing.
#include "signed_in_kelvo.h"

#include "core/key_combo.h"
#include "core/shortcut_key.h"
#include "hotkeys/hot_key_settings.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTest>

#include <optional>

#include <xcb/xcb_keysyms.h>

namespace kelvo {
namespace {

using test::xdotool;

struct ShownWindow {
  xcb_window_t id = XCB_WINDOW_NONE;
  QRect geometry;
  // With the window manager's decorations, where it has any.
  QRect frame;
};

// The program's windows that are shown now, bottom-most first, each with
// its own place (inside the window manager's frame, where one frames it).
std::vector<ShownWindow> windowsOf(qint64 pid) {
  QProcess search;
  search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)});
  search.waitForFinished(10000);
  std::vector<ShownWindow> result;
  const QStringList ids = QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (const auto& [top, frame] : test::shownWindows()) {
    for (const QString& id : ids) {
      if (test::topLevelOf(id.toUInt()) == top) result.push_back({id.toUInt(), test::rootGeometry(id), frame});
    }
  }
  return result;
}

std::optional<ShownWindow> windowOf(qint64 pid, const std::function<bool(const QRect&)>& matches) {
  for (const ShownWindow& window : windowsOf(pid)) {
    if (matches(window.geometry)) return window;
  }
  return std::nullopt;
}

// The settings window once it has grown for the Shortcuts tab: its frame,
// title bar included, is 500 x 800.
std::optional<ShownWindow> shortcutsHighWindowOf(qint64 pid) {
  for (const ShownWindow& window : windowsOf(pid)) {
    if (window.frame.size() == QSize(500, 800)) return window;
  }
  return std::nullopt;
}

bool click(const QPoint& point) {
  return xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                  QStringLiteral("click"), QStringLiteral("1")});
}

// What the close button of a title bar does: asks the window to close.
void requestClose(xcb_window_t window) {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = x11->atom("WM_PROTOCOLS");
  event.data.data32[0] = x11->atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(x11->connection(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(x11->connection());
}

class SettingsShortcutE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is missing";
    if (qgetenv("KELVO_TEST_DESKTOP_SCREENS") != "2") GTEST_SKIP() << "needs the two-screen test desktop";
    ASSERT_TRUE(kelvo.start(QStringLiteral("e2eSettingsKey7")));
  }

  qint64 pid() { return kelvo.program().processId(); }

  std::optional<KeyCombo> storedAreaShortcut() {
    UserDefaults defaults(kelvo.path(QStringLiteral("config/Kelvo/defaults.json")));
    return HotKeySettings(defaults).shortcut(ShortcutKey::selectShortcut);
  }

  bool selectionToolShown() { return windowOf(pid(), [&](const QRect& r) { return r == secondScreen; }).has_value(); }

  // From the popover that opens after the start: the gear, "Settings…", the
  // Shortcuts tab. The settings window, once it has its Shortcuts height.
  void openShortcutsPane(std::optional<ShownWindow>& settings) {
    // The popover opens by itself after the start.
    std::optional<ShownWindow> popover;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (popover = windowOf(pid(), [](const QRect& r) { return r.width() > 200 && r.height() > 300; })).has_value(); },
        10000))
        << kelvo.log().toStdString();
    // It takes the keyboard where it stands: placed, framed where a window
    // manager frames it.
    ASSERT_TRUE(QTest::qWaitFor([] { return test::popoverHasTheKeyboard(); }, 10000)) << "the popover has the keyboard";
    popover = windowOf(pid(), [](const QRect& r) { return r.width() > 200 && r.height() > 300; });
    ASSERT_TRUE(popover.has_value());

    // The gear at the popover's top right, then its first entry, "Settings…",
    // once the menu is up with the keyboard and the pointer.
    ASSERT_TRUE(click(QPoint(popover->geometry.right() - 27, popover->geometry.top() + 23)));
    std::optional<ShownWindow> menu;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return (menu = windowOf(pid(), [&](const QRect& r) {
                    return r != popover->geometry && r.width() > 100 && r.height() > 100 && r.height() < 300;
                  })).has_value() &&
                 test::keyboardHeldByAnother() && test::pointerHeldByAnother();
        },
        5000))
        << "the gear menu opens";
    ASSERT_TRUE(click(QPoint(menu->geometry.left() + 50, menu->geometry.top() + 11)));

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return (settings = windowOf(pid(), [](const QRect& r) { return r.width() == 500 && r.height() == 420; })).has_value();
        },
        5000))
        << "the settings window opens\n"
        << kelvo.log().toStdString();
    // The tab strip takes the click once the window has the keyboard where
    // the window manager placed it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::topLevelOf(test::focusedWindow().toUInt()) == test::topLevelOf(settings->id); }, 5000))
        << "the settings window takes the keyboard";
    settings = windowOf(pid(), [](const QRect& r) { return r.width() == 500 && r.height() == 420; });
    ASSERT_TRUE(settings.has_value());
    const qsizetype released = kelvo.log().count(hotKeysReleased);

    // The Shortcuts tab, fifth of the strip; the window grows to 800.
    ASSERT_TRUE(click(QPoint(settings->geometry.left() + 371, settings->geometry.top() + 35)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return (settings = shortcutsHighWindowOf(pid())).has_value();
        },
        5000))
        << "the Shortcuts tab's height; shown: " << [&] {
             std::string shown;
             for (const ShownWindow& window : windowsOf(pid())) {
               const QRect& r = window.frame;
               shown += QStringLiteral(" %1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
             }
             return shown;
           }();
    // The pane is shown, its rows in place, once it has let go of the hot
    // keys.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kelvo.log().count(hotKeysReleased) > released; }, 5000))
        << kelvo.log().toStdString();
    settings = shortcutsHighWindowOf(pid());
    ASSERT_TRUE(settings.has_value());
  }

  // Clicks the combination of the first row, the area capture; true once
  // the pane records, holding the whole keyboard.
  bool startRecordingTheAreaShortcut(const ShownWindow& settings) {
    return !test::keyboardHeldByAnother() && click(QPoint(settings.geometry.left() + 340, settings.geometry.top() + 110)) &&
           QTest::qWaitFor([] { return test::keyboardHeldByAnother(); }, 5000);
  }

  // Logged as the pane shows and hides.
  inline static const QString hotKeysReleased =
      QStringLiteral("The global hot keys are released while the shortcuts are edited");
  inline static const QString hotKeysBack =
      QStringLiteral("The global hot keys are registered again after editing the shortcuts");
  inline static const QString selectionShows = QStringLiteral("Showing custom selection overlay");

  // The second screen, 1280 x 1024 at X11 (1920, 0).
  const QRect secondScreen{1920, 0, 1280, 1024};
  test::SignedInKelvo kelvo;
};

TEST_F(SettingsShortcutE2ETest, ANewAreaShortcutRecordedInThePaneReplacesTheOldOne) {
  std::optional<ShownWindow> settings;
  ASSERT_NO_FATAL_FAILURE(openShortcutsPane(settings));

  // While the pane is shown the old combination starts nothing: the press
  // goes to the settings window, ahead of the click and the keys below,
  // which the pane has taken once it logs the new combination.
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("2560"), QStringLiteral("512")}));
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")}));

  // The first row is the area capture: click its combination, press the new
  // one.
  ASSERT_TRUE(startRecordingTheAreaShortcut(*settings)) << "the pane records";
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+7")}));
  const KeyCombo newCombo(26, 256 | 512);  // command-shift-7: Control-Shift-7 here
  ASSERT_TRUE(kelvo.waitForLog("The shortcut Ctrl+Shift+7 is recorded for selectShortcut", 5000))
      << kelvo.log().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return storedAreaShortcut() == newCombo; }, 5000))
      << "the pane stores the combination pressed";
  EXPECT_FALSE(kelvo.log().contains(QStringLiteral("The hot key"))) << "the hot keys are released while the pane is shown\n"
                                                                    << kelvo.log().toStdString();
  EXPECT_FALSE(kelvo.log().contains(selectionShows)) << "neither press opens the selection tool";
  EXPECT_FALSE(selectionToolShown()) << "recording does not act on the combination";

  const qsizetype back = kelvo.log().count(hotKeysBack);
  requestClose(settings->id);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !shortcutsHighWindowOf(pid()); }, 5000))
      << "the settings window closes";
  ASSERT_TRUE(QTest::qWaitFor([&] { return kelvo.log().count(hotKeysBack) > back; }, 5000))
      << "the hot keys come back with the new combination\n"
      << kelvo.log().toStdString();

  // The old combination does nothing: only the new one, pressed after it,
  // reaches the program.
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("2560"), QStringLiteral("512")}));
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")}));
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+7")}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return selectionToolShown(); }, 10000))
      << "the new combination opens the selection tool\n"
      << kelvo.log().toStdString();
  EXPECT_TRUE(kelvo.log().contains(QStringLiteral("The hot key Ctrl+Shift+7 is pressed"))) << kelvo.log().toStdString();
  EXPECT_FALSE(kelvo.log().contains(QStringLiteral("The hot key Ctrl+Shift+1 is pressed")))
      << "the old combination does nothing\n"
      << kelvo.log().toStdString();
  EXPECT_EQ(kelvo.log().count(selectionShows), 1);
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !selectionToolShown(); }, 10000));
  EXPECT_EQ(kelvo.program().state(), QProcess::Running);
}

// Another program holds the combination pressed: without the pane holding
// the keyboard the press would go to that program and the row would wait
// on. The pane refuses it, and the old combination still captures once the
// window is closed.
TEST_F(SettingsShortcutE2ETest, ACombinationAnotherProgramHoldsLeavesTheOldShortcutWorking) {
  const std::shared_ptr<X11Connection> x11 = X11Connection::shared();
  ASSERT_TRUE(x11 && x11->isConnected());
  xcb_connection_t* other = x11->connection();
  // Control-Shift-9 on the root window, as a desktop's own shortcut is.
  const std::optional<KeyCombo> old = storedAreaShortcut();
  ASSERT_TRUE(old);
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, '9');
  const xcb_keycode_t nine = codes ? codes[0] : 0;
  std::free(codes);
  xcb_key_symbols_free(symbols);
  ASSERT_NE(nine, 0);
  xcb_generic_error_t* refused = xcb_request_check(
      other, xcb_grab_key_checked(other, 0, x11->root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, nine,
                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  ASSERT_EQ(refused, nullptr);

  std::optional<ShownWindow> settings;
  ASSERT_NO_FATAL_FAILURE(openShortcutsPane(settings));
  ASSERT_TRUE(startRecordingTheAreaShortcut(*settings)) << "the pane records";
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+9")}));
  EXPECT_TRUE(kelvo.waitForLog("Ctrl+Shift+9 is held by another program", 5000)) << kelvo.log().toStdString();
  // The recording ended on that press: the next one is not taken. It
  // reaches the window ahead of the close below.
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+7")}));

  const qsizetype back = kelvo.log().count(hotKeysBack);
  requestClose(settings->id);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !shortcutsHighWindowOf(pid()); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return kelvo.log().count(hotKeysBack) > back; }, 5000))
      << "the hot keys come back\n"
      << kelvo.log().toStdString();
  EXPECT_FALSE(kelvo.log().contains(QStringLiteral("is recorded for"))) << kelvo.log().toStdString();
  EXPECT_EQ(storedAreaShortcut(), old) << kelvo.log().toStdString();
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("2560"), QStringLiteral("512")}));
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return selectionToolShown(); }, 10000))
      << "the old combination still opens the selection tool\n"
      << kelvo.log().toStdString();
  ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !selectionToolShown(); }, 10000));
  xcb_ungrab_key(other, nine, x11->root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
  xcb_flush(other);
  EXPECT_EQ(kelvo.program().state(), QProcess::Running);
}

}  // namespace
}  // namespace kelvo
