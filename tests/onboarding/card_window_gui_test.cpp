// The onboarding and permission cards on the test desktop: what each card
// shows, where it stands on either screen, and what its buttons do.
#include "onboarding/card_window.h"

#include "core/input_settings.h"
#include "core/service_keys.h"
#include "onboarding/onboarding.h"
#include "onboarding_fakes.h"
#include "platform/notificationcenter/notification_center.h"
#include "platform/screen/screen_provider.h"
#include "support/english_texts.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

// Gives the onboarding its fakes and keeps shared pointers to them, so a test changes an input
// such as the capture mode, and reads an outcome such as the finished tutorial, on the objects the
// onboarding uses. Global frames have y growing upward from a lower left origin, while widget
// geometry has y growing downward; x11 converts the first into the second.
class CardWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screens = systemScreenProvider()->screens();
    // Some tests index the second screen directly. A skip here keeps the test body from running,
    // but TearDown still runs and meets an onboarding that was never made.
    if (screens.size() < 2) GTEST_SKIP() << "the test desktop has two screens";
    container.registerFactory<UserAccountStoreService>(service_keys::userAccountStoreService, [this] { return account; });
    container.registerFactory<InputSettingsService>(service_keys::inputSettingsService, [this] { return input; });
    standardDefaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("standard.json")));
    onboarding = std::make_unique<Onboarding>(
        container, Onboarding::Environment{nullptr, privacy, settings, standardDefaults.get()});
  }

  void TearDown() override {
    // The onboarding goes first and takes the windows it made with it. The loop then removes cards
    // a test made itself and left behind, for instance after a failed ASSERT. topLevelWidgets
    // returns a copy, so deleting during the walk does not disturb it.
    onboarding.reset();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == QStringLiteral("cardWindow")) delete widget;
    }
  }

  // The X11 rectangle of a card whose global frame is `global`.
  QRect x11(const QRectF& global) const { return systemScreenProvider()->coordinates().globalToX11Pixels(global); }
  QRectF usable(int screen) const {
    const Screen& s = screens.at(screen);
    return s.visibleFrame.isEmpty() ? s.frame : s.visibleFrame;
  }

  // A card is a child object of its window, so this gives null for a top-level widget that holds
  // no card, which the loops below use as their filter. It also means that deleting the window
  // deletes the card.
  static CardWindow* cardOf(QWidget* window) { return window ? window->findChild<CardWindow*>() : nullptr; }

  // An ASSERT in a helper leaves only the helper and the calling test goes on, so tests check the
  // next card for null themselves.
  void pressBottomButton(CardWindow* card) {
    ASSERT_NE(card, nullptr);
    QPushButton* button = card->viewController()->bottomButton();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
  }

  test::EnglishTexts texts;
  QList<Screen> screens;
  QTemporaryDir folder;
  Container container;
  std::shared_ptr<test::TutorialAccountStore> account = std::make_shared<test::TutorialAccountStore>();
  // The order of declaration matters: these defaults need the path of the folder above, and the
  // input settings below are built from these defaults.
  std::unique_ptr<UserDefaults> inputDefaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("input.json")));
  std::shared_ptr<InputSettings> input = std::make_shared<InputSettings>(*inputDefaults);
  std::shared_ptr<test::FakePrivacyAccess> privacy = std::make_shared<test::FakePrivacyAccess>();
  std::shared_ptr<test::RecordingPrivacySettings> settings = std::make_shared<test::RecordingPrivacySettings>();
  std::unique_ptr<UserDefaults> standardDefaults;
  std::unique_ptr<Onboarding> onboarding;
};

