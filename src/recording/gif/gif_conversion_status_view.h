#pragma once

#include "recording/gif/gif_generator_task.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace kelvo {

// The content of the floating GIF conversion panel: the program's icon,
// "GIF Conversion Status", the percentage, how many files are being
// converted or, during size reductions, the attempt, and a stop button.
class GIFConversionStatusView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr QSize panelSize{200, 78};

  explicit GIFConversionStatusView(QWidget* parent = nullptr);

  std::function<void()> cancelPressedHandler;

  void setProgress(double fraction);
  void setNumberOfFiles(int count);
  void showRetryAttempt(int attempt, int of);
  void cancelButtonPressed();

  bool isInRetryMode() const { return isInRetryMode_; }
  QLabel* iconImageView() const { return iconImageView_; }
  QToolButton* cancelButton() const { return cancelButton_; }
  QLabel* titleLabel() const { return titleLabel_; }
  QLabel* percentageLabel() const { return percentageLabel_; }
  QLabel* numberOfFilesLabel() const { return numberOfFilesLabel_; }
  QLabel* attemptLabel() const { return attemptLabel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // A press on the background, from where the panel follows the pointer
  // once it has gone the drag distance.
  struct WindowDrag {
    QPointF press;
    // The press's place from the window's corner.
    QPointF offset;
    bool moving = false;
  };

  QLabel* iconImageView_;
  QToolButton* cancelButton_;
  QLabel* titleLabel_;
  QLabel* percentageLabel_;
  QLabel* numberOfFilesLabel_;
  QLabel* attemptLabel_;
  bool isInRetryMode_ = false;
  std::optional<WindowDrag> drag_;
};

// The borderless panel that floats above other windows, movable by its
// background.
class GIFConversionStatusWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit GIFConversionStatusWindow(QWidget* parent = nullptr);
  GIFConversionStatusView* statusView() const { return statusView_; }

 private:
  GIFConversionStatusView* statusView_;
};

// What the presenter needs of a panel.
class GIFConversionAnyController {
 public:
  virtual ~GIFConversionAnyController() = default;
  virtual void showWindow() = 0;
  virtual void close() = 0;
  virtual GIFConversionStatusView* statusView() const = 0;
};

class GIFConversionStatusWindowController final : public GIFConversionAnyController {
 public:
  explicit GIFConversionStatusWindowController(GIFConversionStatusWindow* window);
  ~GIFConversionStatusWindowController() override;
  void showWindow() override;
  void close() override;
  GIFConversionStatusView* statusView() const override;
  GIFConversionStatusWindow* window() const { return window_; }

 private:
  QPointer<GIFConversionStatusWindow> window_;
};

// Shows the panel while attempts run: opened by the first positive task
// count (or a retry), closed when the count drops to 0. Main thread, except
// the two tasks-queue reports, which hop there.
class GIFConversionWindowPresenter final : public GIFGeneratorTasksQueueDelegate,
                                           public std::enable_shared_from_this<GIFConversionWindowPresenter> {
 public:
  using BuildController = std::function<std::unique_ptr<GIFConversionAnyController>()>;

  // The panel in the top-right corner of the main screen; none without one.
  static std::unique_ptr<GIFConversionAnyController> makeStatusWindowController();

  explicit GIFConversionWindowPresenter(BuildController build = &makeStatusWindowController);
  ~GIFConversionWindowPresenter() override;

  void tasksQueueDidChangeTaskCount(int count) override;
  void tasksQueueDidUpdateProgress(double progress) override;

  void updateTasksCount(int count);
  void updateProgress(double progress);
  void showRetryAttempt(int attempt, int of);
  void setCancelHandler(std::function<void()> handler);

  GIFConversionAnyController* windowController() const { return windowController_.get(); }
  bool hasCancelHandler() const { return bool(cachedCancelHandler_); }

 private:
  void showWindowIfNeeded();
  void applyCancelHandler();

  std::unique_ptr<GIFConversionAnyController> windowController_;
  BuildController buildControllerClosure_;
  std::function<void()> cachedCancelHandler_;
};

}  // namespace kelvo
