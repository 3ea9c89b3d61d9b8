#pragma once

#include <QValidator>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kelvo {

class ResizeScene;
enum class ResizeProportion;

// Keeps a size field to whole numbers, asking the scene which it takes.
class OnlyIntegerValueFormatter final : public QValidator {
 public:
  OnlyIntegerValueFormatter(ResizeProportion proportion, QObject* parent);

  ResizeProportion resizeProportion() const { return resizeProportion_; }
  // Without one every edit is taken.
  std::function<bool(const QString&)> isValidPartialString;

  State validate(QString& input, int& position) const override;

 private:
  ResizeProportion resizeProportion_;
};

// The resize panel: width and height fields, Resize and Cancel, and the
// keep-proportions checkbox.
class ResizeSettingsView final : public QWidget {
 public:
  explicit ResizeSettingsView(ResizeScene* scene, QWidget* parent = nullptr);

  void update(std::optional<int> width, std::optional<int> height, bool keepProportions);
  QSize sizeHint() const override { return {250, 100}; }

  QLineEdit* widthTextField() const { return widthTextField_; }
  QLineEdit* heightTextField() const { return heightTextField_; }
  QPushButton* resizeButton() const { return resizeButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QCheckBox* saveProportionsCheckbox() const { return saveProportionsCheckbox_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void textChanged(ResizeProportion proportion, const QString& text);

  ResizeScene* scene_;
  QLineEdit* widthTextField_;
  QLineEdit* heightTextField_;
  QPushButton* resizeButton_;
  QPushButton* cancelButton_;
  QCheckBox* saveProportionsCheckbox_;
};

}  // namespace kelvo
