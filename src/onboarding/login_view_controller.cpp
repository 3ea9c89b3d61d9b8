/*
 * Builds the signed-out panel at a fixed size and keeps its carousel turning. Layout runs from top
 * to bottom and each step measures from the geometry set before it, so setupLayout, setupTexts and
 * setupSlides must run in that order. The timer has to exist before setupSlides, which starts it.
 * Clicks on the sign-in button and the privacy link go to the delegate, while the gear's menu is
 * handled here.
 */
#include "onboarding/login_view_controller.h"

#include "controls/asset_catalogue.h"
#include "controls/button_factories.h"
#include "controls/image_button.h"
#include "core/login_view_controller_delegate.h"
#include "onboarding/page_view_controller.h"
#include "onboarding/sign_in_button.h"
#include "onboarding/slide_view_controller.h"
#include "platform/dispatch/main_queue.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace kelvo {
namespace {

constexpr int gearSize = 36;
constexpr int gearInset = 10;
constexpr int logoTop = 44;
constexpr int containerGap = 37;
constexpr int containerHeight = 244;
constexpr int descriptionGap = 5;
constexpr int descriptionMargin = 28;
constexpr QSize loginButtonSize{205, 39};
constexpr int loginButtonGap = 17;
constexpr int privacyGap = 10;
constexpr int privacyBottom = 36;

}  // namespace

// The table holds translation keys, not texts. They are looked up in setupSlides, so the slides
// take the language in force when the panel is constructed.
const LoginViewController::Slide LoginViewController::slides[5] = {
    {"V1", "login_slides_title_1", "login_slides_description_1"},
    {"V2", "login_slides_title_2", "login_slides_description_2"},
    {"V3", "login_slides_title_3", "login_slides_description_3"},
    {"V4", "login_slides_title_4", "login_slides_description_4"},
    {"V5", "login_slides_title_5", "login_slides_description_5"},
};

// backgroundView_ is the first child and therefore lies beneath its later siblings. The widgets
// made without a parent here are adopted in setupLayout; until then nothing owns them.
LoginViewController::LoginViewController(QWidget* parent)
    : QWidget(parent),
      backgroundView_(new QWidget(this)),
      loginButton_(new SignInButton),
      descriptionLabel_(new QLabel(QString())),
      containerView_(new QWidget),
      privacyButton_(new QPushButton(QString())),
      gearButton_(imageButton(AssetCatalogue::requiredImage(QStringLiteral("settings_circle")), this,
                              [this] { gearIconTapped(); })),
      logoImageView_(new QLabel) {
  setObjectName(QStringLiteral("LoginViewController"));
  setFixedSize(preferredSize);
  setupLayout();
  setupTexts();
  // The timer's callback tests the lifetime token before it touches this, as do the blocks posted
  // by startSlideTimer.
  durationTimer_ = std::make_unique<EasyTimer>([alive = std::weak_ptr<int>(lifetime_), this] {
    if (alive.lock()) showNextSlide();
  });
  setupSlides();
}

LoginViewController::~LoginViewController() {
  // The token expires first, so a tick or posted block that still arrives finds it gone and does
  // nothing.
  lifetime_.reset();
  if (durationTimer_) durationTimer_->stop();
}

PageViewController* LoginViewController::pageViewController() const { return pageViewController_; }

void LoginViewController::setupLayout() {
  const int width = preferredSize.width();
  const int height = preferredSize.height();

  backgroundView_->setObjectName(QStringLiteral("backgroundView"));
  // Without this the Window colour set below would not be painted, as a plain child widget leaves
  // its background to its parent.
  backgroundView_->setAutoFillBackground(true);
  QPalette background = backgroundView_->palette();
  background.setColor(QPalette::Window, AssetCatalogue::color(QStringLiteral("login_bg_color")));
  backgroundView_->setPalette(background);
  backgroundView_->setGeometry(rect());

  gearButton_->setObjectName(QStringLiteral("gearButton"));
  gearButton_->setParent(this);
  gearButton_->setCursor(Qt::PointingHandCursor);
  gearButton_->setGeometry(width - gearInset - gearSize, gearInset, gearSize, gearSize);

  logoImageView_->setObjectName(QStringLiteral("logoImageView"));
  logoImageView_->setParent(this);
  const QIcon logo = AssetCatalogue::requiredImage(QStringLiteral("logo_full"));
  // The logo is shown at the first size its icon reports; an icon that reports none gets 150 by
  // 40, which keeps the layout below it defined.
  const QSize logoSize = logo.availableSizes().value(0, QSize(150, 40));
  logoImageView_->setPixmap(logo.pixmap(logoSize));
  logoImageView_->setGeometry((width - logoSize.width()) / 2, logoTop, logoSize.width(), logoSize.height());

  containerView_->setObjectName(QStringLiteral("containerView"));
  containerView_->setParent(this);
  // QRect::bottom() is one less than top plus height, hence the 1. With a logo 40 high the
  // container starts at 44 + 40 + 37 = 121 and its lower edge is at 365.
  const int containerTop = logoImageView_->geometry().bottom() + 1 + containerGap;
  containerView_->setGeometry(0, containerTop, width, containerHeight);

  descriptionLabel_->setObjectName(QStringLiteral("descriptionLabel"));
  descriptionLabel_->setParent(this);

  loginButton_->setObjectName(QStringLiteral("loginButton"));
  loginButton_->setParent(this);
  connect(loginButton_, &SignInButton::triggered, this, [this] { loginButtonTapped(); });

  privacyButton_->setObjectName(QStringLiteral("privacyButton"));
  privacyButton_->setParent(this);
  privacyButton_->setCursor(Qt::PointingHandCursor);
  privacyButton_->setFocusPolicy(Qt::NoFocus);
  // The pressed colour is the link colour with its brightness divided by 1.3.
  privacyButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }"
                                               "QPushButton:pressed { color: %2; }")
                                    .arg(AssetCatalogue::color(QStringLiteral("link_color")).name(),
                                         AssetCatalogue::color(QStringLiteral("link_color")).darker(130).name()));
  connect(privacyButton_, &QPushButton::clicked, this, [this] { privacyButtonTapped(); });
  Q_UNUSED(height);
}