// Asking whether the first card is there makes none: the hot key and each
// capture close it, and would otherwise build one only to close it again.
TEST_F(CardWindowTest, TheFirstCardIsMadeOnlyWhenAskedForAndGoneOnceClosed) {
  EXPECT_EQ(onboarding->initialWindowIfMade(), nullptr);
  EXPECT_EQ(onboarding->initialWindowIfMade(), nullptr) << "asking twice makes none either";
  QWidget* initial = onboarding->initialWindow();
  ASSERT_NE(initial, nullptr);
  EXPECT_EQ(onboarding->initialWindowIfMade(), initial);
  EXPECT_EQ(onboarding->initialWindow(), initial) << "made once";

  QPointer<QWidget> closed = initial;
  initial->close();
  // close() only schedules the deletion. Sending the posted DeferredDelete events runs it here,
  // and the QPointer turns null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(closed.isNull()) << "a closed card window is deleted";
  EXPECT_EQ(onboarding->initialWindowIfMade(), nullptr);
}

// Card windows have no parent: those the onboarding made and that are still
// there when it goes (the program's end), open or closed with their deletion
// not yet run, go with it.
TEST_F(CardWindowTest, CardsStillThereGoWithTheOnboarding) {
  QList<QPointer<QWidget>> cards{onboarding->initialWindow()};
  onboarding->showCameraCard(false, [] {});
  onboarding->showCaptureModesCard(std::nullopt);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // The first card is in the list already and is left out by address, so a count of 3 means
    // three separate windows.
    if (cardOf(widget) && widget != cards.first()) cards.append(widget);
  }
  ASSERT_EQ(cards.size(), 3);
  ASSERT_NE(onboarding->currentWindow(), nullptr);
  // One window is closed but not yet deleted when the onboarding goes, so a single reset covers
  // both states. Qt drops the events still posted to a destroyed object, so the scheduled deletion
  // does not reach the window a second time.
  QPointer<QWidget> closed = onboarding->currentWindow();
  ASSERT_TRUE(closed->close());
  ASSERT_TRUE(closed) << "a closed card window is deleted on the event loop's next turn";

  onboarding.reset();
  for (const QPointer<QWidget>& card : cards) EXPECT_TRUE(card.isNull());
}

TEST_F(CardWindowTest, CaptureThenFormatThenFinishBesideAnAreaOnTheSecondScreen) {
  // The capture mode picks the picture of the first card: screencast gives webcam_microphone, gif
  // gives capture_options in the next test.
  input->setCaptureModeType(CaptureModeType::screencast);
  const QRectF& second = screens.at(1).frame;
  // The area ends 700 from the left of the screen, so the card beside it spans 700 to 1034 across
  // and 250 to 432 up. The usable area must hold that, or the card is moved and the exact geometry
  // below no longer fits.
  const QRectF area(second.x() + 300, second.y() + 250, 400, 300);
  onboarding->showCaptureModesCard(area);

  CardWindow* capture = onboarding->currentCard();
  ASSERT_NE(capture, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(capture->contentWindow()));
  EXPECT_EQ(capture->viewController()->state().kind, OnboardingState::Case::capture);
  EXPECT_EQ(capture->viewController()->state().picture, QStringLiteral("webcam_microphone"));
  // At the area's lower right corner.
  EXPECT_EQ(capture->contentWindow()->geometry(), x11({area.x() + area.width(), area.y(), 334, 182}));
  EXPECT_TRUE(capture->contentWindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(capture->contentWindow()->windowFlags().testFlag(Qt::FramelessWindowHint));

  pressBottomButton(capture);
  CardWindow* format = onboarding->currentCard();
  ASSERT_NE(format, nullptr);
  ASSERT_NE(format, capture);
  EXPECT_EQ(format->viewController()->state().kind, OnboardingState::Case::formatType);
  // At its lower left corner.
  EXPECT_EQ(format->contentWindow()->geometry(), x11({area.x(), area.y(), 334, 182}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return onboarding->currentCard() == format; }));

  pressBottomButton(format);
  CardWindow* finish = onboarding->currentCard();
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->viewController()->state().kind, OnboardingState::Case::finish);
  EXPECT_EQ(finish->contentWindow()->geometry(), x11({area.x(), area.y(), 334, 182}));
  EXPECT_TRUE(finish->viewController()->exitButton()->isHidden());
  EXPECT_EQ(finish->viewController()->bottomButton()->width(), 101);
  // Showing the last card does not finish the tutorial; pressing its button does.
  EXPECT_FALSE(account->finishedTutorial());

  pressBottomButton(finish);
  EXPECT_TRUE(account->finishedTutorial());
  EXPECT_TRUE(QTest::qWaitFor([&] { return onboarding->currentWindow() == nullptr; }));
}

