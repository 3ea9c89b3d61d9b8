/*
 * Draws the resize panel and links it with the scene in both directions. A typed edit first passes
 * the field's validator, which asks the scene, and then reaches the scene as a number; the scene
 * answers through update(), which rewrites the fields and the checkbox without setting off another
 * value change. The panel stores no sizes outside its fields and holds the scene by raw pointer,
 * so the scene has to be alive whenever a control is used.
 */
#include "editor/resize_settings_view.h"

#include "editor/resize_scene.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kelvo {

OnlyIntegerValueFormatter::OnlyIntegerValueFormatter(ResizeProportion proportion, QObject* parent)
    : QValidator(parent), resizeProportion_(proportion) {}

// Intermediate is never returned, so the line edit takes or undoes an edit at once. Asking is not
// free of effects: for empty text the scene clears both of its sides.
QValidator::State OnlyIntegerValueFormatter::validate(QString& input, int& /*position*/) const {
  if (!isValidPartialString) return Acceptable;
  return isValidPartialString(input) ? Acceptable : Invalid;
}

namespace {

QPushButton* makeTextButton(const QString& title, QWidget* parent) {
  auto* button = new QPushButton(title, parent);
  button->setFlat(true);
  button->setMinimumSize(50, 20);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral(
      "QPushButton { color: white; background: rgba(0, 0, 0, 0.45); border: none; border-radius: 10px; padding: 2px 10px; }"
      "QPushButton:pressed { background: rgba(0, 0, 0, 0.65); }"));
  return button;
}

}  // namespace

ResizeSettingsView::ResizeSettingsView(ResizeScene* scene, QWidget* parent) : QWidget(parent), scene_(scene) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The starting texts are set before the validators are attached, so they do not reach the scene;
  // its first update() replaces them.
  widthTextField_ = new QLineEdit(QStringLiteral("1000"), this);
  heightTextField_ = new QLineEdit(QStringLiteral("1000"), this);
  for (auto [field, proportion] : {std::pair{widthTextField_, ResizeProportion::width},
                                   std::pair{heightTextField_, ResizeProportion::height}}) {
    field->setFixedWidth(50);
    auto* formatter = new OnlyIntegerValueFormatter(proportion, field);
    formatter->isValidPartialString = [scene](const QString& text) { return scene->isValidPartialString(text); };
    field->setValidator(formatter);
    // textEdited fires for the user's typing but not for setText(), so the values written by
    // update() do not come back as new edits.
    connect(field, &QLineEdit::textEdited, this,
            [this, proportion](const QString& text) { textChanged(proportion, text); });
  }
  resizeButton_ = makeTextButton(qtTrId("resize_image_resize_btn"), this);
  cancelButton_ = makeTextButton(qtTrId("resize_image_cancel_btn"), this);
  saveProportionsCheckbox_ = new QCheckBox(qtTrId("resize_image_scaleProportionally_btn"), this);
  connect(resizeButton_, &QPushButton::clicked, this, [this] { scene_->resizePressed(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { scene_->finish(); });
  // The scene only stores the switch, so turning it on leaves both numbers as they are until the
  // next edit.
  connect(saveProportionsCheckbox_, &QCheckBox::toggled, this,
          [this](bool on) { scene_->setScaleProportionally(on); });

  auto* fields = new QHBoxLayout;
  fields->setSpacing(10);
  fields->addStretch();
  fields->addWidget(widthTextField_);
  fields->addWidget(heightTextField_);
  fields->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch();
  buttons->addWidget(resizeButton_);
  buttons->addWidget(cancelButton_);
  buttons->addStretch();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 10, 8);
  column->addLayout(fields);
  column->addLayout(buttons);
  column->addWidget(saveProportionsCheckbox_, 0, Qt::AlignHCenter);
  setFixedSize(sizeHint());
}

// This overload hides QWidget::update(), so a plain repaint request on this type has to be written
// with the QWidget:: prefix. An absent value empties its field.
void ResizeSettingsView::update(std::optional<int> width, std::optional<int> height, bool keepProportions) {
  const auto show = [](QLineEdit* field, std::optional<int> value) {
    const QString text = value ? QString::number(*value) : QString();
    // setText() moves the cursor to the end, so a field that already shows the right text is left
    // alone. While the user types a width, that field keeps its cursor and only the derived height
    // is rewritten.
    if (field->text() != text) field->setText(text);
  };
  show(widthTextField_, width);
  show(heightTextField_, height);
  // Blocks toggled, which would otherwise send the scene's own setting back to it.
  const QSignalBlocker blocker(saveProportionsCheckbox_);
  saveProportionsCheckbox_->setChecked(keepProportions);
}

void ResizeSettingsView::textChanged(ResizeProportion proportion, const QString& text) {
  // Clearing was already dealt with when the validator asked the scene, so there is no number to
  // report.
  if (text.isEmpty()) return;
  static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
  if (!integer.match(text).hasMatch()) return;
  bool ok = false;
  const int value = text.toInt(&ok);
  // toInt() fails when the digits do not fit an int, as with 99999999999, and the edit is then
  // ignored.
  if (!ok) return;
  scene_->valueChanged(proportion, value);
}

void ResizeSettingsView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset keeps the one-pixel outline, which is centred on the path, inside the
  // widget: at 250 x 100 the path runs from 0.5 to 249.5 across and from 0.5 to 99.5 down.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  painter.fillPath(path, QColor(Qt::lightGray));
  painter.setPen(QColor(0, 0, 0, 60));
  painter.drawPath(path);
}

}  // namespace kelvo