void LoginViewController::setupTexts() {
  const int width = preferredSize.width();
  const int height = preferredSize.height();

  descriptionLabel_->setAttribute(Qt::WA_TranslucentBackground);
  descriptionLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
  QPalette palette = descriptionLabel_->palette();
  palette.setColor(QPalette::WindowText, AssetCatalogue::color(QStringLiteral("secondary_text_color")));
  descriptionLabel_->setPalette(palette);
  QFont font = descriptionLabel_->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.39);
  descriptionLabel_->setFont(font);
  descriptionLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  descriptionLabel_->setWordWrap(true);
  descriptionLabel_->setText(qtTrId("login_get_started_desc"));
  const int labelWidth = width - 2 * descriptionMargin;
  // The height depends on the font, the word wrap and the text, so all three must be set before
  // this. The width is 345 - 2 * 28 = 289, and a longer translation pushes the button and the link
  // further down.
  const int labelHeight = descriptionLabel_->heightForWidth(labelWidth);
  const int labelTop = containerView_->geometry().bottom() + 1 + descriptionGap;
  descriptionLabel_->setGeometry(descriptionMargin, labelTop, labelWidth, labelHeight);

  const int buttonTop = labelTop + labelHeight + loginButtonGap;
  loginButton_->setGeometry((width - loginButtonSize.width()) / 2, buttonTop, loginButtonSize.width(),
                            loginButtonSize.height());

  privacyButton_->setText(qtTrId("login_data_usage_privacy"));
  const int privacyTop = buttonTop + loginButtonSize.height() + privacyGap;
  // Measured after the style sheet and the text are in place, since both affect the size hint.
  const int privacyWidth = privacyButton_->sizeHint().width();
  // The link fills the space down to 36 above the panel's lower edge, but is never lower than one
  // line of text. With a logo and a description both 40 high, the label starts at 370, the button
  // at 427 and the link at 476, which leaves 529 - 36 - 476 = 17. A taller description shrinks
  // that, even below zero, and then the font height applies.
  privacyButton_->setGeometry((width - privacyWidth) / 2, privacyTop, privacyWidth,
                              qMax(privacyButton_->fontMetrics().height(), height - privacyBottom - privacyTop));
}

// Needs the container's final geometry from setupLayout, because the carousel is sized to it once
// and no layout adjusts it later.
void LoginViewController::setupSlides() {
  auto* carousel = new PageViewController(containerView_);
  const SlideViewControllerFactory factory;
  QList<QWidget*> pages;
  for (const Slide& slide : slides) {
    pages.append(factory.make(AssetCatalogue::requiredImage(QString::fromLatin1(slide.image)),
                              qtTrId(slide.titleKey), qtTrId(slide.descriptionKey)));
  }
  carousel->setViewControllers(pages);
  carousel->setUserInteractionEnabled(false);
  carousel->setGeometry(containerView_->rect());
  pageViewController_ = carousel;
  startSlideTimer();
  // A selection in the page control starts the timer anew, so the automatic turn does not follow
  // right on the user's own.
  carousel->onPageControlValueSelected = [alive = std::weak_ptr<int>(lifetime_), this] {
    if (alive.lock()) restartSlideTimer();
  };
}

// The start is posted, so when the panel is made on the main thread its constructor has returned
// before the timer runs.
void LoginViewController::startSlideTimer() {
  MainQueue::async([alive = std::weak_ptr<int>(lifetime_), this] {
    if (alive.lock()) durationTimer_->start(true, false, slideInterval);
  });
}

void LoginViewController::restartSlideTimer() {
  durationTimer_->stop();
  startSlideTimer();
}

void LoginViewController::showNextSlide() {
  // The pointer is null before setupSlides has run and again once the carousel is destroyed; a
  // tick then does nothing.
  if (pageViewController_) pageViewController_->showNextPage();
}

void LoginViewController::loginButtonTapped() {
  // Without a delegate the click has no effect.
  if (delegate_) delegate_->didTapLogin();
}

void LoginViewController::privacyButtonTapped() {
  if (delegate_) delegate_->didTapPrivacy();
}

QMenu* LoginViewController::makeGearMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("loginGearMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // The quit is queued, so the menu finishes handling the click before the application begins to
  // shut down.
  menu->addAction(qtTrId("login_quit_kelvo"), qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  return menu;
}

void LoginViewController::gearIconTapped() {
  QMenu* menu = makeGearMenu();
  // popup() returns at once and the menu deletes itself on closing, so the pointer must not be
  // kept. The menu opens at the gear's lower left corner, which is (299, 46) within the panel.
  menu->popup(gearButton_->mapToGlobal(QPoint(0, gearButton_->height())));
}

}  // namespace kelvo