TEST_F(CardWindowTest, CardsStayInsideTheUsableAreaOfTheirScreen) {
  input->setCaptureModeType(CaptureModeType::gif);
  // An area at the right edge of the second screen: the card would stand
  // beyond it, so it moves back inside.
  const QRectF right = usable(1);
  // The area ends at the usable right edge, so the card would start exactly there. With a usable
  // width of 1000 from x 0, the area spans 850 to 1000, the card would take 1000 to 1334, and it
  // is placed at 1000 - 334 = 666. Its y stays that of the area.
  const QRectF area(right.x() + right.width() - 150, right.y() + 40, 150, 100);
  onboarding->showCaptureModesCard(area);
  CardWindow* card = onboarding->currentCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->viewController()->state().picture, QStringLiteral("capture_options"));
  EXPECT_EQ(card->frame(), QRectF(right.x() + right.width() - 334, area.y(), 334, 182));

  // Without an area: at the top centre of the main screen's usable area,
  // not above the screen.
  onboarding->showCaptureModesCard(std::nullopt);
  card = onboarding->currentCard();
  ASSERT_NE(card, nullptr);
  const QRectF main = usable(0);
  // 167 is half the width of the card. As y grows upward, taking the height of 182 from the upper
  // edge puts the top of the card flush with the usable area.
  EXPECT_EQ(card->frame(), QRectF(main.center().x() - 167, main.y() + main.height() - 182, 334, 182));
  EXPECT_TRUE(screens.at(0).frame.contains(card->frame()));
  EXPECT_EQ(onboarding->cardOriginWithoutArea(), card->frame().topLeft());

  // Without a frame: 25 in from the main screen's left, top 50 below its top.
  CardWindow* plain = CardWindow::make(std::nullopt, OnboardingState{}, std::nullopt, container);
  EXPECT_EQ(plain->contentWindow()->geometry().topLeft(), QPoint(25, 50));
  // No onboarding made this card, so the test deletes it itself.
  delete plain->contentWindow();
}

TEST(CardPlacementTest, AFrameMovesIntoTheUsableAreaOfTheScreenHoldingItsAnchor) {
  // A is 800 high but usable only up to 770, which leaves a strip of 30 at its top. B begins where
  // A ends, at x 1000, and is usable throughout.
  const QList<Screen> screens = {
      {QStringLiteral("A"), QStringLiteral("A"), QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 770)},
      {QStringLiteral("B"), QStringLiteral("B"), QRectF(1000, 100, 800, 600), QRectF(1000, 100, 800, 600)}};
  // The anchor picks the screen, and the frame is shifted into its usable area with its size kept.
  // Above the panel, 700 + 182 = 882 passes 770, so y becomes 770 - 182 = 588. On B the right edge
  // gives 1800 - 334 = 1466. The frame from 900 to 1234 goes back to 1000 - 334 = 666 because its
  // anchor is on A, although most of it lies over B. The last frame ends at x -166 and y -318,
  // touches neither screen and lands in the lower left corner of A.
  struct Case {
    const char* name;
    QRectF frame;
    QPointF anchor;
    QRectF placed;
  } cases[] = {
      {"inside stays", {100, 100, 334, 182}, {150, 150}, {100, 100, 334, 182}},
      {"above the panel", {300, 700, 334, 182}, {400, 750}, {300, 588, 334, 182}},
      {"past the right edge of B", {1600, 200, 334, 182}, {1700, 250}, {1466, 200, 334, 182}},
      {"below B", {1100, 0, 334, 182}, {1200, 150}, {1100, 100, 334, 182}},
      {"anchor on A keeps it on A", {900, 100, 334, 182}, {950, 150}, {666, 100, 334, 182}},
      {"nowhere: the screen it overlaps most", {-500, -500, 334, 182}, {-400, -400}, {0, 0, 334, 182}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CardWindow::placedInUsableArea(c.frame, c.anchor, screens), c.placed) << c.name;
  }
  // Without screens there is nothing to fit into, and the frame comes back unchanged.
  EXPECT_EQ(CardWindow::placedInUsableArea({5, 5, 10, 10}, {}, {}), QRectF(5, 5, 10, 10));
}

