// The popover's tutorial: which view stands in for the list while the
// capture library is empty, and what a start or end of the tutorial does.
#include "controls/activate_tutorial_view.h"
#include "controls/collection_view.h"
#include "controls/tutorial_view.h"
#include "core/menu_bar_view_controller_delegate.h"
#include "core/service_keys.h"
#include "core/tutorial_service.h"
#include "menubar/menu_bar_view_controller.h"
#include "menubar/scroll_view.h"

#include <QLabel>
#include <QPushButton>

namespace kelvo {

TutorialView* MenuBarViewController::tutorialView() {
  if (!tutorialView_) {
    tutorialView_ = new TutorialView(this);
    tutorialView_->hide();
    tutorialView_->setDelegate(tutorialManager_.get());
  }
  return tutorialView_;
}

ActivateTutorialView* MenuBarViewController::activeTutorialView() {
  if (!activeTutorialView_) {
    activeTutorialView_ = new ActivateTutorialView(tutorialContainer_, this);
    activeTutorialView_->hide();
    activeTutorialView_->setDelegate(tutorialManager_.get());
  }
  return activeTutorialView_;
}

void MenuBarViewController::setupTutorialDelegates() {
  if (tutorialContainer_.hasFactory(service_keys::tutorialService)) {
    tutorialManager_ = tutorialContainer_.resolve<TutorialService>(service_keys::tutorialService);
  }
  if (tutorialView_) tutorialView_->setDelegate(tutorialManager_.get());
  if (activeTutorialView_) activeTutorialView_->setDelegate(tutorialManager_.get());
  if (tutorialManager_) {
    QPointer<MenuBarViewController> self(this);
    tutorialStateCancellable_ = tutorialManager_->tutorialStateChange().receiveOnMain().sink(
        [self](const TutorialStateChange& change) {
          if (!self) return;
          self->updateBackgroundView();
          if (change == TutorialStateChange::started) self->delegate_.showPopover();
        });
  }
  updateBackgroundView();
}

void MenuBarViewController::updateBackgroundView() {
  // The empty list speaks through the tutorial views.
  const bool storeEmpty = tutorialManager_ ? tutorialManager_->isStoreEmpty() : model_.rowCount() == 0;
  if (!storeEmpty) return setBackgroundView(nullptr);
  const bool offered = tutorialManager_ && !tutorialManager_->finishedTutorial();
  if (offered) {
    if (tutorialManager_->shouldShowTutorial()) {
      activeTutorialView()->exitTutorialButton()->show();
      return setBackgroundView(activeTutorialView());
    }
    return setBackgroundView(tutorialView());
  }
  // Finished: the first-capture prompt as the plain empty-list view.
  activeTutorialView()->exitTutorialButton()->hide();
  setBackgroundView(activeTutorialView());
}

void MenuBarViewController::setBackgroundView(QWidget* view) {
  if (backgroundView_ && backgroundView_ != view) backgroundView_->hide();
  backgroundView_ = view;
  if (!view) return;
  // Like a list's background: the whole list area (the offer's buttons
  // reach below its fitting size).
  view->setGeometry(scrollView()->geometry());
  view->show();
  view->raise();
}

}  // namespace kelvo
