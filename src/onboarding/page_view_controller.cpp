/*
 * Runs a carousel: a stacked widget holds the pages, a PageControl below or over them mirrors the
 * selection. Wheel, indicator clicks and the next and previous calls all end in
 * PageController::setSelectedIndex, whose transitioned signal leads to didTransitionTo; that
 * resets the other slides, animates the new one, moves the mark and tells the delegate. For
 * right-to-left layouts the page list itself is reversed, so indices run from left to right on
 * screen and the reading order is worked out from the direction.
 */
#include "onboarding/page_view_controller.h"

#include "controls/asset_catalogue.h"
#include "onboarding/page_view.h"
#include "onboarding/slide_view_controller.h"

#include <QGuiApplication>
#include <QLabel>
#include <QWheelEvent>

#include <algorithm>

namespace kelvo {
namespace {

// Asked anew at each call, whereas the pages are put in order only by reloadPages. The two agree
// as long as the direction stays the same after loading.
bool applicationIsRightToLeft() { return QGuiApplication::layoutDirection() == Qt::RightToLeft; }

}  // namespace

// ---------------------------------------------------------------- PageController

PageController::PageController(QWidget* parent) : QStackedWidget(parent) {
  setObjectName(QStringLiteral("PageController"));
}

// An index outside the stack is ignored. The current index is not compared, so an animated call
// for the page already shown emits transitioned too and replays its slide-in.
void PageController::setSelectedIndex(int index, bool animated) {
  if (index < 0 || index >= count()) return;
  setCurrentIndex(index);
  if (animated && index < arrangedObjects_.size()) emit transitioned(arrangedObjects_.at(index));
}

void PageController::navigateForward() {
  if (currentIndex() + 1 < count()) setSelectedIndex(currentIndex() + 1, true);
}

void PageController::navigateBack() {
  if (currentIndex() > 0) setSelectedIndex(currentIndex() - 1, true);
}

void PageController::wheelEvent(QWheelEvent* event) {
  // Accepted even when scrolling is off, so the wheel does not pass on to a parent widget.
  event->accept();
  if (!scrollingEnabled_) return;
  const QPoint delta = event->angleDelta();
  // The larger axis counts, and travel adds up over events so that small steps turn pages too:
  // three of -50 make -150, which moves one page forward and leaves -30. At either end the travel
  // is used up without a move.
  wheelTravel_ += std::abs(delta.x()) >= std::abs(delta.y()) ? delta.x() : delta.y();
  // Content moves with the fingers: a wheel turned towards the right edge
  // (negative travel) shows the next page.
  while (wheelTravel_ <= -120) {
    wheelTravel_ += 120;
    navigateForward();
  }
  while (wheelTravel_ >= 120) {
    wheelTravel_ -= 120;
    navigateBack();
  }
}

// ---------------------------------------------------------------- PageViewController

PageViewController::PageViewController(QWidget* parent)
    : QWidget(parent), tintColor_(AssetCatalogue::color(QStringLiteral("kelvo_orange_color"))) {
  setObjectName(QStringLiteral("PageViewController"));
  // The stack has to exist first: setting up the page control reads its selection and lays it out.
  setupPageController();
  setupPageControl();
}

PageViewController::~PageViewController() = default;

void PageViewController::setupPageController() {
  pageController_ = new PageController(this);
  connect(pageController_, &PageController::transitioned, this, [this](int object) { didTransitionTo(object); });
  setBackgroundColor(backgroundColor_);
  layoutSubviews();
}

void PageViewController::setupPageControl() {
  if (showPageControl_ && !pageControl_) {
    auto* control = new PageControl(this);
    connect(control, &PageControl::triggered, this, [this] { pageControlDidChangeSelection(); });
    control->setColor(tintColor_);
    control->setStyle(pageIndicatorStyle_);
    control->setEnabled(userInteractionEnabled_);
    // Stored before the calls below, which do nothing for the control while pageControl_ is null.
    pageControl_ = control;
    updatePageControlVisibility(false);
    syncPageControl();
    control->raise();
    updateBottomInset();
  } else if (!showPageControl_ && pageControl_) {
    delete pageControl_.data();
    updateBottomInset();
  }
}

void PageViewController::updateBottomInset() {
  // With indicators of size 7 the pages end 21 above the bottom: a gap of 7, the row, and another
  // 7 below it. Overlaid controls take no room from the pages.
  bottomPageControllerConstant_ =
      !pageControl_ || overlayControls_ ? 0 : -3 * pageControl_->indicatorSize();
  layoutSubviews();
}

void PageViewController::layoutSubviews() {
  const int w = width();
  const int h = height();
  pageController_->setGeometry(0, 0, w, qMax(0, h + qRound(bottomPageControllerConstant_)));
  // Pages not in view are sized as well, since the slide-in takes its offset from the page's
  // width.
  for (QWidget* page : std::as_const(viewControllers_)) page->setGeometry(pageController_->rect());
  if (pageControl_) {
    const int s = qRound(pageControl_->indicatorSize());
    pageControl_->setGeometry(0, h - s - s, w, s);
    pageControl_->raise();
  }
}

void PageViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutSubviews();
}

