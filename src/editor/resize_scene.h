#pragma once

#include "core/localized_error.h"
#include "editor/outcome.h"
#include "editor/resize_processor.h"
#include "editor/resize_settings_view.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QSize>

#include <optional>

class QWidget;

namespace kelvo {

class AlertsPresenterService;

// Which field a value belongs to.
enum class ResizeProportion { width, height };

class ResizeSceneError final : public LocalizedError {
 public:
  enum class Kind { cantGetImageDimensionsAfterResizing, dataSourceIsAbsent, newDimensionsAreIncorrect };
  explicit ResizeSceneError(Kind kind) : kind(kind) {}
  QString localizedDescription() const override;

  Kind kind;
};

// Where the picture to resize comes from: the editor's model.
class ResizeSceneImageDataSource {
 public:
  virtual ~ResizeSceneImageDataSource() = default;
  // The shown image, for its pixel size.
  virtual QImage displayedImage() const = 0;
  // The editor flattened into PNG bytes, or the error's description.
  virtual Outcome<QByteArray, TextError> render() = 0;
  virtual AlertsPresenterService* alertsPresenter() = 0;
};

// Takes a resized image on: the editor opens it in an editor of its own.
class ResizedImageReceiver {
 public:
  virtual ~ResizedImageReceiver() = default;
  virtual void openResizedImage(const QImage& image, QWidget* window, const QSize& size) = 0;
};

// The editor the resize runs in.
class ResizeSceneDelegate {
 public:
  virtual ~ResizeSceneDelegate() = default;
  virtual ResizedImageReceiver* resizedImageReceiver() = 0;
  virtual QWidget* resizeSceneWindow() = 0;
};

// Hosts the settings panel over the dimmed editor.
class ResizeSceneSettingsParentView {
 public:
  virtual ~ResizeSceneSettingsParentView() = default;
  virtual void hostResizeSettings(QWidget* panel) = 0;
  // Takes the panel (and whatever holds it) away again.
  virtual void removeResizeSettings() = 0;
};

// Presents an error as an alert with its description.
class ResizeSceneErrorHandler {
 public:
  virtual ~ResizeSceneErrorHandler() = default;
  virtual void present(const LocalizedError& error) = 0;
};

// Resize mode of one editor: a panel with width and height in pixels and a
// keep-proportions switch; Resize flattens the editor, redraws it at the new
// size and hands the result on to a new editor. Main thread.
class ResizeScene final {
 public:
  ResizeScene();
  ~ResizeScene();

  ResizeSceneDelegate* delegate = nullptr;
  ResizeSceneImageDataSource* dataSource = nullptr;
  ResizeSceneSettingsParentView* settingsParentView = nullptr;
  ResizeSceneErrorHandler* errorHandler = nullptr;

  // Resize mode is on exactly while the panel exists.
  bool isActive() const { return !resizeSettingsView_.isNull(); }
  ResizeSettingsView* resizeSettingsView() const { return resizeSettingsView_; }

  void start();
  void finish();

  // What the panel reports.
  void resizePressed();
  void valueChanged(ResizeProportion proportion, int value);
  void setScaleProportionally(bool value) { scaleProportionally_ = value; }
  bool scaleProportionally() const { return scaleProportionally_; }
  // Whether a field may hold the text: empty (which clears both sides) or a
  // whole number from 1 to 9999.
  bool isValidPartialString(const QString& text);

  int initialWidth() const { return initialWidth_; }
  int initialHeight() const { return initialHeight_; }
  std::optional<int> resizeWidth() const { return resizeWidth_; }
  std::optional<int> resizeHeight() const { return resizeHeight_; }

 private:
  void reset();
  void updatePanel();
  void presentError(const LocalizedError& error);

  QPointer<ResizeSettingsView> resizeSettingsView_;
  ResizeProcessor processor_;
  int initialWidth_ = 0;
  int initialHeight_ = 0;
  std::optional<int> resizeWidth_;
  std::optional<int> resizeHeight_;
  bool scaleProportionally_ = true;
};

}  // namespace kelvo
