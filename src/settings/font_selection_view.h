#pragma once

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace kelvo {

// Told of the user's choices in a font selection view.
class FontSelectionViewDelegate {
 public:
  virtual ~FontSelectionViewDelegate() = default;
  virtual void selectFontFamily(const QString& family, bool store) = 0;
  virtual void selectFontType(const QString& partName) = 0;
  virtual void resetFontDefaults() = 0;
};

// A font family and one of its faces, with an example text in the chosen
// face and a button that restores the default font. It only reports what
// the user picks; its owner fills the menus and applies the choice.
class FontSelectionView final : public QWidget {
  Q_OBJECT

 public:
  explicit FontSelectionView(QWidget* parent = nullptr);

  // Not owned; the owner outlives the view.
  void setDelegate(FontSelectionViewDelegate* delegate) { delegate_ = delegate; }

  QComboBox* fontFamilyPopup() const { return fontFamilyPopup_; }
  QComboBox* fontTypePopup() const { return fontTypePopup_; }
  QLabel* textExampleField() const { return textExampleField_; }
  QPushButton* resetDefaultsButton() const { return resetDefaultsButton_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeViews();
  void popupButtonValueChanged(QComboBox* popUp);

  QLabel* fontFamilyTextField_;
  QLabel* fontTypeTextField_;
  QComboBox* fontFamilyPopup_;
  QComboBox* fontTypePopup_;
  QWidget* textExampleView_;
  QLabel* textExampleField_;
  QPushButton* resetDefaultsButton_;
  FontSelectionViewDelegate* delegate_ = nullptr;
};

}  // namespace kelvo
