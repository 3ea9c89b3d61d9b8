#pragma once

#include "core/once.h"
#include "onboarding/page_control.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <optional>

namespace kelvo {

class PageViewController;

// Told the selected index after every page change.
class PageViewControllerDelegate {
 public:
  virtual ~PageViewControllerDelegate() = default;
  virtual void didSelectPage(PageViewController& carousel, int index) = 0;
};

// The strip of pages inside the carousel: one page shown at a time, its
// arranged objects the page indices. Wheel and swipe gestures turn pages
// only while scrolling is enabled; otherwise they are dropped.
class PageController final : public QStackedWidget {
  Q_OBJECT

 public:
  explicit PageController(QWidget* parent = nullptr);

  bool scrollingEnabled() const { return scrollingEnabled_; }
  void setScrollingEnabled(bool enabled) { scrollingEnabled_ = enabled; }

  const QList<int>& arrangedObjects() const { return arrangedObjects_; }
  void setArrangedObjects(const QList<int>& objects) { arrangedObjects_ = objects; }

  int selectedIndex() const { return currentIndex(); }
  // Shows the page at `index`; an animated change ends in transitioned().
  void setSelectedIndex(int index, bool animated);
  // One page on or back, animated; nothing past either end.
  void navigateForward();
  void navigateBack();

 signals:
  // A page change has completed; `object` is the arranged object shown.
  void transitioned(int object);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  bool scrollingEnabled_ = true;
  QList<int> arrangedObjects_;
  // Wheel travel not yet turned into a page (one page per 120 units).
  int wheelTravel_ = 0;
};

// A carousel of pages with a page control over (or under) them. It turns
// pages on request (next, previous, by index), follows the application's
// layout direction (right to left: the pages in reverse order, the first in
// reading order shown), and lets SlideViewController pages slide their
// content in when they come into view. Main thread only.
class PageViewController final : public QWidget {
  Q_OBJECT

 public:
  explicit PageViewController(QWidget* parent = nullptr);
  ~PageViewController() override;

  PageViewControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(PageViewControllerDelegate* delegate) { delegate_ = delegate; }

  PageController* pageController() const { return pageController_; }
  PageControl* pageControl() const { return pageControl_; }

  // Called after the user has picked a page with the page control.
  std::function<void()> onPageControlValueSelected;

  // The pages, in display order; the carousel owns them. Pages left out of
  // a new list are deleted.
  const QList<QWidget*>& viewControllers() const { return viewControllers_; }
  void setViewControllers(const QList<QWidget*>& pages);

  int selectedIndex() const;
  // Animated; the page control follows.
  void setSelectedIndex(int index);

  bool showPageControl() const { return showPageControl_; }
  void setShowPageControl(bool show);
  bool userInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled);
  PageControl::Style pageIndicatorStyle() const { return pageIndicatorStyle_; }
  void setPageIndicatorStyle(PageControl::Style style);
  bool pageControlRequiresMouseOver() const { return pageControlRequiresMouseOver_; }
  void setPageControlRequiresMouseOver(bool required);
  bool arrowControlsRequireMouseOver() const { return arrowControlsRequireMouseOver_; }
  void setArrowControlsRequireMouseOver(bool required);
  bool overlayControls() const { return overlayControls_; }
  void setOverlayControls(bool overlay);
  QColor tintColor() const { return tintColor_; }
  void setTintColor(const QColor& color);
  std::optional<QColor> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const std::optional<QColor>& color);

  // Next in reading order; after the last page (left to right) the first.
  void showNextPage();
  // Back in reading order; nothing before the first page.
  void showPreviousPage();
  bool isFirstPage() const;
  bool isLastPage() const;

  // How far the pages end above the bottom edge: 0, or room for the dots
  // when they lie under the pages.
  qreal bottomInset() const { return -bottomPageControllerConstant_; }
  bool mouseInside() const { return mouseInside_; }
  bool hasTrackingRect() const { return trackingRect_; }

  QString identifierForObject(int object) const { return QString::number(object); }
  QWidget* viewControllerForIdentifier(const QString& identifier) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setupPageController();
  void setupPageControl();
  void updateBottomInset();
  void reloadPages();
  void syncPageControl();
  void layoutSubviews();
  void updateTrackingRect();
  void updatePageControlVisibility(bool hide);
  void didTransitionTo(int object);
  void pageControlDidChangeSelection();
  void tellDelegate();
  static void animateSlideIn(QWidget* page);

  PageViewControllerDelegate* delegate_ = nullptr;
  PageController* pageController_ = nullptr;
  QPointer<PageControl> pageControl_;
  qreal bottomPageControllerConstant_ = 0;
  bool trackingRect_ = false;
  bool mouseInside_ = false;
  Once once_;
  QList<QWidget*> viewControllers_;
  bool reversed_ = false;
  bool showPageControl_ = true;
  bool userInteractionEnabled_ = true;
  PageControl::Style pageIndicatorStyle_ = PageControl::Style::dot;
  bool pageControlRequiresMouseOver_ = false;
  bool arrowControlsRequireMouseOver_ = false;
  bool overlayControls_ = true;
  QColor tintColor_;
  std::optional<QColor> backgroundColor_;
};

}  // namespace kelvo
