#pragma once

#include "platform/container/container.h"
#include "platform/screen/screen.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace kelvo {

class ScreenProvider;
class UserAccountStoreService;

// The content of one card: an optional picture (an image of the asset
// catalogue), a title, a description and an optional bottom button. Only
// `finish` looks different: it has no exit button and a wider bottom
// button. `pin` and `positionPin` are never made.
struct OnboardingState {
  enum class Case { selectArea, capture, formatType, pin, positionPin, finish };

  Case kind = Case::capture;
  QString picture;
  QString title;
  QString description;
  std::optional<QString> buttonTitle;
};

// A card's window: frameless, above other windows, a tool window that
// takes no place in the task bar but may take the keyboard focus.
class CustomWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit CustomWindow(QWidget* parent = nullptr);
};

// The card's orange ground.
class OnboardingView final : public QWidget {
  Q_OBJECT

 public:
  explicit OnboardingView(QWidget* parent = nullptr);

  std::optional<QColor> backgroundColor;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The card's content: exit button top left, picture, title, description and
// the outlined bottom button. Either button closes the card's window first
// and then runs its callback.
class OnboardingViewController final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int bottomInsetWithButton = 16;
  static constexpr int bottomInsetWithoutButton = 38;

  explicit OnboardingViewController(OnboardingState state, QWidget* parent = nullptr);

  std::function<void()> onButtonAction;
  std::function<void()> onExitTutorialAction;

  const OnboardingState& state() const { return state_; }
  OnboardingView* contentView() const { return contentView_; }
  QWidget* stackView() const { return stackView_; }
  QPushButton* exitButton() const { return button_; }
  QLabel* titleLabel() const { return titleLabel_; }
  QLabel* descriptionLabel() const { return descriptionLabel_; }
  // None without a button title.
  QPushButton* bottomButton() const { return bottomButton_; }

  void didSelectExit();
  void didSelectBottomButton();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void loadView();

  const OnboardingState state_;
  OnboardingView* contentView_;
  QWidget* stackView_;
  QPushButton* button_;
  QLabel* titleLabel_ = nullptr;
  QLabel* descriptionLabel_ = nullptr;
  QPushButton* bottomButton_ = nullptr;
};

// One card: its window and content. The window owns the card and deletes
// both once closed, so a creator may keep a QPointer and nothing else. The
// exit button of an onboarding card marks the onboarding finished
// ("finishedTutorial" in the account store's defaults); that of a card that
// asks for a permission only closes it. Shown by showWindow(). Main thread.
class CardWindow final : public QObject {
  Q_OBJECT

 public:
  static constexpr QSizeF cardSize{334, 182};

  // `frame` in global coordinates (origin at the main screen's lower left,
  // y up); without one the card stands 25 in from the main screen's left
  // edge with its top 50 below the main screen's top. Either way the card is
  // moved into the usable area of the screen around `anchor` (a global
  // point; the frame's own centre without one).
  static CardWindow* make(const std::optional<QRectF>& frame, OnboardingState state,
                          const std::optional<QPointF>& anchor = std::nullopt, Container& container = Container::shared(),
                          std::shared_ptr<ScreenProvider> screens = nullptr);

  // The default frame of a card on `mainScreen` (global coordinates).
  static QRectF defaultFrame(const QRectF& mainScreen);
  // `frame` moved (not resized) so that it lies inside the usable area of
  // the screen that holds `anchor` (else the screen it overlaps most, else
  // the main screen). Unchanged without screens.
  static QRectF placedInUsableArea(const QRectF& frame, QPointF anchor, const QList<Screen>& screens);

  std::function<void()> onButtonAction;

  // Whether the exit button ends the onboarding; true at creation.
  void setExitEndsOnboarding(bool ends) { exitEndsOnboarding_ = ends; }
  bool exitEndsOnboarding() const { return exitEndsOnboarding_; }

  // Sets the bottom button's callback here and on the content.
  void setButtonAction(std::function<void()> action);

  CustomWindow* contentWindow() const { return contentWindow_; }
  OnboardingViewController* viewController() const { return viewController_; }
  // The card's frame as placed, in global coordinates.
  QRectF frame() const { return frame_; }

  void showWindow();
  void close();

 private:
  CardWindow(CustomWindow* window, OnboardingViewController* controller, QRectF frame,
             std::shared_ptr<UserAccountStoreService> userStore);

  std::shared_ptr<UserAccountStoreService> userStore_;
  CustomWindow* contentWindow_;
  OnboardingViewController* viewController_;
  QRectF frame_;
  bool exitEndsOnboarding_ = true;
};

}  // namespace kelvo
