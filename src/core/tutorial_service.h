#pragma once

#include "platform/reactive/any_publisher.h"

namespace kelvo {

// A start or an end of the popover tutorial.
enum class TutorialStateChange { started, finished };

// The buttons of the tutorial offer.
class TutorialViewDelegate {
 public:
  virtual ~TutorialViewDelegate() = default;
  virtual void didTapNoThanks() = 0;
  virtual void didTapGreat() = 0;
};

// The exit button of the first-capture prompt.
class ActivateTutorialViewDelegate {
 public:
  virtual ~ActivateTutorialViewDelegate() = default;
  virtual void didTapExitTutorial() = 0;
};

// The popover tutorial's state: whether it runs, whether it is over, and
// each start and end. It is the delegate of the popover's two tutorial
// views. Container key `tutorialService`. Main thread.
class TutorialService : public TutorialViewDelegate, public ActivateTutorialViewDelegate {
 public:
  ~TutorialService() override = default;

  // The capture library is empty, the tutorial is not finished and the
  // camera may be used.
  virtual bool shouldShowTutorial() const = 0;
  // Whether the capture library holds no capture.
  virtual bool isStoreEmpty() const = 0;
  // The stored "finishedTutorial" flag.
  virtual bool finishedTutorial() const = 0;
  // Marks the tutorial finished, walks through the device permissions the
  // camera still lacks and sends `finished`.
  virtual void finishTutorial() = 0;
  virtual AnyPublisher<TutorialStateChange> tutorialStateChange() const = 0;
};

}  // namespace kelvo
