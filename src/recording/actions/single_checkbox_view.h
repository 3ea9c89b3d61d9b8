#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;

namespace kelvo {

// The content of one row: the action's raw value, its text and whether its
// box is ticked.
struct SingleCheckboxViewModel {
  QString id;
  QString title;
  bool checkboxValue = false;

  friend bool operator==(const SingleCheckboxViewModel&, const SingleCheckboxViewModel&) = default;
};

class SingleCheckboxViewDelegate {
 public:
  virtual ~SingleCheckboxViewDelegate() = default;
  // The user ticked or cleared the box of the row `id`.
  virtual void checkboxValueDidChange(const QString& id, bool isOn) = 0;
};

// A row of a text on the left and a check box on the right, 30 high.
class SingleCheckboxView final : public QWidget {
  Q_OBJECT

 public:
  explicit SingleCheckboxView(QWidget* parent = nullptr);

  QString id;
  std::weak_ptr<SingleCheckboxViewDelegate> delegate;

  QLabel* titleLabel() const { return titleLabel_; }
  QCheckBox* checkboxButton() const { return checkboxButton_; }

  QSize sizeHint() const override { return {300, 30}; }

 private:
  void checkboxButtonPressed();

  QLabel* titleLabel_;
  QCheckBox* checkboxButton_;
};

}  // namespace kelvo