TEST_F(CardWindowTest, ButtonsCloseTheCardFirstAndTheLayoutKeepsItsInsets) {
  // The last text is that of the bottom button. A default state has none, and its card then gets
  // no bottom button, as the second half checks.
  OnboardingState withButton{OnboardingState::Case::capture, QStringLiteral("capture_options"), QStringLiteral("T"),
                             QStringLiteral("D"), QStringLiteral("Next")};
  CardWindow* card = CardWindow::make(QRectF(100, 100, 334, 182), withButton, std::nullopt, container);
  QPointer<QWidget> window = card->contentWindow();
  bool closedBeforeAction = false;
  // The action notes what it finds when it runs: the window must still exist but be hidden
  // already. It holds locals by reference, so it has to run before the test ends.
  card->setButtonAction([&] { closedBeforeAction = window && !window->isVisible(); });
  card->showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  const QRect stack = card->viewController()->stackView()->geometry();
  // Widget geometry counts from the top, so the inset below the stack is the height of the card
  // less the lower edge of the stack. It is 16 with a button and 38 without one.
  EXPECT_EQ(182 - (stack.y() + stack.height()), 16);
  EXPECT_EQ(stack.y(), 30);
  EXPECT_EQ(card->viewController()->bottomButton()->size(), QSize(65, 24));
  EXPECT_FALSE(card->viewController()->exitButton()->isHidden());
  EXPECT_EQ(card->viewController()->exitButton()->pos(), QPoint(16, 16));
  pressBottomButton(card);
  EXPECT_TRUE(closedBeforeAction);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); })) << "a closed card goes";

  CardWindow* without = CardWindow::make(QRectF(100, 100, 334, 182), OnboardingState{}, std::nullopt, container);
  without->contentWindow()->show();
  const QRect bare = without->viewController()->stackView()->geometry();
  EXPECT_EQ(182 - (bare.y() + bare.height()), 38);
  EXPECT_EQ(without->viewController()->bottomButton(), nullptr);
  delete without->contentWindow();
}

TEST_F(CardWindowTest, ExitEndsTheOnboardingOnlyFromItsOwnCards) {
  onboarding->showCaptureModesCard(std::nullopt);
  onboarding->showMicrophoneCard(false, [] {});
  // The permission card: centred on the main screen, its exit only closes it.
  QWidget* permissionWindow = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    CardWindow* card = cardOf(widget);
    // The permission card does not become the current card, which stays the capture card, so the
    // permission window is the one whose card is not currentCard().
    if (card && card != onboarding->currentCard()) permissionWindow = widget;
  }
  ASSERT_NE(permissionWindow, nullptr);
  CardWindow* permission = cardOf(permissionWindow);
  const QRectF main = screens.at(0).frame;
  // The offsets are half of 334 by 182. Centring uses the full frame of the screen, not the usable
  // area.
  EXPECT_EQ(permission->frame(), QRectF(main.center().x() - 167, main.center().y() - 91, 334, 182));
  EXPECT_EQ(permission->viewController()->bottomButton()->text(), QStringLiteral("Next"));
  QTest::mouseClick(permission->viewController()->exitButton(), Qt::LeftButton);
  EXPECT_FALSE(account->finishedTutorial());

  QTest::mouseClick(onboarding->currentCard()->viewController()->exitButton(), Qt::LeftButton);
  EXPECT_TRUE(account->finishedTutorial());
}

