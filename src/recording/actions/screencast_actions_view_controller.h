#pragma once

#include "recording/actions/screencast_actions_view_model.h"

#include <QWidget>

#include <memory>

namespace kelvo {

class ExtendedScrollView;

// The rows of the after-recording actions window, one under the other in a
// scroll view that does not scroll. The first time it is shown it sizes its
// window to fit the rows.
class ScreencastActionsViewController final : public QWidget, public ScreencastActionsView {
  Q_OBJECT

 public:
  static constexpr int itemSpacing = 1;

  explicit ScreencastActionsViewController(std::shared_ptr<ScreencastActionsViewModel> viewModel,
                                           QWidget* parent = nullptr);
  ~ScreencastActionsViewController() override;

  void showItems(const QList<SingleCheckboxViewModel>& items) override;
  void updateItems(const QList<SingleCheckboxViewModel>& items) override;
  void setNumberOfItems(int count) override { numberOfItems_ = count; }

  // The rows' height for `count` rows: 30 each, 5 to spare and the spacing
  // between them.
  static int contentHeight(int count) { return 30 * count + 5 + (count - 1) * itemSpacing; }

  QList<SingleCheckboxView*> rows() const;
  ExtendedScrollView* scrollView() const { return scrollView_; }
  const std::shared_ptr<ScreencastActionsViewModel>& viewModel() const { return viewModel_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::shared_ptr<ScreencastActionsViewModel> viewModel_;
  ExtendedScrollView* scrollView_;
  QWidget* containerView_;
  int numberOfItems_ = 0;
  bool needUpdateWindowSize_ = true;
};

}  // namespace kelvo
