/*
 * Gives settings panes their one-time loading, control factories and a hand-made form layout.
 * Subclasses add rows and free views while loading; these are kept in a list, and the whole list
 * is placed again after each addition, resize or layout request. Placement is a single pass in
 * list order, so whatever a row or frame depends on must be added before it.
 */
#include "settings/settings_child_view_controller.h"

#include "core/service_keys.h"
#include "settings/setting_help.h"
#include "settings/setting_help_button.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kelvo {
namespace {

// The retina helper needs the screen helper; a container without it (a
// pane shown on its own) gets none.
std::unique_ptr<RetinaHelper> makeRetinaHelper(Container& container) {
  if (!container.hasFactory(service_keys::screenCaptureHelperService)) return nullptr;
  return std::make_unique<RetinaHelper>(container);
}

}  // namespace

SettingsChildViewController::SettingsChildViewController(Container& container, QWidget* parent)
    : QWidget(parent), retinaHelper(makeRetinaHelper(container)) {}

SettingsChildViewController::~SettingsChildViewController() = default;

void SettingsChildViewController::viewDidLoad() {
  if (viewLoaded_) return;
  // Set before the virtual calls, so a nested call returns at once. Those calls are not made in
  // the constructor, where a subclass's overrides would not yet be reached.
  viewLoaded_ = true;
  setupViews();
  loadValues();
}

QWidget* SettingsChildViewController::makeLabelWithHelp(const QString& title, const SettingHelp& help) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* label = new QLabel(title);
  layout->addWidget(label, 0, Qt::AlignVCenter);
  layout->addWidget(new SettingHelpButton(help), 0, Qt::AlignVCenter);
  layout->addStretch(1);
  return row;
}

QCheckBox* SettingsChildViewController::makeCheckbox(std::function<void()> action) {
  auto* checkbox = new QCheckBox;
  // clicked, unlike toggled, is not emitted by setChecked(), so filling in stored values does not
  // run the action.
  connect(checkbox, &QCheckBox::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
  return checkbox;
}

QPushButton* SettingsChildViewController::makeButton(const QString& title, std::function<void()> action) {
  auto* button = new QPushButton(title);
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
  return button;
}

void SettingsChildViewController::layoutRow(QWidget* label, QWidget* control, QWidget* anchor) {
  label->setParent(this);
  control->setParent(this);
  // setParent() hides a widget, so both are shown again explicitly.
  label->show();
  control->show();
  rows_.push_back({label, control, anchor, {}});
  placeRows();
}

void SettingsChildViewController::layoutView(QWidget* view, std::function<QRect()> frame) {
  view->setParent(this);
  rows_.push_back({view, nullptr, nullptr, std::move(frame)});
  placeRows();
}

void SettingsChildViewController::placeRows() {
  for (const Row& row : rows_) {
    if (row.frame) {
      if (row.label) row.label->setGeometry(row.frame());
      continue;
    }
    // The guarded pointers turn null when a widget is deleted; its row is then skipped.
    if (!row.label || !row.control) continue;
    row.label->resize(row.label->sizeHint());
    row.control->resize(row.control->sizeHint());
    // QRect::bottom() is the last pixel inside, hence the + 1: an anchor at 10 with height 20 has
    // bottom 29, and the next row starts at 46.
    const int top = row.anchor ? row.anchor->geometry().bottom() + 1 + 16 : 10;
    row.label->move(16, top);
    const int centre = top + row.label->height() / 2;
    // With a label at 46 of height 20 the centre is 56, so a control of height 16 goes to 48.
    row.control->move(266, centre - row.control->height() / 2);
  }
}

void SettingsChildViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeRows();
}

bool SettingsChildViewController::event(QEvent* event) {
  // A row's label or control changed its text or font: place the rows again.
  if (event->type() == QEvent::LayoutRequest) placeRows();
  return QWidget::event(event);
}

}  // namespace kelvo
