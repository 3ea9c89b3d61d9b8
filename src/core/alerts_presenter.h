#pragma once

#include "core/localized_error.h"

#include <QString>

namespace kelvo {

class AlertsPresenterService {
 public:
  virtual ~AlertsPresenterService() = default;
  // A modal error alert with the message, on the main thread. Called there,
  // it returns when the user closed the alert; called elsewhere, at once.
  virtual void presentError(const QString& message) = 0;
  virtual void present(const LocalizedError& error) = 0;
};

// How the webcam scene reports an error to the user.
class WebcamSceneErrorsPresenter {
 public:
  virtual ~WebcamSceneErrorsPresenter() = default;
  virtual void present(const LocalizedError& error) = 0;
};

class AlertsPresenter : public AlertsPresenterService, public WebcamSceneErrorsPresenter {
 public:
  void presentError(const QString& message) override;
  void present(const LocalizedError& error) override;
};

// A media error: its code and the description it came with.
struct AVError {
  int code = 0;
  QString localizedDescription;

  // The English text for its code, else its description.
  QString readableMessage() const;
};

}  // namespace kelvo
