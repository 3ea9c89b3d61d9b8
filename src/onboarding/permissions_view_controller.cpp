/*
 * Shows the permissions as a column of rows under an introduction and sizes the window to fit
 * them. The constructor ties itself to the view model and loads it, which calls back into
 * showItems() to create the rows. Later updates reuse those rows, matched by id. The row count
 * kept from loading decides how far the window grows at the first show.
 */
#include "onboarding/permissions_view_controller.h"

#include "onboarding/permission_item_view.h"

#include <QLabel>
#include <QMessageBox>
#include <QStyle>

namespace kelvo {

PermissionsViewController::PermissionsViewController(std::shared_ptr<PermissionsViewModel> viewModel, QWidget* parent)
    : QWidget(parent),
      viewModel_(std::move(viewModel)),
      containerView_(new QWidget(this)),
      introLabel_(new QLabel(QStringLiteral("System permissions that are required for correct Kelvo work"),
                             containerView_)) {
  Q_ASSERT(viewModel_);
  setObjectName(QStringLiteral("permissionsViewController"));
  introLabel_->setObjectName(QStringLiteral("permissionsIntro"));
  QFont font = introLabel_->font();
  font.setPixelSize(14);
  font.setWeight(QFont::Medium);
  // Set before loading, because the rows are placed below the label's size hint, which depends on
  // the font.
  introLabel_->setFont(font);
  viewModel_->view = this;
  // Must come last: load() calls showItems() before it returns, and that uses the container, the
  // label and the view model.
  viewModel_->load();
}

int PermissionsViewController::windowGrowth(int rows) {
  // Four rows give 4 * 25 + 3 * 10 - 10 = 120. The cap takes over at 21 rows, where 715 becomes
  // 700.
  const int growth = rows * itemHeight + (rows - 1) * itemSpacing - 10;
  return std::min(growth, maximumGrowth);
}

QList<PermissionItemView*> PermissionsViewController::rows() const {
  // Children come in creation order, which is the display order; raising or lowering a row would
  // move it in the list.
  return containerView_->findChildren<PermissionItemView*>(Qt::FindDirectChildrenOnly);
}

void PermissionsViewController::showItems(const QList<PermissionItemModel>& items) {
  for (const PermissionItemModel& model : items) {
    auto* row = new PermissionItemView(containerView_);
    row->setDelegate(viewModel_.get());
    row->configure(model);
    row->show();
  }
  initialNumberOfItems_ = static_cast<int>(items.size());
  layoutRows();
}

void PermissionsViewController::updateItems(const QList<PermissionItemModel>& items) {
  const QList<PermissionItemView*> shown = rows();
  for (const PermissionItemModel& model : items) {
    // Ids are unique, so the first match ends the search. A model whose id has no row is skipped,
    // and no row is added or removed.
    for (PermissionItemView* row : shown) {
      if (row->id() == model.id) {
        row->configure(model);
        break;
      }
    }
  }
}

void PermissionsViewController::showResetAlert(const QString& permissionTitle) {
  auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Kelvo"),
                              QStringLiteral("Permission ") + permissionTitle + QStringLiteral(" was reset"),
                              QMessageBox::NoButton, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setInformativeText(QStringLiteral("Please restart the app to make these changes live"));
  box->addButton(QStringLiteral("Got it"), QMessageBox::AcceptRole);
  // open() returns at once, so the box has to live on the heap and delete itself when closed.
  box->open();
}

void PermissionsViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutRows();
}

void PermissionsViewController::layoutRows() {
  // The intro 12 in from the left and 12 below the top; the rows as wide as
  // the list, the first 10 below the intro, each next 10 below the last.
  containerView_->setGeometry(rect());
  introLabel_->setGeometry(QRect(QPoint(12, 12), introLabel_->sizeHint()));
  // QRect::bottom() is the last line inside the label, hence the 1: an intro 17 high ends at 28,
  // so the first row starts at 39 and the next at 74.
  int top = introLabel_->geometry().bottom() + 1 + itemSpacing;
  for (PermissionItemView* row : rows()) {
    row->setGeometry(0, top, width(), itemHeight);
    top += itemHeight + itemSpacing;
  }
}

void PermissionsViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QWidget* shownIn = window();
  // A widget that is its own window has nothing to enlarge. The flag stays set then, so a later
  // show inside a window still grows it.
  if (!needUpdateWindowSize_ || !shownIn || shownIn == this) return;
  // The window grows over its whole frame, title bar included; where the
  // window manager has not framed it yet, the style's title bar stands in.
  int frameHeight = shownIn->frameGeometry().height();
  if (frameHeight <= shownIn->height()) frameHeight = shownIn->height() + style()->pixelMetric(QStyle::PM_TitleBarHeight);
  // A window 35 high with a 30 high title bar and four rows becomes 65 + 120 = 185 high.
  shownIn->setFixedSize(shownIn->width(), frameHeight + windowGrowth(initialNumberOfItems_));
  needUpdateWindowSize_ = false;
}

}  // namespace kelvo
