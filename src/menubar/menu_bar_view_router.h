#pragma once

#include "core/video_editor_service.h"
#include "platform/container/container.h"
#include "platform/screen/screen.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

// Where the capture list leads out of the popover: error alerts, the image
// editor, the trimming editor, the GIF conversion and the delete
// confirmation.
class MenuBarViewRouter {
 public:
  virtual ~MenuBarViewRouter() = default;

  virtual void presentError(const QString& message) = 0;
  // Opens a stored image file in a new image editor on `screen` (else the
  // first screen).
  virtual void openImageEditor(const QUrl& fileURL, const std::optional<Screen>& screen) = 0;
  // Opens the trimming editor on a movie; what it keeps is filed into the
  // library under a new name and the movie stays. One editor at a time:
  // opening another closes the previous one without filing anything.
  virtual void openVideoEditor(const QUrl& movieURL) = 0;
  virtual void showGIFConversion(const QUrl& fileURL) = 0;
  // Asks whether to delete `count` captures, as a sheet on `window`;
  // `trash` says whether they go to the Trash. `completion` gets true only
  // when the user confirmed.
  virtual void confirmDelete(int count, bool trash, QWidget* window, std::function<void(bool)> completion) = 0;
  // While the confirmation is open the popover must stay.
  virtual bool modalWindowPresented() const = 0;
  // Brings the open confirmation to the front; nothing without one.
  virtual void raiseModalWindow() {}
  // Ends the open confirmation as Cancel; nothing without one.
  virtual void cancelModalWindow() {}
};

// The router of the running program.
class StandardMenuBarViewRouter final : public MenuBarViewRouter {
 public:
  explicit StandardMenuBarViewRouter(Container& container = Container::shared());

  void presentError(const QString& message) override;
  void openImageEditor(const QUrl& fileURL, const std::optional<Screen>& screen) override;
  void openVideoEditor(const QUrl& movieURL) override;
  void showGIFConversion(const QUrl& fileURL) override;
  void confirmDelete(int count, bool trash, QWidget* window, std::function<void(bool)> completion) override;
  bool modalWindowPresented() const override { return modalWindowPresented_; }
  void raiseModalWindow() override;
  void cancelModalWindow() override;

  // The trimming editor opened last, while it has not been replaced.
  const VideoEditorWindowControllerPtr& videoEditorWindowController() const { return videoEditorWindowController_; }

 private:
  Container* container_;
  bool modalWindowPresented_ = false;
  QPointer<QMessageBox> confirmation_;
  VideoEditorWindowControllerPtr videoEditorWindowController_;
  // Counts editor openings: only the latest one may show its editor.
  int videoEditorRequest_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelvo
