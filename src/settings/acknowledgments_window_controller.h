#pragma once

#include <QPointer>
#include <QWidget>

namespace kelvo {

class AcknowledmentsViewController;

// Told when the acknowledgements window is about to close.
class AcknowledgmentsWindowControllerDelegate {
 public:
  virtual ~AcknowledgmentsWindowControllerDelegate() = default;
  virtual void acknowledgmentsWindowWillClose() = 0;
};

// The acknowledgements window: titled "acknowledgements_title", closable,
// 480 x 270, showing the licences of the components the program uses. It is
// deleted when closed; whoever keeps it holds it in a QPointer or drops it
// when told it closes. Main thread.
class AcknowledgmentsWindowController final : public QWidget {
  Q_OBJECT

 public:
  explicit AcknowledgmentsWindowController(QWidget* parent = nullptr);
  ~AcknowledgmentsWindowController() override;

  void setDelegate(AcknowledgmentsWindowControllerDelegate* delegate) { delegate_ = delegate; }
  AcknowledmentsViewController* contentViewController() const { return content_; }

  // Above normal windows (the status window level), centred on the main
  // screen, made key and brought to the front.
  void present();

  // Shows `*holder`, building it first when there is none, with `delegate`
  // told when it closes.
  static AcknowledgmentsWindowController* open(QPointer<AcknowledgmentsWindowController>& holder,
                                               AcknowledgmentsWindowControllerDelegate* delegate);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  AcknowledgmentsWindowControllerDelegate* delegate_ = nullptr;
  AcknowledmentsViewController* content_;
};

}  // namespace kelvo
