#pragma once

#include "settings/custom_tab_item.h"

#include <QWidget>

#include <vector>

class QHBoxLayout;

namespace kelvo {

class CustomTabView;

// Told which tab was selected.
class CustomTabViewDelegate {
 public:
  virtual ~CustomTabViewDelegate() = default;
  virtual void customTabViewDidSelect(CustomTabView& tabView, int tag) = 0;
};

// The strip of tabs: items side by side, 2 pixels apart; exactly one is
// selected once any was.
class CustomTabView final : public QWidget, public CustomTabItemDelegate {
  Q_OBJECT

 public:
  explicit CustomTabView(QWidget* parent = nullptr);

  void setDelegate(CustomTabViewDelegate* delegate) { delegate_ = delegate; }

  // Appends a tab (grey when not selected, "tab_selected_color" when
  // selected) carrying `tag`.
  CustomTabItem* addItem(const QIcon& image, const QString& title, int tag);
  // Selects the first tab carrying `tag` and tells the delegate; nothing for
  // a tag no tab carries.
  void selectItem(int tag);
  // Every tab that is not unselected becomes unselected.
  void deselectAll();

  const std::vector<CustomTabItem*>& items() const { return items_; }

  // CustomTabItemDelegate
  void customTabItemDidClick(CustomTabItem& item) override;

 private:
  void select(CustomTabItem& item);

  CustomTabViewDelegate* delegate_ = nullptr;
  QHBoxLayout* stackView_;
  std::vector<CustomTabItem*> items_;
};

}  // namespace kelvo
