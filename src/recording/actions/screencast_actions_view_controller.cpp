/*
 * Shows one checkbox row per action and fits the window to them. The constructor builds the scroll
 * view and the row container first, then connects to the view model, whose configure() calls
 * straight back into showItems() and setNumberOfItems(). Later changes arrive through
 * updateItems(), and the row count is used once, when the widget is first shown.
 */
#include "recording/actions/screencast_actions_view_controller.h"

#include "controls/extended_scroll_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace kelvo {

ScreencastActionsViewController::ScreencastActionsViewController(std::shared_ptr<ScreencastActionsViewModel> viewModel,
                                                                 QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), scrollView_(new ExtendedScrollView(this)),
      containerView_(new QWidget) {
  resize(400, 200);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scrollView_);
  scrollView_->setFrameShape(QFrame::NoFrame);
  scrollView_->setWidgetResizable(true);
  scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollView_->scrollingEnabled = false;
  auto* rows = new QVBoxLayout(containerView_);
  rows->setContentsMargins(0, itemSpacing, 0, 0);
  rows->setSpacing(itemSpacing);
  rows->setAlignment(Qt::AlignTop);
  // The container has its layout by now, as QScrollArea requires for the widget to become visible;
  // the scroll area takes ownership of it.
  scrollView_->setWidget(containerView_);

  if (viewModel_) {
    // The view has to be set before configure(), which hands the rows to it.
    viewModel_->setView(this);
    viewModel_->configure();
  }
}

ScreencastActionsViewController::~ScreencastActionsViewController() {
  // The view model is shared and may outlive this widget, so it must not keep pointing to it.
  if (viewModel_) viewModel_->setView(nullptr);
}

// Adds rows without removing earlier ones, so a second call would show each action twice.
void ScreencastActionsViewController::showItems(const QList<SingleCheckboxViewModel>& items) {
  for (const SingleCheckboxViewModel& item : items) {
    auto* row = new SingleCheckboxView(containerView_);
    row->delegate = viewModel_;
    row->id = item.id;
    row->titleLabel()->setText(item.title);
    row->checkboxButton()->setChecked(item.checkboxValue);
    containerView_->layout()->addWidget(row);
  }
}

void ScreencastActionsViewController::updateItems(const QList<SingleCheckboxViewModel>& items) {
  const QList<SingleCheckboxView*> shown = rows();
  for (const SingleCheckboxViewModel& item : items) {
    for (SingleCheckboxView* row : shown) {
      // Rows are matched by id, not by position, so a list with a single item updates just that
      // row. An id without a row is ignored.
      if (row->id != item.id) continue;
      row->titleLabel()->setText(item.title);
      row->checkboxButton()->setChecked(item.checkboxValue);
      break;
    }
  }
}

QList<SingleCheckboxView*> ScreencastActionsViewController::rows() const {
  return containerView_->findChildren<SingleCheckboxView*>(Qt::FindDirectChildrenOnly);
}

void ScreencastActionsViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QWidget* top = window();
  // Sized once, when it first comes on screen inside a window of its own.
  if (!needUpdateWindowSize_ || top == this || numberOfItems_ <= 0) return;
  const int height = contentHeight(numberOfItems_);
  // A resize cannot go below the minimum, so that is lowered first. Five rows need 30 * 5 + 5 + 4
  // = 159, so a window with a minimum of 200 gets 159 for both; its width stays.
  top->setMinimumHeight(std::min(top->minimumHeight(), height));
  top->resize(top->width(), height);
  needUpdateWindowSize_ = false;
}

}  // namespace kelvo
