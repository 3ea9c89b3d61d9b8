// The recording hot keys: registered from the stored shortcuts when the
// recording starts, with the handlers set at that moment, and dropped at
// every end.
#include "core/screen_recorder_hot_keys.h"

#include "core/hot_key_settings_service.h"
#include "core/shortcut_key.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Shortcuts held in memory. Tests edit the map directly, and a key erased from it reads as
// nullopt.
class FakeHotKeySettings final : public HotKeySettingsService {
 public:
  std::optional<KeyCombo> shortcut(ShortcutKey key) const override {
    const auto found = stored.find(key);
    return found == stored.end() ? std::nullopt : std::optional<KeyCombo>(found->second);
  }
  void writeInitialShortcuts() override {}
  // Stop and trim share the first number, 47, and differ only in the second, 256 against 768. A
  // lookup has to compare the whole combination to keep them apart.
  std::map<ShortcutKey, KeyCombo> stored{{ShortcutKey::stopScreencast, KeyCombo(47, 256)},
                                         {ShortcutKey::stopScreencastAndTrim, KeyCombo(47, 768)},
                                         {ShortcutKey::pauseScreencast, KeyCombo(35, 256)}};
};

// The live registrations, as the desktop would hold them.
struct Registry {
  struct Key {
    KeyCombo combo;
    std::function<void()> pressed;
  };
  // The returned function hands the strong pointer to its caller and keeps a weak one, so an entry
  // stays live exactly as long as the caller holds its registration. It captures this, so the
  // registry has to outlive it.
  ScreenRecorderHotKeys::RegisterHotKey registerer() {
    return [this](const KeyCombo& combo, std::function<void()> pressed) -> ScreenRecorderHotKeys::Registration {
      auto key = std::make_shared<Key>(Key{combo, std::move(pressed)});
      keys.push_back(key);
      return key;
    };
  }
  // Expired entries are skipped and not erased, so keys keeps growing over a test while the result
  // lists just the registrations still held.
  std::vector<KeyCombo> live() const {
    std::vector<KeyCombo> combos;
    for (const auto& key : keys) {
      if (const auto held = key.lock()) combos.push_back(held->combo);
    }
    return combos;
  }
  // Runs the first live key with an equal combination and reports whether there was one. The
  // locked pointer keeps the key alive during the call, even if its handler drops the
  // registration.
  bool press(const KeyCombo& combo) const {
    for (const auto& key : keys) {
      if (const auto held = key.lock(); held && held->combo == combo) {
        held->pressed();
        return true;
      }
    }
    return false;
  }
  std::vector<std::weak_ptr<Key>> keys;
};

class ScreenRecorderHotKeysTest : public ::testing::Test {
 protected:
  // The suffix is copied into each handler, so the entries in pressed_ tell which round of
  // handlers ran.
  void giveHandlers(const std::string& suffix) {
    hotKeys_.setStopScreencastHandler([this, suffix] { pressed_.push_back("stop" + suffix); });
    hotKeys_.setStopAndTrimScreencastHandler([this, suffix] { pressed_.push_back("trim" + suffix); });
    hotKeys_.setPauseScreencastHandler([this, suffix] { pressed_.push_back("pause" + suffix); });
  }

  // The order of these members matters. hotKeys_ is built from the settings and the registry, and
  // is destroyed before them, so its register function does not outlive the registry it points to.
  std::shared_ptr<FakeHotKeySettings> settings_ = std::make_shared<FakeHotKeySettings>();
  Registry registry_;
  ScreenRecorderHotKeys hotKeys_{settings_, registry_.registerer()};
  std::vector<std::string> pressed_;
};

TEST_F(ScreenRecorderHotKeysTest, RegisteredOnlyFromTheStartOfTheRecordingUntilEachKindOfEnd) {
  const std::vector<std::function<void(ScreenRecorderHotKeys&)>> ends{
      [](ScreenRecorderHotKeys& keys) { keys.screencastDidFinish(Screen{}, QUrl()); },
      [](ScreenRecorderHotKeys& keys) { keys.screencastDidFail(QStringLiteral("no display")); },
      [](ScreenRecorderHotKeys& keys) { keys.screencastWasInterrupted(QStringLiteral("stream stopped")); },
      [](ScreenRecorderHotKeys& keys) { keys.screencastWasInterrupted(std::nullopt); },
  };
  // One object goes through all four rounds. Each round after the first therefore also shows that
  // keys can be registered again after the previous kind of end.
  for (std::size_t i = 0; i < ends.size(); ++i) {
    SCOPED_TRACE(i);
    giveHandlers("");
    hotKeys_.screencastWillStart(QRectF());
    EXPECT_TRUE(registry_.live().empty()) << "nothing before the recorder records";
    hotKeys_.screencastDidStart();
    EXPECT_THAT(registry_.live(), UnorderedElementsAre(KeyCombo(47, 256), KeyCombo(47, 768), KeyCombo(35, 256)));
    hotKeys_.screencastWillStop();
    EXPECT_EQ(hotKeys_.registeredCount(), 3) << "still there while the movie is finished";
    ends[i](hotKeys_);
    EXPECT_TRUE(registry_.live().empty());
    // A dropped combination finds no live key, so a press after the end reaches no handler.
    EXPECT_FALSE(registry_.press(KeyCombo(35, 256)));
  }
}

TEST_F(ScreenRecorderHotKeysTest, EachKeyRunsTheHandlerSetBeforeTheStart) {
  giveHandlers("#1");
  hotKeys_.screencastDidStart();
  // Handlers given later are for the next recording.
  giveHandlers("#2");
  // Pressed in another order than the handlers were set, so the list below ties each combination
  // to its own handler: 35 with 256 pauses, 47 with 768 trims, 47 with 256 stops.
  for (const KeyCombo& combo : {KeyCombo(35, 256), KeyCombo(47, 768), KeyCombo(47, 256)}) {
    EXPECT_TRUE(registry_.press(combo));
  }
  EXPECT_THAT(pressed_, ElementsAre("pause#1", "trim#1", "stop#1"));
}

TEST_F(ScreenRecorderHotKeysTest, ARemovedShortcutGetsNoHotKey) {
  // Has to happen before the start, which is when the shortcuts are read. Three stored minus one
  // erased leaves the two registrations expected below.
  settings_->stored.erase(ShortcutKey::stopScreencastAndTrim);
  giveHandlers("");
  hotKeys_.screencastDidStart();
  EXPECT_THAT(registry_.live(), UnorderedElementsAre(KeyCombo(47, 256), KeyCombo(35, 256)));
  EXPECT_EQ(hotKeys_.registeredCount(), 2);
}

TEST_F(ScreenRecorderHotKeysTest, ReleasedWithTheOwner) {
  {
    ScreenRecorderHotKeys owned(settings_, registry_.registerer());
    // No handler was set and no end is reported. The three keys are registered all the same, and
    // the destructor alone has to release them.
    owned.screencastDidStart();
    EXPECT_EQ(registry_.live().size(), 3u);
  }
  EXPECT_TRUE(registry_.live().empty());
}

}  // namespace
}  // namespace kelvo
