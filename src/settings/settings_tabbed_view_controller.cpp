/*
 * Shows one settings pane at a time under a strip of tabs and fits the window to it. A selection
 * in the strip arrives through the delegate call, which builds a new pane, swaps it in and then
 * starts the change of window height. As the window changes size, the resize event lays out strip,
 * separator, container and pane again, so the pane follows the animation.
 */
#include "settings/settings_tabbed_view_controller.h"

#include "platform/screen/screen_coordinates.h"
#include "settings/settings_child_view_controller.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>

namespace kelvo {
namespace {

constexpr int animationMilliseconds = 200;

CustomTabView* makeCustomTabView() {
  auto* tabView = new CustomTabView;
  for (SettingsTab tab : settings_tab::allCases) {
    const CustomItemModel model{settings_tab::icon(tab), settings_tab::title(tab), rawValue(tab)};
    tabView->addItem(model.image, model.title, model.tag);
  }
  return tabView;
}

}  // namespace

SettingsTabbedViewController::SettingsTabbedViewController(Container& container, QWidget* parent)
    : QWidget(parent),
      container_(container),
      customTabView_(makeCustomTabView()),
      separator_(new QFrame),
      containerView_(new QWidget) {
  setObjectName(QStringLiteral("SettingsTabbedViewController"));
  // The size is set before setupViews because placeViews computes its positions from the current
  // width and height.
  resize(500, 420);
  setupViews();
}

SettingsTabbedViewController::~SettingsTabbedViewController() {
  // The pointer is null once a finished animation has deleted itself, so only one still present is
  // stopped.
  if (animation_) animation_->stop();
}

void SettingsTabbedViewController::setupViews() {
  customTabView_->setDelegate(this);
  customTabView_->setParent(this);
  separator_->setParent(this);
  separator_->setFrameShape(QFrame::HLine);
  separator_->setFrameShadow(QFrame::Sunken);
  containerView_->setParent(this);
  containerView_->setObjectName(QStringLiteral("settingsContainerView"));
  placeViews();
  // Comes last: a pane shown in answer to the selection needs the delegate set and the container
  // already parented and placed.
  customTabView_->selectItem(rawValue(SettingsTab::general));
}

// With a strip 60 high in a view of 500 by 420, the separator lies at 75 and the container starts
// at 85 and is 325 high, which leaves 10 free at the bottom.
void SettingsTabbedViewController::placeViews() {
  const QSize strip = customTabView_->sizeHint();
  customTabView_->setGeometry((width() - strip.width()) / 2, 10, strip.width(), strip.height());
  const int stripBottom = 10 + strip.height();
  separator_->setGeometry((width() - windowWidth) / 2, stripBottom + 5, windowWidth, 1);
  containerView_->setGeometry(0, stripBottom + 15, width(), std::max(0, height() - 10 - (stripBottom + 15)));
  if (childVC_) childVC_->setGeometry(containerView_->rect());
}

void SettingsTabbedViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeViews();
}

void SettingsTabbedViewController::showPane(std::unique_ptr<SettingsChildViewController> pane) {
  if (childVC_) {
    // Hidden first, so that the pane sees itself leave the screen.
    SettingsChildViewController* old = childVC_;
    // Cleared before hiding, so code that runs during the hide finds no current pane. Deletion
    // waits for the event loop, hence the pane is also taken out of the container at once.
    childVC_ = nullptr;
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  if (!pane) return;
  // Ownership passes from the unique_ptr to the container, as its Qt parent. The pane has its
  // parent and size before it loads, and is loaded before it is shown.
  SettingsChildViewController* shown = pane.release();
  shown->setParent(containerView_);
  shown->setGeometry(containerView_->rect());
  shown->viewDidLoad();
  shown->show();
  childVC_ = shown;
}

void SettingsTabbedViewController::customTabViewDidSelect(CustomTabView&, int tag) {
  const std::optional<SettingsTab> tab = fromRawValue<SettingsTab>(qint64(tag));
  if (!tab || tag >= 6) return;
  showPane(settings_tab::makePane(*tab, container_));
  resizeWindow(settings_tab::windowHeight(*tab));
}

QRect SettingsTabbedViewController::resizedFrame(const QRect& frame, int height, const QRect& mainScreen) {
  const ScreenCoordinates coordinates = ScreenCoordinates::forMainScreen(QRectF(mainScreen));
  const QRectF global = coordinates.x11ToGlobal(QRectF(frame));
  // The top edge stays: the origin moves by the change of height, but the
  // window's bottom never goes below 50.
  const qreal y = std::max<qreal>(global.y() + global.height() - height, lowestWindowOrigin);
  return coordinates.globalToX11Pixels(QRectF(global.x(), y, windowWidth, height));
}

void SettingsTabbedViewController::resizeWindow(int height) {
  // While the view is being built it is in no window yet: the window keeps
  // its first size.
  if (isWindow()) return;
  QWidget* window = this->window();
  const QRect frame = window->frameGeometry();
  if (frame.height() == height) return;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  targetWindowFrame_ = resizedFrame(frame, height, screen->geometry());
  // Geometry is the frame less the window manager's decorations.
  const QMargins decorations(window->geometry().left() - frame.left(), window->geometry().top() - frame.top(),
                             frame.right() - window->geometry().right(), frame.bottom() - window->geometry().bottom());
  // Tab heights count the whole frame, but setGeometry and the animated property exclude
  // decorations: with a title bar of 30 and a bottom border of 5, a height of 800 becomes 765.
  const QRect target = targetWindowFrame_.marginsRemoved(decorations);
  if (animation_) animation_->stop();
  if (!window->isVisible()) {
    window->setGeometry(target);
    return;
  }
  auto* animation = new QPropertyAnimation(window, "geometry", this);
  animation->setDuration(animationMilliseconds);
  // Starts from the geometry of the moment, so a selection made during an animation continues from
  // where the window is.
  animation->setStartValue(window->geometry());
  animation->setEndValue(target);
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  animation_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace kelvo
