// The login panel: its layout, the slides and their timer, the sign-in
// button, the privacy link and the gear menu.
#include "onboarding/login_view_controller.h"

#include "controls/asset_catalogue.h"
#include "controls/image_button.h"
#include "controls/widget_pixels.h"
#include "core/easy_timer.h"
#include "core/login_view_controller_delegate.h"
#include "onboarding/page_view.h"
#include "onboarding/page_view_controller.h"
#include "onboarding/sign_in_button.h"
#include "onboarding/slide_view_controller.h"
#include "support/english_texts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

using testing::colourAt;
using testing::rendered;
using testing::sameColour;

// Counts the calls, so the tests can tell one sign-in from none and from two.
struct CountingDelegate : LoginViewControllerDelegate {
  void didTapLogin() override { ++logins; }
  void didTapPrivacy() override { ++privacies; }
  int logins = 0;
  int privacies = 0;
};

void mouse(QWidget& widget, QEvent::Type type, QPointF at) {
  // The event goes straight to the widget, without a window system deciding who gets it, so a
  // position outside the widget arrives as well. The last button argument is the state after the
  // event: left is held on a press, and nothing is held on a release.
  QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

void clickDot(PageControl& control, QPointF at) {
  mouse(control, QEvent::MouseButtonPress, at);
  mouse(control, QEvent::MouseButtonRelease, at);
}

class LoginViewControllerTest : public ::testing::Test {
 protected:
  // The delegate is declared before login and so is destroyed after it; the panel does not outlive
  // the object it was given.
  LoginViewControllerTest() { login.setDelegate(&delegate); }

  PageViewController& carousel() { return *login.pageViewController(); }
  QString shownTitle() {
    auto* slide = qobject_cast<SlideViewController*>(carousel().pageController()->currentWidget());
    return slide ? slide->pageView()->titleView()->text() : QString();
  }

  test::EnglishTexts texts;
  CountingDelegate delegate;
  LoginViewController login;
};

TEST_F(LoginViewControllerTest, ThePanelIsLaidOutTopDownIn345By529) {
  EXPECT_EQ(login.size(), QSize(345, 529));
  EXPECT_EQ(login.backgroundView()->geometry(), login.rect());
  // The gear keeps 10 from the right edge, so its left is 345 - 10 - 36 = 299.
  EXPECT_EQ(login.gearButton()->geometry(), QRect(345 - 10 - 36, 10, 36, 36));
  const QRect logo = login.logoImageView()->geometry();
  EXPECT_EQ(logo.top(), 44);
  // The width is odd, so the true centre is 172.5 and a widget of even width can only come within
  // half a pixel of it. The tolerance allows for that.
  EXPECT_NEAR(QRectF(logo).center().x(), 345 / 2.0, 1.0);
  const QRect container = login.containerView()->geometry();
  // QRect::bottom() is the last row inside, one less than top plus height. The + 1 in these checks
  // turns it into the edge from which the gap is counted.
  EXPECT_EQ(container, QRect(0, logo.bottom() + 1 + 37, 345, 244));
  EXPECT_EQ(login.pageViewController()->geometry(), login.containerView()->rect()) << "the carousel fills it";
  const QRect description = login.descriptionLabel()->geometry();
  EXPECT_EQ(description.top(), container.bottom() + 1 + 5);
  EXPECT_NEAR(QRectF(description).center().x(), 345 / 2.0, 1.0);
  const QRect button = login.loginButton()->geometry();
  EXPECT_EQ(button.size(), QSize(205, 39));
  EXPECT_EQ(button.top(), description.bottom() + 1 + 17);
  EXPECT_NEAR(QRectF(button).center().x(), 345 / 2.0, 1.0);
  const QRect privacy = login.privacyButton()->geometry();
  EXPECT_EQ(privacy.top(), button.bottom() + 1 + 10);
  // The rows were followed downward from the logo so far. This ties the last one to the lower edge
  // of the panel as well, at 493, so a row that grows or shrinks fails even when the gaps are
  // right.
  EXPECT_EQ(privacy.bottom() + 1, 529 - 36);
  EXPECT_NEAR(QRectF(privacy).center().x(), 345 / 2.0, 1.0);

  EXPECT_EQ(login.descriptionLabel()->text(), QStringLiteral("Capture your screen, mark it up and share a link in seconds."));
  EXPECT_EQ(login.privacyButton()->text(), QStringLiteral("How we use your data"));
  EXPECT_EQ(login.loginButton()->titleLabel()->text(), QStringLiteral("Sign In with Pellig"));
}

TEST_F(LoginViewControllerTest, ItShowsTheBackgroundAndTheOrangeButton) {
  login.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
  const QImage image = rendered(&login);
  EXPECT_TRUE(sameColour(colourAt(image, {5, 300}), AssetCatalogue::color(QStringLiteral("login_bg_color"))));
  const QRect button = login.loginButton()->geometry();
  EXPECT_TRUE(sameColour(colourAt(image, {button.left() + 8.0, button.center().y() + 0.0}),
                         AssetCatalogue::color(QStringLiteral("kelvo_orange_color"))));
  const PageControl& dots = *carousel().pageControl();
  // The dot is known in the coordinates of its control, but the image is of the whole panel, so
  // the point is mapped first. No turn has happened yet, so dot 0 is the selected one.
  const QPointF selectedDot = dots.mapTo(&login, dots.indicatorFrame(0).center());
  EXPECT_TRUE(sameColour(colourAt(image, selectedDot), AssetCatalogue::color(QStringLiteral("kelvo_orange_color")), 40));
  const QPointF otherDot = dots.mapTo(&login, dots.indicatorFrame(1).center());
  EXPECT_TRUE(sameColour(colourAt(image, otherDot), AssetCatalogue::color(QStringLiteral("page_control_unselected_color")), 40));
}

TEST_F(LoginViewControllerTest, FiveSlidesInOrderThatGesturesCannotTurn) {
  ASSERT_EQ(carousel().viewControllers().size(), 5);
  const char* titles[] = {"Capture any part of the screen", "Mark it up", "Record your screen", "Share a link at once",
                          "Find it again"};
  for (int i = 0; i < 5; ++i) {
    auto* slide = qobject_cast<SlideViewController*>(carousel().viewControllers().at(i));
    ASSERT_TRUE(slide);
    EXPECT_TRUE(slide->pageView()->titleView()->text().contains(QString::fromUtf8(titles[i]))) << i;
    EXPECT_FALSE(slide->pageView()->descriptionView()->text().isEmpty());
    EXPECT_FALSE(slide->pageView()->imageView()->pixmap().isNull()) << "picture V" << i + 1;
  }
  EXPECT_FALSE(carousel().pageController()->scrollingEnabled());
  EXPECT_TRUE(carousel().pageControl()->isEnabled()) << "the dots still answer clicks";
  const QPointF at(100, 100);
  // A sideways wheel turn of 360, three notches of 120, is sent directly to the page controller.
  // It would be ample to turn a slide if scrolling were on.
  QWheelEvent scroll(at, carousel().pageController()->mapToGlobal(at), QPoint(), QPoint(-360, 0), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(carousel().pageController(), &scroll);
  EXPECT_EQ(carousel().selectedIndex(), 0);
}

TEST_F(LoginViewControllerTest, EachTickShowsTheNextSlideAndTheFifthWrapsToTheFirst) {
  std::vector<int> shown;
  for (int i = 0; i < 5; ++i) {
    // Ticks are fired by hand and the panel is not shown, so the order of the slides is checked
    // without waiting. From slide 0 five ticks give 1, 2, 3, 4 and then 0 again.
    login.durationTimer()->tick();
    shown.push_back(carousel().selectedIndex());
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 0}));
}