void PageViewController::setViewControllers(const QList<QWidget*>& pages) {
  for (QWidget* old : std::as_const(viewControllers_)) {
    if (!pages.contains(old)) {
      // Removing a page from the stack does not delete it, so a page missing from the new list is
      // deleted separately. Pages in both lists live on.
      pageController_->removeWidget(old);
      old->deleteLater();
    }
  }
  viewControllers_ = pages;
  reversed_ = false;
  reloadPages();
}

void PageViewController::reloadPages() {
  const int n = static_cast<int>(viewControllers_.size());
  if (applicationIsRightToLeft() && n >= 2) {
    // Pages A, B, C become C, B, A, and index 2 is selected below so that A still shows first.
    // That selection is not animated, so neither the delegate nor a slide-in is triggered by
    // loading.
    std::reverse(viewControllers_.begin(), viewControllers_.end());
    reversed_ = true;
  }
  while (pageController_->count() > 0) pageController_->removeWidget(pageController_->widget(0));
  QList<int> objects;
  for (QWidget* page : std::as_const(viewControllers_)) {
    objects.append(static_cast<int>(viewControllers_.indexOf(page)));
    pageController_->addWidget(page);
  }
  pageController_->setArrangedObjects(objects);
  pageController_->setScrollingEnabled(n > 1);
  if (reversed_) pageController_->setSelectedIndex(n - 1, false);
  // Only now, with the stack refilled and its page chosen, are the count and selection right for
  // the control.
  syncPageControl();
  layoutSubviews();
}

void PageViewController::syncPageControl() {
  if (!pageControl_) return;
  pageControl_->setNumberOfPages(static_cast<int>(viewControllers_.size()));
  pageControl_->setSelectedPage(pageController_->selectedIndex());
}

int PageViewController::selectedIndex() const { return pageController_->selectedIndex(); }

void PageViewController::setSelectedIndex(int index) {
  pageController_->setSelectedIndex(index, true);
  if (pageControl_) pageControl_->setSelectedPage(index);
}

void PageViewController::setShowPageControl(bool show) {
  showPageControl_ = show;
  setupPageControl();
}

void PageViewController::setUserInteractionEnabled(bool enabled) {
  userInteractionEnabled_ = enabled;
  pageController_->setScrollingEnabled(enabled);
}

void PageViewController::setPageIndicatorStyle(PageControl::Style style) {
  pageIndicatorStyle_ = style;
  if (pageControl_) pageControl_->setStyle(style);
}

void PageViewController::setPageControlRequiresMouseOver(bool required) {
  pageControlRequiresMouseOver_ = required;
  updateTrackingRect();
  updatePageControlVisibility(required);
}

void PageViewController::setArrowControlsRequireMouseOver(bool required) {
  arrowControlsRequireMouseOver_ = required;
  updateTrackingRect();
}

void PageViewController::setOverlayControls(bool overlay) {
  overlayControls_ = overlay;
  updateBottomInset();
}

void PageViewController::setTintColor(const QColor& color) {
  tintColor_ = color;
  if (pageControl_) pageControl_->setColor(color);
}

// Without a colour only the filling is switched off; the palette keeps the earlier one.
void PageViewController::setBackgroundColor(const std::optional<QColor>& color) {
  backgroundColor_ = color;
  setAutoFillBackground(color.has_value());
  if (color) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, *color);
    setPalette(palette);
  }
}

// Going forward in reading order means a lower index in right-to-left layouts. Left-to-right, the
// last page wraps round to the first.
void PageViewController::showNextPage() {
  if (applicationIsRightToLeft()) {
    pageController_->navigateBack();
  } else if (!isLastPage()) {
    pageController_->navigateForward();
  } else {
    setSelectedIndex(0);
  }
  tellDelegate();
}

