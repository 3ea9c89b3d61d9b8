/*
 * Shows an onboarding card: a frameless window with a picture, texts and buttons on a coloured
 * background. CardWindow::make chooses a place on a screen, builds the window and its controller,
 * and returns a CardWindow that belongs to the window. A press on either button closes the window
 * and then runs the action set for it. The exit action can also store that the tutorial is
 * finished. Frames are worked out in global coordinates whose y grows upwards and are converted to
 * pixels only when the window is placed.
 */
#include "onboarding/card_window.h"

#include "controls/asset_catalogue.h"
#include "controls/spacer_view.h"
#include "core/service_keys.h"
#include "core/user_account_store_service.h"
#include "onboarding/onboarding_fonts.h"
#include "platform/defaults/user_defaults.h"
#include "platform/screen/screen_provider.h"

#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {
namespace {

const QString finishedTutorialKey = QStringLiteral("finishedTutorial");

QLabel* cardLabel(const QString& text, const QFont& font, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  label->setAttribute(Qt::WA_TranslucentBackground);
  return label;
}

}  // namespace

// ----------------------------------------------------------------- window

CustomWindow::CustomWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("cardWindow"));
  // Closing also deletes what the window owns, which includes the controller and the CardWindow,
  // so pointers to them must not be used after the window is gone.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  setFocusPolicy(Qt::StrongFocus);
}

// ------------------------------------------------------------------- view

OnboardingView::OnboardingView(QWidget* parent) : QWidget(parent) { setAutoFillBackground(false); }

void OnboardingView::paintEvent(QPaintEvent* event) {
  // Without a colour the widget paints as a plain QWidget.
  if (!backgroundColor) return QWidget::paintEvent(event);
  QPainter painter(this);
  painter.fillRect(event->rect(), *backgroundColor);
}

// -------------------------------------------------------- view controller

OnboardingViewController::OnboardingViewController(OnboardingState state, QWidget* parent)
    : QWidget(parent),
      state_(std::move(state)),
      contentView_(new OnboardingView(this)),
      stackView_(new QWidget(contentView_)),
      button_(new QPushButton(contentView_)) {
  setObjectName(QStringLiteral("onboardingViewController"));
  loadView();
  contentView_->backgroundColor = AssetCatalogue::color(QStringLiteral("kelvo_orange_color"));
}

void OnboardingViewController::loadView() {
  button_->setObjectName(QStringLiteral("cardExitButton"));
  button_->setIcon(AssetCatalogue::image(QStringLiteral("exit")));
  button_->setIconSize(QSize(12, 12));
  button_->setFlat(true);
  button_->setCursor(Qt::PointingHandCursor);
  button_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
  button_->setFixedSize(16, 16);
  // The finish card has no exit button, so it is left through its bottom button or by closing the
  // window.
  button_->setHidden(state_.kind == OnboardingState::Case::finish);
  connect(button_, &QPushButton::clicked, this, [this] { didSelectExit(); });

  auto* stack = new QVBoxLayout(stackView_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(5);
  if (!state_.picture.isEmpty()) {
    auto* picture = new QLabel(stackView_);
    picture->setObjectName(QStringLiteral("cardPicture"));
    const QIcon image = AssetCatalogue::image(state_.picture);
    // An icon that reports no sizes falls back to 72 by 32. Width and height are then limited
    // separately, so a picture of 400 by 100 is requested at 300 by 48.
    const QSize available = image.availableSizes().value(0, QSize(72, 32));
    picture->setPixmap(image.pixmap(available.boundedTo(QSize(300, 48))));
    picture->setAlignment(Qt::AlignCenter);
    stack->addWidget(picture, 0, Qt::AlignHCenter);
  }
  titleLabel_ = cardLabel(state_.title, OnboardingFonts::font(QStringLiteral("OpenSans-ExtraBold"), 16), stackView_);
  titleLabel_->setObjectName(QStringLiteral("cardTitle"));
  stack->addWidget(titleLabel_);
  descriptionLabel_ =
      cardLabel(state_.description, OnboardingFonts::font(QStringLiteral("OpenSans-Regular"), 12), stackView_);
  descriptionLabel_->setObjectName(QStringLiteral("cardDescription"));
  stack->addWidget(descriptionLabel_);

  // The bottom button exists only when the state has a title for it; resizeEvent tests the pointer
  // to choose the bottom inset.
  if (state_.buttonTitle) {
    bottomButton_ = new QPushButton(*state_.buttonTitle, stackView_);
    bottomButton_->setObjectName(QStringLiteral("cardBottomButton"));
    bottomButton_->setFont(OnboardingFonts::font(QStringLiteral("OpenSans-Bold"), 10));
    bottomButton_->setCursor(Qt::PointingHandCursor);
    bottomButton_->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: transparent; border: 1px solid white;"
                       " border-radius: 5px; }"
                       "QPushButton:pressed { background: rgba(255, 255, 255, 60); }"));
    bottomButton_->setFixedSize(state_.kind == OnboardingState::Case::finish ? 101 : 65, 24);
    connect(bottomButton_, &QPushButton::clicked, this, [this] { didSelectBottomButton(); });
    stack->addWidget(new SpacerView(std::nullopt, 15, stackView_));
    stack->addWidget(bottomButton_, 0, Qt::AlignHCenter);
  }
}

void OnboardingViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  contentView_->setGeometry(rect());
  button_->move(16, 16);
  // The stack 16 in from both sides and 30 below the top; its bottom 16
  // above the card's with a button, 38 without.
  const int bottom = bottomButton_ ? bottomInsetWithButton : bottomInsetWithoutButton;
  // A card of 300 by 200 gives a stack 268 wide, and 154 high with a button or 132 without. Cards
  // too small for the insets get zero instead of a negative size.
  stackView_->setGeometry(16, 30, std::max(0, width() - 32), std::max(0, height() - 30 - bottom));
}

