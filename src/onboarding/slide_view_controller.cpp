/*
 * Wraps one PageView so that it fills the widget, taking its preferred size from the page and
 * following each resize.
 */
#include "onboarding/slide_view_controller.h"

#include "onboarding/page_view.h"

namespace kelvo {

SlideViewController::SlideViewController(PageView* pageView, QWidget* parent) : QWidget(parent), pageView_(pageView) {
  setObjectName(QStringLiteral("SlideViewController"));
  // Reparenting makes this widget the page's owner, so the factory can pass a page without a
  // parent.
  pageView_->setParent(this);
  pageView_->setGeometry(rect());
}

QSize SlideViewController::sizeHint() const { return pageView_->sizeHint(); }

void SlideViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  pageView_->setGeometry(rect());
}

SlideViewController* SlideViewControllerFactory::make(const QIcon& image, const QString& title,
                                                      const QString& description) const {
  return new SlideViewController(new PageView(image, title, description));
}

}  // namespace kelvo
