/*
 * Tests the camera and microphone buttons, the menus that list the devices, and the action values
 * the menu rows carry. A press on the view reaches its delegate with the sender and the input it
 * belongs to, while a chosen menu row reaches its own delegate as a CaptureSettingsAction in a
 * later turn of the event loop. Input 0 is the camera and input 1 the microphone throughout. Some
 * tests send real clicks through the desktop and are skipped without xdotool; the others call the
 * classes directly. Recording delegates and fixed device lists stand in for the application and
 * the hardware.
 */
#include "capture/input_selection_view.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QWidgetAction>

#include <map>

#include <gtest/gtest.h>

#include "capture/mode_selection_view.h"
#include "controls/asset_catalogue.h"
#include "controls/dropdown_button.h"
#include "controls/image_helpers.h"
#include "core/hot_key_settings_service.h"
#include "core/service_keys.h"
#include "desktop_input.h"
#include "platform/media/media_input_devices.h"
#include "support/english_texts.h"

namespace kelvo {
namespace {

using test::EnglishTexts;
using test::PointerLock;

// Two QIcons cannot be compared by content, so they are rendered at their own size with a device
// pixel ratio of 1 and compared as ARGB32 images.
QImage pixels(const QIcon& icon) {
  return icon.pixmap(imageSize(icon), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The input image "name" as the view shows it.
QImage expectedImage(const char* name) {
  // The expected picture goes through the same tinting helper as a reference, so these checks tell
  // which image and colour are used, not whether the tinting itself is right.
  return pixels(tinted(AssetCatalogue::image(QString::fromLatin1(name)),
                       AssetCatalogue::color(QStringLiteral("input_selection_enabled_color"))));
}

// Keeps the presses in the order they arrive. The type of the sender picks the overload, and
// isDropdown records which of the two was called. The sender pointers are not owned and hold good
// only while the view lives.
class RecordingInputDelegate final : public InputSelectionViewDelegate {
 public:
  struct Press {
    QObject* sender;
    bool isMicrophone;
    bool isDropdown;
  };
  void inputSelectionView(InputSelectionView*, QAbstractButton* didPressButton, bool isMicrophone) override {
    presses.push_back({didPressButton, isMicrophone, false});
  }
  void inputSelectionView(InputSelectionView*, DropdownButton* didPressDropdown, bool isMicrophone) override {
    presses.push_back({didPressDropdown, isMicrophone, true});
  }
  std::vector<Press> presses;
};

// Shows a view in a frameless top-level window with a margin of 10 pixels on each side, so that
// real clicks can reach it.
struct Host {
  explicit Host(QWidget* view, QPoint at = {300, 300}) {
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The window owns the view from here on and deletes it with itself, so a test must not delete
    // it. Moving the view has to come later, because setParent puts it at (0, 0).
    view->setParent(&window);
    view->resize(view->sizeHint());
    view->move(10, 10);
    window.resize(view->sizeHint() + QSize(20, 20));
    window.move(at);
    window.show();
    // EXPECT rather than ASSERT, since a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
};

QPoint centreOf(const QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

TEST(InputSelectionViewTest, BuildsTwoTaggedInputsInGreyCircles) {
  for (const bool horizontal : {true, false}) {
    SCOPED_TRACE(horizontal);
    InputSelectionView view(horizontal);
    ASSERT_EQ(view.buttons().size(), 2);
    ASSERT_EQ(view.dropdownButtons().size(), 2);
    EXPECT_EQ(view.buttons()[0], view.cameraButton());
    EXPECT_EQ(view.buttons()[1], view.microphoneButton());
    EXPECT_EQ(view.dropdownButtons()[0], view.cameraDropdownButton());
    EXPECT_EQ(view.dropdownButtons()[1], view.microphoneDropdownButton());
    // The tag on each button and dropdown equals its index in the lists, and presses are matched
    // to an input by that tag. The view is also the delegate of its own dropdown buttons, which is
    // how their presses get to it.
    for (int input : {0, 1}) {
      EXPECT_EQ(controlTag(view.buttons()[input]), input);
      EXPECT_EQ(controlTag(view.dropdownButtons()[input]), input);
      EXPECT_EQ(view.dropdownButtons()[input]->size(), QSize(36, 36));
      EXPECT_EQ(view.dropdownButtons()[input]->delegate(), &view);
      EXPECT_EQ(view.dropdownButtons()[input]->button(), view.buttons()[input]);
    }
    EXPECT_EQ(view.cameraDropdownButton()->buttonFixedWidth(), 15);
    EXPECT_EQ(view.cameraDropdownButton()->buttonFixedHeight(), 17);
    EXPECT_EQ(view.microphoneDropdownButton()->buttonFixedWidth(), 13);
    EXPECT_EQ(view.microphoneDropdownButton()->buttonFixedHeight(), 16);
    // No state has been set yet, so this also fixes the starting images: both inputs look switched
    // on.
    EXPECT_EQ(pixels(view.cameraButton()->icon()), expectedImage("icon_camera"));
    EXPECT_EQ(pixels(view.microphoneButton()->icon()), expectedImage("icon_microphone"));
  }
}

TEST(InputSelectionViewTest, LengthFollowsWhetherTheMicrophoneIsShown) {
  struct Case {
    bool horizontal;
    bool microphoneHidden;
    QSize expected;
  };
  // Hiding the microphone takes off its 36 pixel circle and 2 pixels more: 83 - 38 = 45. A
  // vertical view has the same lengths with width and height exchanged.
  const Case cases[] = {
      {true, false, {83, 36}},
      {true, true, {45, 36}},
      {false, false, {36, 83}},
      {false, true, {36, 45}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.horizontal << c.microphoneHidden);
    InputSelectionView view(c.horizontal);
    // The view is not shown here, so isVisible() is false for both inputs; the length has to
    // depend on the explicit hidden flag.
    view.microphoneDropdownButton()->setHidden(c.microphoneHidden);
    EXPECT_EQ(view.sizeHint(), c.expected);
  }
}

// Stored shortcuts the test sets.
class StoredShortcuts final : public HotKeySettingsService {
 public:
  // A missing entry gives nullopt instead of a default, which is what lets the test tell a stored
  // shortcut from a built-in letter.
  std::optional<KeyCombo> shortcut(ShortcutKey key) const override {
    const auto found = combos.find(key);
    if (found == combos.end()) return std::nullopt;
    return found->second;
  }
  // Left empty so that the map holds only what the test puts in it.
  void writeInitialShortcuts() override {}
  std::map<ShortcutKey, KeyCombo> combos;
};

TEST(InputSelectionViewTest, StateShowsTheImageAndATooltipWithTheStoredShortcut) {
  EnglishTexts english;
  Container container;
  auto shortcuts = std::make_shared<StoredShortcuts>();
  // The factory hands out the one shared object, so a later change to its map is seen through the
  // container without building a new view.
  container.registerFactory<HotKeySettingsService>(service_keys::hotkeySettingsService, [shortcuts] { return shortcuts; });
  // Codes 13 and 46 without modifiers must show as W and M in the tooltips; further down, 8 with
  // modifier 2048 must show as Alt+C.
  const KeyCombo w(13, 0);
  const KeyCombo m(46, 0);
  shortcuts->combos = {{ShortcutKey::webcamToggle, w}, {ShortcutKey::microphoneToggle, m}};
  InputSelectionView view(true, container);

  struct Case {
    int input;
    bool isOn;
    const char* image;
    QString tooltip;
  };
  // The tooltip names what a press would do, not the present state: an input that is on offers
  // "Camera Off".
  const Case cases[] = {
      {0, true, "icon_camera", QStringLiteral("Camera Off  |  W")},
      {0, false, "icon_camera_off", QStringLiteral("Camera On  |  W")},
      {1, true, "icon_microphone", QStringLiteral("Microphone Off  |  M")},
      {1, false, "icon_microphone_off", QStringLiteral("Microphone On  |  M")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    view.setInputState(c.input, c.isOn);
    EXPECT_EQ(pixels(view.buttons()[c.input]->icon()), expectedImage(c.image));
    EXPECT_EQ(view.dropdownButtons()[c.input]->toolTip(), c.tooltip);
  }

  // Another stored shortcut shows as itself, not as the default letter; an
  // action without a stored shortcut names none.
  const KeyCombo optionC(8, 2048);
  // The whole map is replaced, so the microphone entry goes as well. The setInputState calls that
  // follow must look the shortcuts up again instead of using texts kept from before.
  shortcuts->combos = {{ShortcutKey::webcamToggle, optionC}};
  view.setInputState(0, true);
  view.setInputState(1, false);
  EXPECT_EQ(view.cameraDropdownButton()->toolTip(), QStringLiteral("Camera Off  |  Alt+C"));
  EXPECT_EQ(view.microphoneDropdownButton()->toolTip(), QStringLiteral("Microphone On"));

  // Without hot-key settings the tooltips name no shortcut, unless given.
  Container empty;
  InputSelectionView bare(false, empty);
  bare.setInputState(0, false);
  EXPECT_EQ(bare.cameraDropdownButton()->toolTip(), QStringLiteral("Camera On"));
  // The first text belongs to the camera and the second to the microphone. The tooltip is read
  // only after another setInputState call, which builds it anew.
  bare.setShortcutTexts(QStringLiteral("Ctrl+Shift+W"), QStringLiteral("Ctrl+Shift+M"));
  bare.setInputState(1, true);
  EXPECT_EQ(bare.microphoneDropdownButton()->toolTip(), QStringLiteral("Microphone Off  |  Ctrl+Shift+M"));
  // Empty texts must remove the separator together with the shortcut.
  bare.setShortcutTexts(QString(), QString());
  bare.setInputState(1, true);
  EXPECT_EQ(bare.microphoneDropdownButton()->toolTip(), QStringLiteral("Microphone Off"));

  // An input that does not exist changes nothing.
  const qint64 cameraKey = view.cameraButton()->icon().cacheKey();
  const QString cameraTip = view.cameraDropdownButton()->toolTip();
  // Index 2 is the first one past the microphone. An unchanged icon cache key shows that the
  // camera's icon was not even replaced by an equal one.
  view.setInputState(2, false);
  view.setInputEnabled(2, false);
  EXPECT_EQ(view.cameraButton()->icon().cacheKey(), cameraKey);
  EXPECT_EQ(view.cameraDropdownButton()->toolTip(), cameraTip);
  EXPECT_TRUE(view.cameraDropdownButton()->isEnabled());
}

TEST(InputSelectionViewTest, RealClicksReachTheDelegateOnlyWhileTheInputIsEnabled) {
  if (!test::haveXdotool()) GTEST_SKIP() << "xdotool missing";
  PointerLock lock;
  RecordingInputDelegate delegate;
  auto* view = new InputSelectionView(true);
  // The view gets a plain pointer. The delegate is declared before the host, so it is destroyed
  // after the window and the view inside it.
  view->setDelegate(&delegate);
  Host host(view);

  ASSERT_TRUE(test::click(centreOf(view->cameraButton())));
  ASSERT_TRUE(test::click(centreOf(view->microphoneDropdownButton()->dropdownButton())));
  // The clicks travel through the X server and arrive later, so the test waits for both before it
  // indexes the list.
  ASSERT_TRUE(test::waitUntil([&] { return delegate.presses.size() == 2; }));
  EXPECT_EQ(delegate.presses[0].sender, view->cameraButton());
  EXPECT_FALSE(delegate.presses[0].isMicrophone);
  EXPECT_FALSE(delegate.presses[0].isDropdown);
  EXPECT_EQ(delegate.presses[1].sender, view->microphoneDropdownButton()->dropdownButton());
  EXPECT_TRUE(delegate.presses[1].isMicrophone);
  EXPECT_TRUE(delegate.presses[1].isDropdown);

  // Disabling does three things at once: it dims the control to 0.3, blocks its presses and shows
  // the off image, although the input's state was not switched.
  view->setInputEnabled(0, false);
  EXPECT_DOUBLE_EQ(view->cameraDropdownButton()->alphaValue(), 0.3);
  EXPECT_FALSE(view->cameraDropdownButton()->isEnabled());
  EXPECT_EQ(pixels(view->cameraButton()->icon()), expectedImage("icon_camera_off"));
  ASSERT_TRUE(test::click(centreOf(view->cameraButton())));
  ASSERT_TRUE(test::click(centreOf(view->cameraDropdownButton()->dropdownButton())));
  // The microphone still answers, after the two ignored clicks.
  ASSERT_TRUE(test::click(centreOf(view->microphoneButton())));
  // The microphone click was sent last and serves as a marker. Had one of the camera clicks come
  // through, the third entry would be a camera press and the checks below would fail.
  ASSERT_TRUE(test::waitUntil([&] { return delegate.presses.size() == 3; }));
  EXPECT_EQ(delegate.presses[2].sender, view->microphoneButton());
  EXPECT_TRUE(delegate.presses[2].isMicrophone);

  // Enabling brings back the full opacity and the image for on, because the camera was never
  // switched off by setInputState.
  view->setInputEnabled(0, true);
  EXPECT_DOUBLE_EQ(view->cameraDropdownButton()->alphaValue(), 1.0);
  EXPECT_EQ(pixels(view->cameraButton()->icon()), expectedImage("icon_camera"));
  ASSERT_TRUE(test::click(centreOf(view->cameraDropdownButton()->dropdownButton())));
  ASSERT_TRUE(test::waitUntil([&] { return delegate.presses.size() == 4; }));
  EXPECT_FALSE(delegate.presses[3].isMicrophone);
  EXPECT_TRUE(delegate.presses[3].isDropdown);
}

// Calls the press handlers directly with senders no input owns: tags 2 and 5 lie outside the two
// inputs, and a null sender must be tolerated too.
TEST(InputSelectionViewTest, PressesWithoutAnInputTagAreIgnored) {
  RecordingInputDelegate delegate;
  InputSelectionView view(false);
  view.setDelegate(&delegate);
  QPushButton stranger;
  setControlTag(&stranger, 2);
  view.buttonPressed(&stranger);
  view.buttonPressed(nullptr);
  auto* other = new ButtonViewWithDropdown(new QPushButton, 10, 10, &view);
  setControlTag(other, 5);
  view.buttonViewDidPressDropdown(other);
  view.buttonViewDidPressDropdown(nullptr);
  EXPECT_TRUE(delegate.presses.empty());
}

// The cameras and microphones of the test, and what the input settings see
// as connected.
class FixedDevices final : public MediaInputDevices {
 public:
  // Each media type other than video gets the microphones.
  QList<MediaInputDevice> devices(const QString& mediaType) const override {
    return mediaType == media_type::video ? cameras : microphones;
  }
  // With no default device, a checked row can come only from the stored choice.
  std::optional<MediaInputDevice> defaultDevice(const QString&) const override { return std::nullopt; }
  // Both lists are public and are replaced between cases; the input settings share this object, so
  // they see each change as devices being plugged in or removed.
  QList<MediaInputDevice> cameras;
  QList<MediaInputDevice> microphones;
};

QList<CaptureDevice> captureDevices(const QList<MediaInputDevice>& devices, CaptureDeviceType type) {
  QList<CaptureDevice> result;
  for (const MediaInputDevice& device : devices) result.append({device.id, device.name, type});
  return result;
}

// The menu's heading is a widget action whose text sits in a QLabel, not in the action itself.
// Anything else, a null item included, gives an empty string.
QString titleOf(QAction* item) {
  auto* widgetAction = qobject_cast<QWidgetAction*>(item);
  if (!widgetAction || !widgetAction->defaultWidget()) return {};
  const auto* label = widgetAction->defaultWidget()->findChild<QLabel*>();
  return label ? label->text() : QString();
}

TEST(InputItemsMenuTest, ListsTheNoDeviceRowAndTheDevicesAndChecksTheStoredConnectedOne) {
  EnglishTexts english;
  QTemporaryDir folder;
  // The settings go to a file in the temporary folder, so a run leaves the user's own defaults
  // alone.
  UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
  auto media = std::make_shared<FixedDevices>();
  InputSettings settings(defaults, connectedCaptureDevices(media));

  const MediaInputDevice integrated{QStringLiteral("/dev/video0"), QStringLiteral("Integrated Camera")};
  const MediaInputDevice usb{QStringLiteral("/dev/video2"), QStringLiteral("USB Camera")};
  const MediaInputDevice headset{QStringLiteral("alsa_input.usb-headset"), QStringLiteral("USB Headset")};
  struct Case {
    const char* name;
    CaptureDeviceType type;
    QList<MediaInputDevice> connected;
    std::optional<QString> storedId;
    QStringList rows;
    int checkedRow;
  };
  // Row 0 is the row for no device, so the second camera is row 2. An unplugged camera stays
  // stored but is not connected, and the check mark falls back to row 0.
  const Case cases[] = {
      {"no camera", CaptureDeviceType::video, {}, std::nullopt, {"No Camera"}, 0},
      {"one camera, none chosen", CaptureDeviceType::video, {integrated}, std::nullopt,
       {"No Camera", "Integrated Camera"}, 0},
      {"several cameras, the second chosen", CaptureDeviceType::video, {integrated, usb}, usb.id,
       {"No Camera", "Integrated Camera", "USB Camera"}, 2},
      {"chosen camera unplugged", CaptureDeviceType::video, {integrated}, usb.id,
       {"No Camera", "Integrated Camera"}, 0},
      {"microphone chosen", CaptureDeviceType::audio, {headset}, headset.id, {"No Microphone", "USB Headset"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list of the other type is emptied, so devices of an earlier case cannot slip into this
    // one.
    media->cameras = c.type == CaptureDeviceType::video ? c.connected : QList<MediaInputDevice>{};
    media->microphones = c.type == CaptureDeviceType::audio ? c.connected : QList<MediaInputDevice>{};
    const CaptureSettingKey key =
        c.type == CaptureDeviceType::video ? CaptureSettingKey::videoInput : CaptureSettingKey::audioInput;
    // Written in every case, also with nullopt, because the settings object outlives the loop turn
    // and would otherwise keep the previous choice.
    settings.setDevice(c.storedId, key);

    InputItemsMenu menu(QStringLiteral("Camera"), c.type, captureDevices(c.connected, c.type));
    // The selection must be set before updateItemStates, which turns it into check marks.
    menu.setSelectedDevice(settings.device(c.type));
    menu.updateItemStates();

    const QList<QAction*> items = menu.actions();
    // The heading adds one to the rows: two rows make three actions, and deviceItems leaves the
    // heading out.
    ASSERT_EQ(items.size(), c.rows.size() + 1);
    EXPECT_EQ(titleOf(items[0]), QStringLiteral("Camera"));
    EXPECT_EQ(items.mid(1), menu.deviceItems());
    for (int row = 0; row < c.rows.size(); ++row) {
      EXPECT_EQ(menu.deviceItems()[row]->text(), c.rows[row]) << row;
      EXPECT_EQ(menu.deviceItems()[row]->isChecked(), row == c.checkedRow) << row;
      const auto action = menu.deviceItems()[row]->data().value<CaptureSettingsAction>();
      ASSERT_TRUE(action.input().has_value());
      EXPECT_EQ(action.input()->type, c.type);
      // Row 0 still carries an input action, only without a device; that is how choosing no camera
      // or no microphone is told to the delegate.
      EXPECT_EQ(action.input()->device.has_value(), row > 0);
    }
  }
}

// Keeps copies of the actions, so they can be checked after the menu that sent them has been
// deleted.
class RecordingSettingsDelegate final : public ScreenCaptureSettingsMenuDelegate {
 public:
  void settingsMenuDidSelect(const CaptureSettingsAction& action) override { chosen.push_back(action); }
  std::vector<CaptureSettingsAction> chosen;
};

TEST(InputItemsMenuTest, AChosenRowReachesTheDelegateInALaterTurnEvenWhenTheMenuIsGone) {
  const CaptureDevice headset{QStringLiteral("alsa_input.usb-headset"), QStringLiteral("USB Headset"),
                              CaptureDeviceType::audio};
  auto delegate = std::make_shared<RecordingSettingsDelegate>();
  auto* menu = new InputItemsMenu(QStringLiteral("Microphone"), CaptureDeviceType::audio, {headset});
  menu->setSettingsDelegate(delegate);
  // trigger() only queues the choice, so the delegate has heard nothing when it returns. The
  // queued call must then work without the menu, which is deleted before the event loop runs.
  menu->deviceItems()[1]->trigger();
  EXPECT_TRUE(delegate->chosen.empty());
  delete menu;
  ASSERT_TRUE(test::waitUntil([&] { return !delegate->chosen.empty(); }));
  ASSERT_EQ(delegate->chosen.size(), 1u);
  EXPECT_EQ(delegate->chosen[0], CaptureSettingsAction::selectInput(CaptureDeviceType::audio, headset));

  // A delegate gone by then is told nothing; rows without an action are dropped.
  auto gone = std::make_shared<RecordingSettingsDelegate>();
  InputItemsMenu other(QStringLiteral("Microphone"), CaptureDeviceType::audio, {});
  other.setSettingsDelegate(gone);
  other.deviceItems()[0]->trigger();
  gone.reset();
  QAction plain(QStringLiteral("plain"));
  // Set while the first choice is still pending. That choice belongs to the delegate that is gone;
  // if it were looked up on delivery, it would land here and the count would rise to 2.
  other.setSettingsDelegate(delegate);
  other.menuItemSelected(&plain);
  other.menuItemSelected(nullptr);
  // Runs the pending events, so that a call queued by mistake would have arrived before the count
  // is checked.
  QTest::qWait(0);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(delegate->chosen.size(), 1u);
}

TEST(InputItemsMenuTest, ClickingARowOfTheShownMenuChoosesItsDevice) {
  if (!test::haveXdotool()) GTEST_SKIP() << "xdotool missing";
  PointerLock lock;
  const QList<CaptureDevice> cameras{{QStringLiteral("/dev/video0"), QStringLiteral("Integrated Camera"),
                                      CaptureDeviceType::video},
                                     {QStringLiteral("/dev/video2"), QStringLiteral("USB Camera"),
                                      CaptureDeviceType::video}};
  auto delegate = std::make_shared<RecordingSettingsDelegate>();
  InputItemsMenu menu(QStringLiteral("Camera"), CaptureDeviceType::video, cameras);
  menu.setSettingsDelegate(delegate);
  menu.setSelectedDevice(std::nullopt);
  menu.updateItemStates();
  // popup() returns at once, unlike exec(), so the test can go on to drive the open menu.
  menu.popup(QPoint(500, 300));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  // Row 0 is the row for no device, which puts cameras[1] at index 2.
  QAction* usb = menu.deviceItems()[2];
  const QRect row = menu.actionGeometry(usb);
  ASSERT_TRUE(test::moveTo(menu.mapToGlobal(row.center()) + QPoint(0, 1)));
  // The click waits until the menu has marked the row under the pointer as active; the pointer was
  // first placed one pixel below the click point.
  ASSERT_TRUE(test::waitUntil([&] { return menu.activeAction() == usb; }));
  ASSERT_TRUE(test::click(menu.mapToGlobal(row.center())));
  ASSERT_TRUE(test::waitUntil([&] { return !delegate->chosen.empty(); }));
  EXPECT_EQ(delegate->chosen[0], CaptureSettingsAction::selectInput(CaptureDeviceType::video, cameras[1]));
  EXPECT_FALSE(menu.isVisible());
}

TEST(CaptureSettingsActionTest, TitlesAndPayloads) {
  EnglishTexts english;
  const CaptureDevice mic{QStringLiteral("alsa_input.1"), QStringLiteral("Built-in Audio"), CaptureDeviceType::audio};
  struct Case {
    CaptureSettingsAction action;
    CaptureSettingsAction::Kind kind;
    QString title;
  };
  // An input action takes its title from the device name, or from the type when there is no
  // device.
  const Case cases[] = {
      {CaptureSettingsAction::selectScreenshotQuality(ScreenshotSize::large),
       CaptureSettingsAction::Kind::selectScreenshotQuality, displayTitle(ScreenshotSize::large)},
      {CaptureSettingsAction::selectInput(CaptureDeviceType::audio, mic), CaptureSettingsAction::Kind::selectInput,
       QStringLiteral("Built-in Audio")},
      {CaptureSettingsAction::selectInput(CaptureDeviceType::video, std::nullopt),
       CaptureSettingsAction::Kind::selectInput, QStringLiteral("No Camera")},
      {CaptureSettingsAction::selectInput(CaptureDeviceType::audio, std::nullopt),
       CaptureSettingsAction::Kind::selectInput, QStringLiteral("No Microphone")},
      {CaptureSettingsAction::selectVideoFormat(VideoFormat::mp4), CaptureSettingsAction::Kind::selectVideoFormat,
       QStringLiteral("MP4")},
      {CaptureSettingsAction::selectVideoFormat(VideoFormat::gif), CaptureSettingsAction::Kind::selectVideoFormat,
       QStringLiteral("GIF")},
      {CaptureSettingsAction::selectVideoQuality(VideoQuality::high), CaptureSettingsAction::Kind::selectVideoQuality,
       displayTitle(VideoQuality::high)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    EXPECT_EQ(c.action.kind(), c.kind);
    EXPECT_EQ(c.action.title(), c.title);
    EXPECT_FALSE(c.action.image().has_value());
    // Carried in a menu item, it comes back whole, with its device.
    const QVariant carried = QVariant::fromValue(c.action);
    // Menu items keep their action in a QVariant, so a copy that lost its device would choose the
    // wrong input.
    const CaptureSettingsAction copy = carried.value<CaptureSettingsAction>();
    EXPECT_EQ(copy, c.action);
    EXPECT_EQ(copy.title(), c.title);
  }
  EXPECT_EQ(CaptureSettingsAction::selectVideoFormat(VideoFormat::gif).videoFormat(), VideoFormat::gif);
  // Asking an action for the payload of another kind gives nullopt, not a default value.
  EXPECT_FALSE(CaptureSettingsAction::selectVideoFormat(VideoFormat::gif).videoQuality().has_value());
  EXPECT_NE(CaptureSettingsAction::selectInput(CaptureDeviceType::audio, mic),
            CaptureSettingsAction::selectInput(CaptureDeviceType::audio, std::nullopt));
}

}  // namespace
}  // namespace kelvo
