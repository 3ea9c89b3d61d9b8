#pragma once

#include "capture/any_toolbar_view_controller.h"

#include <QRegion>

#include <optional>
#include <vector>

namespace kelvo {

// The vertical capture toolbar at the screen's edge beside the selection:
// inputs and modes at the top, the shutter and pause below them, the
// annotation tools under those; the colour picker opens to the tools' left.
// While recording its window is `recordingHeight` high, its top left corner
// kept.
class EmbeddedToolbarViewController : public AnyToolbarViewController {
  Q_OBJECT

 public:
  static constexpr double recordingHeight = 550;
  // Between the selectors and the shutter, and between the shutter and the
  // tools.
  static constexpr int stackGap = 15;
  // The shutter's and pause button's stack: from the view's trailing edge,
  // and its middle above the view's middle.
  static constexpr int buttonsTrailingInset = 5;
  static constexpr int buttonsAboveCentre = 30;
  // The tools from the view's trailing edge.
  static constexpr int toolsTrailingInset = 15;

  explicit EmbeddedToolbarViewController(Container& container = Container::shared(),
                                         std::shared_ptr<ScreenProvider> screens = systemScreenProvider(),
                                         QWidget* parent = nullptr);

  QRectF colorsPickerFrame() const override;
  void showRecordingState() override;
  void selectMode(CaptureModeType mode) override;
  // The window's size on a screen of `room` (points) too low for the one
  // column: the tools beside the selectors and the shutter, or the three
  // side by side with the tools in two lines. None where the column fits.
  std::optional<QSizeF> sizeFitting(const QSizeF& room);

  // What of the view shows, in its own coordinates: the controls' rounded
  // shapes. Where no compositor runs the window is cut to it, since its
  // clear parts would show black. Empty while the toolbar is hidden.
  QRegion controlsShape() const;

  QWidget* selectorStack() const { return selectorStack_; }
  QWidget* buttonStack() const { return buttonStack_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setupLayout();
  void layoutControls();
  // The controls column by column, for one, two or three columns.
  std::vector<std::vector<QWidget*>> columnsOfControls(int columns);
  // The most a control takes in that arrangement, whatever it shows.
  QSize largestSize(QWidget* control, int columns);
  QSize arrangedSize(int columns);
  // The fewest columns the controls need in a height.
  int columnsFitting(double roomHeight);
  // The columns the view shows its controls in at its present size.
  int columnsShown();
  void layoutInColumns(int columns);
  void scheduleLayout();

  QWidget* buttonStack_ = nullptr;
  QWidget* selectorStack_ = nullptr;
  bool isLayoutScheduled_ = false;
};

}  // namespace kelvo