TEST_F(LoginViewControllerTest, TheSlidesTurnEveryFourSecondsAndADotClickRestartsTheInterval) {
  // Each turn is timed from a moment taken before what starts its interval,
  // and seen at the earliest when it happens: a busy machine only makes the
  // times measured longer, never shorter.
  QElapsedTimer sinceShown;
  sinceShown.start();
  login.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
  ASSERT_TRUE(QTest::qWaitFor([&] { return carousel().selectedIndex() != 0; }, 5100)) << "the first turn after 4 s";
  // The lower bound lies somewhat under 4 s to leave room for the accuracy of the timer, and still
  // rules out a turn right after showing.
  EXPECT_GE(sinceShown.elapsed(), 3600) << "no tick at once, none before 4 s";
  EXPECT_EQ(carousel().selectedIndex(), 1);

  // 1.5 s into the next interval, the third dot.
  QTest::qWait(1500);
  PageControl& dots = *carousel().pageControl();
  QElapsedTimer sinceClick;
  sinceClick.start();
  clickDot(dots, dots.indicatorFrame(2).center());
  EXPECT_EQ(carousel().selectedIndex(), 2) << "at once";
  ASSERT_TRUE(QTest::qWaitFor([&] { return carousel().selectedIndex() != 2; }, 4900)) << "4 s after the click";
  // The click comes about 1.5 s into an interval, so the old one would end about 2.5 s after it. A
  // bound of 3.4 s tells that apart from a fresh interval of 4 s.
  EXPECT_GE(sinceClick.elapsed(), 3400) << "the old interval would have turned it by now";
  EXPECT_EQ(carousel().selectedIndex(), 3);

  // A click between two dots keeps the slide but also restarts the interval.
  QTest::qWait(2000);
  sinceClick.start();
  // 3.5 to the right of the first dot is a spot that belongs to no dot, so there is no slide to
  // select.
  clickDot(dots, {dots.indicatorFrame(0).right() + 3.5, dots.height() / 2.0});
  EXPECT_EQ(carousel().selectedIndex(), 3);
  EXPECT_TRUE(QTest::qWaitFor([&] { return carousel().selectedIndex() != 3; }, 4500));
  // After the wait of 2 s the old interval would have had about 2 s left. Lasting at least 3 s
  // shows that the click started a new one.
  EXPECT_GE(sinceClick.elapsed(), 3000);
  EXPECT_EQ(carousel().selectedIndex(), 4);
}

