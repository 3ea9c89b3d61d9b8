#pragma once

#include "onboarding/permissions_view_model.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace kelvo {

class PermissionItemView;

// The list of the permissions window: an introduction, then one row per
// permission, 10 apart. The first time it shows, the window grows by the
// rows' height (120 for four rows); later shows keep the size. Main thread.
class PermissionsViewController final : public QWidget, public PermissionsView {
  Q_OBJECT

 public:
  static constexpr int itemSpacing = 10;
  static constexpr int itemHeight = 25;
  static constexpr int maximumGrowth = 700;

  explicit PermissionsViewController(std::shared_ptr<PermissionsViewModel> viewModel, QWidget* parent = nullptr);

  // How much the window grows for `rows` rows.
  static int windowGrowth(int rows);

  void showItems(const QList<PermissionItemModel>& items) override;
  void updateItems(const QList<PermissionItemModel>& items) override;
  void showResetAlert(const QString& permissionTitle) override;

  const std::shared_ptr<PermissionsViewModel>& viewModel() const { return viewModel_; }
  QLabel* introLabel() const { return introLabel_; }
  QWidget* containerView() const { return containerView_; }
  QList<PermissionItemView*> rows() const;
  int initialNumberOfItems() const { return initialNumberOfItems_; }
  bool needUpdateWindowSize() const { return needUpdateWindowSize_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutRows();

  std::shared_ptr<PermissionsViewModel> viewModel_;
  QWidget* containerView_;
  QLabel* introLabel_;
  int initialNumberOfItems_ = 0;
  bool needUpdateWindowSize_ = true;
};

}  // namespace kelvo
