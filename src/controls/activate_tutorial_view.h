#pragma once

#include "platform/container/container.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace kelvo {

class ActivateTutorialViewDelegate;
class HotKeySettingsService;

// The popover's prompt for the first capture while the capture library is
// empty: an arrow towards the capture button, a picture of an area
// selection, a title, a description naming the area hot key when one is
// set, and a button that leaves the tutorial (hidden once it is over, when
// this view is the plain empty-list view). Main thread.
class ActivateTutorialView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int stackWidth = 274;

  explicit ActivateTutorialView(Container& container = Container::shared(), QWidget* parent = nullptr);

  // Not owned; the popover clears it before the delegate goes away.
  void setDelegate(ActivateTutorialViewDelegate* delegate) { delegate_ = delegate; }
  ActivateTutorialViewDelegate* delegate() const { return delegate_; }

  QLabel* arrowImageView() const { return arrowImageView_; }
  QLabel* title() const { return title_; }
  QLabel* descriptionValue() const { return descriptionValue_; }
  QPushButton* exitTutorialButton() const { return exitTutorialButton_; }

  void exitTutorialAction();
  // The description for the area hot key stored now.
  void updateDescription();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setup();

  std::shared_ptr<HotKeySettingsService> hotKeySettings_;
  ActivateTutorialViewDelegate* delegate_ = nullptr;
  QLabel* arrowImageView_;
  QWidget* stackView_;
  QLabel* selectAreaImage_;
  QLabel* title_;
  QLabel* descriptionValue_;
  QPushButton* exitTutorialButton_;
};

}  // namespace kelvo