void OnboardingViewController::didSelectExit() {
  // The action is copied before the window closes, because closing leads to the deletion of this
  // controller and the member with it. The local copy stays callable whatever the close sets off.
  const std::function<void()> action = onExitTutorialAction;
  if (QWidget* shown = window()) shown->close();
  if (action) action();
}

void OnboardingViewController::didSelectBottomButton() {
  // Copied before the close for the same reason as in didSelectExit.
  const std::function<void()> action = onButtonAction;
  if (QWidget* shown = window()) shown->close();
  if (action) action();
}

// ------------------------------------------------------------ card window

QRectF CardWindow::defaultFrame(const QRectF& mainScreen) {
  return {mainScreen.x() + 25, mainScreen.height() - cardSize.height() - 50, cardSize.width(), cardSize.height()};
}

// Picks one screen and shifts the frame into its usable area without changing the size. The screen
// holding the anchor wins, then the one the frame overlaps most, then the first in the list. With
// no screens the frame comes back unchanged.
QRectF CardWindow::placedInUsableArea(const QRectF& frame, QPointF anchor, const QList<Screen>& screens) {
  if (screens.isEmpty()) return frame;
  const Screen* chosen = nullptr;
  for (const Screen& screen : screens) {
    if (mouseInRect(anchor, screen.frame)) {
      chosen = &screen;
      break;
    }
  }
  if (!chosen) {
    double most = 0;
    for (const Screen& screen : screens) {
      // Frames that do not meet give an empty rectangle with area zero, which never beats the
      // starting value, so such a screen is not chosen here. On equal areas the earlier screen
      // stays.
      const QRectF overlap = screen.frame.intersected(frame);
      const double area = overlap.width() * overlap.height();
      if (area > most) {
        most = area;
        chosen = &screen;
      }
    }
  }
  if (!chosen) chosen = &screens.first();
  // A screen that reports no visible area is used in full.
  const QRectF usable = chosen->visibleFrame.isEmpty() ? chosen->frame : chosen->visibleFrame;
  // With a usable area from 0 to 1920, a card 300 wide at x 1700 would end at 2000, so it moves to
  // 1620. In these coordinates moveTop() sets the lower edge, since y grows upwards.
  QRectF placed = frame;
  // Right and upper edges first, so a card larger than the area keeps its
  // left and lower edges inside.
  if (placed.x() + placed.width() > usable.x() + usable.width()) placed.moveLeft(usable.x() + usable.width() - placed.width());
  if (placed.x() < usable.x()) placed.moveLeft(usable.x());
  if (placed.y() + placed.height() > usable.y() + usable.height()) {
    placed.moveTop(usable.y() + usable.height() - placed.height());
  }
  if (placed.y() < usable.y()) placed.moveTop(usable.y());
  return placed;
}

// Returns an object owned by the new window, so the caller must not delete it separately. A
// missing account store is accepted; the exit button then has nowhere to record the finished
// tutorial.
CardWindow* CardWindow::make(const std::optional<QRectF>& frame, OnboardingState state,
                             const std::optional<QPointF>& anchor, Container& container,
                             std::shared_ptr<ScreenProvider> screens) {
  if (!screens) screens = systemScreenProvider();
  std::shared_ptr<UserAccountStoreService> userStore;
  if (container.hasFactory(service_keys::userAccountStoreService)) {
    userStore = container.resolve<UserAccountStoreService>(service_keys::userAccountStoreService);
  }
  const QList<Screen> all = screens->screens();
  const QRectF mainScreen = all.isEmpty() ? QRectF() : all.first().frame;
  const QRectF wanted = frame.value_or(defaultFrame(mainScreen));
  // Without an anchor the centre of the wanted frame decides the screen.
  const QRectF placed = placedInUsableArea(wanted, anchor.value_or(wanted.center()), all);

  auto* window = new CustomWindow;
  auto* controller = new OnboardingViewController(std::move(state), window);
  window->setGeometry(screens->coordinates().globalToX11Pixels(placed));
  // The size is fixed only after the geometry is set, so it is the converted one. The controller
  // is fitted to the window once, by hand, which is enough because the window can no longer be
  // resized.
  window->setFixedSize(window->size());
  controller->setGeometry(window->rect());
  return new CardWindow(window, controller, placed, std::move(userStore));
}

// Making the window the parent ties this object's life to it: when the window is deleted on close,
// so is the CardWindow.
CardWindow::CardWindow(CustomWindow* window, OnboardingViewController* controller, QRectF frame,
                       std::shared_ptr<UserAccountStoreService> userStore)
    : QObject(window),
      userStore_(std::move(userStore)),
      contentWindow_(window),
      viewController_(controller),
      frame_(frame) {
  // The exit button ends the onboarding, whatever the card is about.
  QPointer<CardWindow> self(this);
  // Runs after the window was told to close. Qt defers that deletion to the event loop, so the
  // guarded pointer is normally still set; if the card is already gone, nothing is stored.
  viewController_->onExitTutorialAction = [self] {
    if (self && self->exitEndsOnboarding_ && self->userStore_) {
      self->userStore_->storage().setBool(finishedTutorialKey, true);
    }
  };
}

void CardWindow::setButtonAction(std::function<void()> action) {
  // Copied here and moved in the next line; in the opposite order this member would receive an
  // emptied function.
  onButtonAction = action;
  viewController_->onButtonAction = std::move(action);
}

void CardWindow::showWindow() {
  // Showing alone may leave the card behind other windows, so it is raised as well.
  contentWindow_->show();
  contentWindow_->raise();
}

void CardWindow::close() { contentWindow_->close(); }

}  // namespace kelvo