TEST_F(CardWindowTest, PermissionCardsCarryTheirOwnTexts) {
  struct Case {
    const char* name;
    std::function<void(OnboardingService::CardAction)> show;
    const char* title;
  } cases[] = {
      {"camera", [&](auto action) { onboarding->showCameraCard(false, action); }, "onboarding_camera_permission_title"},
      {"microphone", [&](auto action) { onboarding->showMicrophoneCard(false, action); },
       "onboarding_audio_permission_title"},
      {"screen", [&](auto action) { onboarding->showScreenRecordingCard(false, action); },
       "onboarding_give_kelvo_access"},
  };
  QStringList titles;
  for (const Case& c : cases) {
    bool ran = false;
    c.show([&] { ran = true; });
    CardWindow* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // A closed card can stay among the top-level widgets until its deletion runs, so visibility
      // tells the card of this round from the one before.
      if (CardWindow* card = cardOf(widget); card && widget->isVisible()) shown = card;
    }
    ASSERT_NE(shown, nullptr) << c.name;
    EXPECT_EQ(shown->viewController()->titleLabel()->text(), qtTrId(c.title)) << c.name;
    titles << shown->viewController()->titleLabel()->text();
    pressBottomButton(shown);
    EXPECT_TRUE(ran) << c.name;
    QCoreApplication::processEvents();
  }
  // The comparisons by id would still pass if two ids had the same translated text; the set
  // catches that.
  EXPECT_EQ(QSet<QString>(titles.begin(), titles.end()).size(), 3) << "each card has its own title";
}

TEST_F(CardWindowTest, TheScreenRecordingCardOnlyWhenAccessIsMissing) {
  auto shownCards = [] {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) count += cardOf(widget) && widget->isVisible();
    return count;
  };
  onboarding->showScreenRecordingPermissionCardIfNeeded();
  EXPECT_EQ(shownCards(), 0);

  privacy->screenGranted = false;
  onboarding->showScreenRecordingPermissionCardIfNeeded();
  ASSERT_EQ(shownCards(), 1);
  CardWindow* first = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (cardOf(widget) && widget->isVisible()) first = cardOf(widget);
  }
  EXPECT_TRUE(first->viewController()->descriptionLabel()->text().endsWith(qtTrId("onboarding_screen_recording_popup")));
  pressBottomButton(first);
  // The first press stores this key and opens no settings. On the next call the card carries the
  // rejected text and its button opens the settings. A key that was never written reads as false
  // here.
  EXPECT_TRUE(standardDefaults->boolForKey(QStringLiteral("hasRequestedScreenRecordingPermission")).value_or(false));
  EXPECT_TRUE(settings->shown.isEmpty());
  QCoreApplication::processEvents();

  onboarding->showScreenRecordingPermissionCardIfNeeded();
  CardWindow* again = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (cardOf(widget) && widget->isVisible()) again = cardOf(widget);
  }
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->viewController()->descriptionLabel()->text().endsWith(qtTrId("onboarding_screen_recording_rejected")));
  pressBottomButton(again);
  // The whole list is compared, so the second press added exactly one entry.
  EXPECT_EQ(settings->shown, QStringList{QStringLiteral("settings ScreenRecording")});
}

TEST_F(CardWindowTest, EscapeDuringASelectionClosesTheCurrentCard) {
  onboarding->showCaptureModesCard(std::nullopt);
  ASSERT_NE(onboarding->currentWindow(), nullptr);
  // Posting the notification takes the place of a key press. The window may go only on a later
  // event loop turn, hence the wait.
  NotificationCenter::defaultCenter().post(notifications::didSelectEscapeHotKey);
  EXPECT_TRUE(QTest::qWaitFor([&] { return onboarding->currentWindow() == nullptr; }));
}

}  // namespace
}  // namespace kelvo
