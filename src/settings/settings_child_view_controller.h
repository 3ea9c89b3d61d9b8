#pragma once

#include "core/retina_helper.h"
#include "platform/container/container.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QPushButton;

namespace kelvo {

struct SettingHelp;

// The base of every settings pane: builds its rows (setupViews), then fills
// them from the stored settings (loadValues), once, in viewDidLoad(). The
// form has a label column 16 pixels from the left and a control column at
// 266; rows are chained from the top. The pane's size comes from the
// settings window's container. Main thread.
class SettingsChildViewController : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsChildViewController(Container& container = Container::shared(), QWidget* parent = nullptr);
  ~SettingsChildViewController() override;

  // setupViews() then loadValues(); the window calls it once, right after
  // creating the pane. Later calls do nothing.
  void viewDidLoad();
  bool isViewLoaded() const { return viewLoaded_; }

  // A label with `title` and a help button with its popover beside it, in a
  // row spaced 4 and centred vertically.
  static QWidget* makeLabelWithHelp(const QString& title, const SettingHelp& help);

  const qreal defaultTopOffset = 10.0;
  const qreal defaultLeadingOffset = 16.0;
  const qreal defaultControlOffset = 266.0;
  const qreal defaultBottomOffset = 16.0;

 protected:
  // Builds the rows; the base builds none.
  virtual void setupViews() {}
  // Fills the controls from the stored settings; the base fills nothing.
  virtual void loadValues() {}

  // A check box without a title (its text is the row's label) that runs
  // `action` when toggled by the user.
  QCheckBox* makeCheckbox(std::function<void()> action);
  // A push button with `title` that runs `action` when clicked.
  QPushButton* makeButton(const QString& title, std::function<void()> action);
  // Puts a row into the pane: the label 16 from the left edge and 16 below
  // `anchor`'s bottom (10 below the top without one); the control centred
  // vertically on the label, 266 from the left edge. The row keeps its place
  // as label and control change size.
  void layoutRow(QWidget* label, QWidget* control, QWidget* anchor = nullptr);
  // Puts a view of its own into the pane, placed at `frame()` whenever the
  // rows are placed, in the order rows and views were added, so a frame may
  // follow the rows and views added before it.
  void layoutView(QWidget* view, std::function<QRect()> frame);

  // The label of the row placed last: the next row's anchor.
  QPointer<QWidget> latestFormView;

  std::unique_ptr<RetinaHelper> retinaHelper;

  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Row {
    QPointer<QWidget> label;
    QPointer<QWidget> control;
    QPointer<QWidget> anchor;
    std::function<QRect()> frame;
  };
  void placeRows();

  std::vector<Row> rows_;
  bool viewLoaded_ = false;
};

}  // namespace kelvo