void PageViewController::showPreviousPage() {
  if (applicationIsRightToLeft()) {
    pageController_->navigateForward();
  } else {
    pageController_->navigateBack();
  }
  tellDelegate();
}

// Of three pages the first is index 0, or index 2 in a right-to-left layout.
bool PageViewController::isFirstPage() const {
  const int n = static_cast<int>(viewControllers_.size());
  return selectedIndex() == (applicationIsRightToLeft() ? n - 1 : 0);
}

bool PageViewController::isLastPage() const {
  const int n = static_cast<int>(viewControllers_.size());
  return selectedIndex() == (applicationIsRightToLeft() ? 0 : n - 1);
}

// The identifier is a position written as a number, "2" for the third page. Text that is no
// number, or a position outside the list, gives null.
QWidget* PageViewController::viewControllerForIdentifier(const QString& identifier) const {
  bool ok = false;
  const int index = identifier.toInt(&ok);
  if (!ok || index < 0 || index >= viewControllers_.size()) return nullptr;
  return viewControllers_.at(index);
}

void PageViewController::didTransitionTo(int object) {
  QWidget* page = viewControllerForIdentifier(identifierForObject(object));
  const auto index = viewControllers_.indexOf(page);
  if (!page || index < 0) return;
  for (QWidget* other : std::as_const(viewControllers_)) {
    if (other == page) continue;
    // Ends a slide-in still running on a page that was left, so its parts are in place when it
    // returns.
    if (auto* slide = qobject_cast<SlideViewController*>(other)) slide->pageView()->resetLayout();
  }
  animateSlideIn(page);
  if (pageControl_) pageControl_->setSelectedPage(static_cast<int>(index));
  tellDelegate();
}

// The control has already moved its mark, so its selection is taken over here. The delegate hears
// before the optional callback.
void PageViewController::pageControlDidChangeSelection() {
  if (!pageControl_) return;
  setSelectedIndex(pageControl_->selectedPage());
  tellDelegate();
  if (onPageControlValueSelected) onPageControlValueSelected();
}

void PageViewController::tellDelegate() {
  if (delegate_) delegate_->didSelectPage(*this, selectedIndex());
}

// All three parts start one page width to the right, but the title lands first, then the
// description, then the picture. A page that isn't a SlideViewController appears without
// animation.
void PageViewController::animateSlideIn(QWidget* page) {
  auto* slide = qobject_cast<SlideViewController*>(page);
  if (!slide) return;
  const qreal w = slide->width();
  PageView* view = slide->pageView();
  view->slideIn(view->titleView(), QStringLiteral("title"), w, 0.4);
  view->slideIn(view->descriptionView(), QStringLiteral("desc"), w, 0.8);
  view->slideIn(view->imageView(), QStringLiteral("image"), w, 1.2);
}

// Loading selects its page without a transition, so the first slide-in has to be started from
// here.
void PageViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The page in view when the carousel first shows: the first in reading
  // order.
  once_.run([this] {
    if (QWidget* shown = pageController_->currentWidget()) animateSlideIn(shown);
  });
}

// The flag stands for the wish to follow the mouse: while it is off, enterEvent and leaveEvent
// leave mouseInside_ and the page control alone.
void PageViewController::updateTrackingRect() {
  const bool needed = pageControlRequiresMouseOver_ || arrowControlsRequireMouseOver_;
  if (needed && !trackingRect_) {
    trackingRect_ = true;
  } else if (!needed && trackingRect_) {
    trackingRect_ = false;
  }
}

void PageViewController::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (!trackingRect_) return;
  // Set before the visibility update, which would otherwise still count the mouse as outside and
  // keep the control hidden.
  mouseInside_ = true;
  if (pageControlRequiresMouseOver_) updatePageControlVisibility(false);
}

void PageViewController::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (!trackingRect_) return;
  mouseInside_ = false;
  if (pageControlRequiresMouseOver_ && pageControl_) pageControl_->hide();
}

void PageViewController::updatePageControlVisibility(bool hide) {
  if (!pageControl_) return;
  // Passing true hides in any case; passing false shows the control only if the mouse-over rule
  // allows it.
  const bool hidden = hide || (pageControlRequiresMouseOver_ && !mouseInside_);
  pageControl_->setVisible(!hidden);
}

}  // namespace kelvo