TEST_F(LoginViewControllerTest, TheSignInButtonActsOnTheReleaseThatFollowsItsPress) {
  SignInButton& button = *login.loginButton();
  // The button remembers its press, and only a remembered press makes a release count. The release
  // clears it, which is why the stray release further down adds nothing.
  mouse(button, QEvent::MouseButtonRelease, {20, 20});
  EXPECT_EQ(delegate.logins, 0) << "a release without a press";
  mouse(button, QEvent::MouseButtonPress, {20, 20});
  EXPECT_TRUE(button.isMouseDown());
  EXPECT_EQ(delegate.logins, 0) << "not on the press";
  // This release lies far outside the button and still signs in: the place of the release does not
  // matter, only the press before it.
  mouse(button, QEvent::MouseButtonRelease, {500, -300});
  EXPECT_EQ(delegate.logins, 1) << "released outside it";
  EXPECT_FALSE(button.isMouseDown());
  mouse(button, QEvent::MouseButtonRelease, {20, 20});
  EXPECT_EQ(delegate.logins, 1) << "one press, one sign-in";

  QTest::mouseClick(login.privacyButton(), Qt::LeftButton);
  EXPECT_EQ(delegate.privacies, 1);

  // A null delegate is allowed. Both buttons must then take their clicks without calling anyone,
  // so the counters keep their values.
  login.setDelegate(nullptr);
  mouse(button, QEvent::MouseButtonPress, {20, 20});
  mouse(button, QEvent::MouseButtonRelease, {20, 20});
  QTest::mouseClick(login.privacyButton(), Qt::LeftButton);
  EXPECT_EQ(delegate.logins, 1) << "without a delegate nothing happens";
  EXPECT_EQ(delegate.privacies, 1);
}

TEST_F(LoginViewControllerTest, TheGearOpensAMenuWithOnlyQuit) {
  // This menu belongs to the caller and is separate from the one the gear opens below, hence the
  // unique_ptr.
  std::unique_ptr<QMenu> menu(login.makeGearMenu());
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Quit Kelvo"));
  EXPECT_TRUE(menu->actions().first()->shortcut().isEmpty());

  login.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
  // The click has to return while the menu is open, or the lines after it would not be reached
  // until the menu closed.
  QTest::mouseClick(login.gearButton(), Qt::LeftButton);
  auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_TRUE(shown) << "the gear pops its menu up";
  EXPECT_EQ(shown->actions().size(), 1);
  // The lower left corner of the gear in screen coordinates, as the geometry of a popup is given
  // in those too.
  const QPoint gearBottom = login.gearButton()->mapToGlobal(QPoint(0, login.gearButton()->height()));
  EXPECT_LE(std::abs(shown->geometry().top() - gearBottom.y()), 2) << "under the gear";
  // A QPointer turns null when its object is destroyed, so it shows that the menu is deleted after
  // closing and not merely hidden.
  const QPointer<QMenu> closing(shown);
  shown->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, 2000)) << "dropped after use";
}

}  // namespace
}  // namespace kelvo
