/*
 * Builds the row of mode buttons and switches it on and off with the recording notifications. The
 * constructor runs setupView(), which makes the buttons through their accessors, lays them out and
 * subscribes; both notification handlers end in setButtonsEnabled(). A click goes to the inherited
 * buttonPressed() with the button itself, which carries its mode's raw value as a tag.
 */
#include "menubar/menu_mode_selection_view.h"

#include "controls/asset_catalogue.h"
#include "controls/hover_button.h"
#include "controls/main_thread_check.h"
#include "platform/dispatch/main_queue.h"
#include "platform/notificationcenter/notification_center.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QThread>

namespace kelvo {
namespace {

QString imageName(ModeSelectionButtonType mode) {
  switch (mode) {
    case ModeSelectionButtonType::screenshot: return QStringLiteral("icon_screenshot_menu");
    case ModeSelectionButtonType::screencast: return QStringLiteral("icon_screencast_menu");
    case ModeSelectionButtonType::gif: return QStringLiteral("icon_gif_menu");
  }
  return {};
}

constexpr qreal hoverBorderWidth = 1;

}  // namespace

MenuModeSelectionView::MenuModeSelectionView(QWidget* parent) : AnyModeSelectionView(parent) {
  checkMainThread("MenuModeSelectionView");
  setObjectName(QStringLiteral("modeSelectionView"));
  setupView();
}

MenuModeSelectionView::~MenuModeSelectionView() = default;

// Made on first use and then kept. setupView() gets here first, so later callers receive the
// button already in the layout; as a child of this view it is deleted with it.
HoverButton* MenuModeSelectionView::screenshotButton() {
  if (!screenshotButton_) screenshotButton_ = makeButton(ModeSelectionButtonType::screenshot);
  return screenshotButton_;
}

HoverButton* MenuModeSelectionView::screencastButton() {
  if (!screencastButton_) screencastButton_ = makeButton(ModeSelectionButtonType::screencast);
  return screencastButton_;
}

HoverButton* MenuModeSelectionView::gifButton() {
  if (!gifButton_) gifButton_ = makeButton(ModeSelectionButtonType::gif);
  return gifButton_;
}

void MenuModeSelectionView::setupView() {
  setAttribute(Qt::WA_TranslucentBackground);
  allButtons_ = {screenshotButton(), screencastButton(), gifButton()};
  auto* stack = new QHBoxLayout(this);
  // Without margins the row measures 3 x 50 + 2 x 15 = 180 by 50, which is intrinsicContentSize.
  // That constant is written out by hand, so a change to buttonSide, spacing or the margins has to
  // be carried over to it.
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(spacing);
  stack->setAlignment(Qt::AlignCenter);
  for (HoverButton* button : allButtons_) stack->addWidget(button, 0, Qt::AlignCenter);

  // The capture session posts these on every change of its state, from the
  // main thread; a post from elsewhere is handed over to it.
  QPointer<MenuModeSelectionView> self(this);
  // Wraps a member function as a notification handler. The QPointer is tested inside `run`, on the
  // main thread, because the view may be deleted between queueing the call and running it.
  const auto onMain = [self](void (MenuModeSelectionView::*handler)()) {
    return [self, handler](const Notification&) {
      const auto run = [self, handler] {
        if (self) (self.data()->*handler)();
      };
      // Without an application object there is no thread to compare with, so the call is queued
      // then too.
      if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        run();
      } else {
        MainQueue::async(run);
      }
    };
  };
  NotificationCenter& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(notifications::screencastStarted, onMain(&MenuModeSelectionView::recordingStarted)));
  observers_.push_back(center.addObserver(notifications::screencastStopped, onMain(&MenuModeSelectionView::recordingStopped)));
}

HoverButton* MenuModeSelectionView::makeButton(ModeSelectionButtonType mode) {
  auto* button = new HoverButton(this);
  button->setObjectName(rawValue(mode_selection_button_type::captureModeType(mode)) + QStringLiteral("ModeButton"));
  // Neither a click nor Tab moves the keyboard focus onto a mode button.
  button->setFocusPolicy(Qt::NoFocus);
  button->setImage(AssetCatalogue::requiredImage(imageName(mode)));
  button->setToolTip(mode_selection_button_type::title(mode));
  button->setBackgroundColor(AssetCatalogue::color(QStringLiteral("kelvo_orange_color")));
  // buttonHover() is static and is given the button, so the stored callback holds no pointer to
  // this view.
  button->onHover = &MenuModeSelectionView::buttonHover;
  button->setFixedSize(buttonSide, buttonSide);
  // Half the side, 50 / 2.0 = 25, rounds the square into a circle.
  button->setCornerRadius(buttonSide / 2.0);
  setControlTag(button, rawValue(mode));
  connect(button, &HoverButton::clicked, this, [this, button] { buttonPressed(button); });
  return button;
}

void MenuModeSelectionView::buttonHover(HoverButton* button, bool inside) {
  if (inside) {
    button->setBorderColor(AssetCatalogue::color(QStringLiteral("finder_menu_color")));
    button->setBorderWidth(hoverBorderWidth);
  } else {
    button->setBorderColor(Qt::transparent);
    button->setBorderWidth(0);
  }
}

void MenuModeSelectionView::recordingStarted() { setButtonsEnabled(false); }

void MenuModeSelectionView::recordingStopped() { setButtonsEnabled(true); }

// Sets the state outright and counts nothing: two starts followed by a single stop leave the
// buttons enabled.
void MenuModeSelectionView::setButtonsEnabled(bool enabled) {
  checkMainThread("MenuModeSelectionView::setButtonsEnabled");
  for (HoverButton* button : {screencastButton(), gifButton(), screenshotButton()}) button->setEnabled(enabled);
}

}  // namespace kelvo
