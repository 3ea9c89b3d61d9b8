#pragma once

#include "core/annotation_color.h"
#include "core/annotation_mode.h"
#include "core/annotation_window_controller.h"
#include "platform/container/container.h"

#include <QColor>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <QWidgetAction>

#include <optional>
#include <vector>

namespace kelvo {

class HotKeySettingsService;

// What one colour swatch of the menu shows.
struct ColorPickerItem {
  QColor color;
  // The key under the swatch.
  QString hotKeyString;
};

// One swatch: a round patch of the colour over the number of its key.
class ColorPickerView final : public QWidget {
  Q_OBJECT

 public:
  explicit ColorPickerView(QWidget* parent = nullptr);

  QWidget* roundView() const { return roundView_; }
  QLabel* numberLabel() const { return numberLabel_; }
  bool isSelected() const { return isSelected_; }
  void setSelected(bool selected) { isSelected_ = selected; }
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  QString desc() const { return desc_; }
  void setDesc(const QString& desc);
  int viewId() const { return viewId_; }
  void setViewId(int id) { viewId_ = id; }
  // Marks the swatch: a white ring when true.
  void updateSelection(bool selected);
  bool isMarked() const { return marked_; }

  // A click on the swatch.
  std::function<void(ColorPickerView*)> tapped;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget* roundView_;
  QLabel* numberLabel_;
  bool isSelected_ = false;
  bool marked_ = false;
  QColor color_ = Qt::red;
  QString desc_;
  int viewId_ = 0;
};

class ColorPickersBoardViewDelegate {
 public:
  virtual ~ColorPickersBoardViewDelegate() = default;
  virtual void boardDidSelect(const QColor& color, int position) = 0;
};

// The five swatches in a row, 175 x 55.
class ColorPickersBoardView final : public QWidget {
  Q_OBJECT

 public:
  explicit ColorPickersBoardView(QWidget* parent = nullptr);

  QList<ColorPickerView*> pickerViews() const { return pickers_; }
  ColorPickerView* selectedPickerView() const { return selected_; }
  ColorPickersBoardViewDelegate* delegate = nullptr;

  // The swatches by position take the items' colours and keys; swatches
  // beyond the list keep what they show.
  void update(const std::vector<ColorPickerItem>& items);
  // Marks the swatch and reports its colour and position; the marked one
  // again reports nothing. An owner marking the current colour reports
  // nothing either.
  void select(ColorPickerView* picker, bool report = true);

 private:
  QList<ColorPickerView*> pickers_;
  ColorPickerView* selected_ = nullptr;
};

class ColorPickerMenuItemDelegate {
 public:
  virtual ~ColorPickerMenuItemDelegate() = default;
  virtual void didPickMenuColor(const QColor& color, int position) = 0;
};

// The menu's item that hosts the swatch board.
class ColorPickerMenuItem final : public QWidgetAction, public ColorPickersBoardViewDelegate {
  Q_OBJECT

 public:
  explicit ColorPickerMenuItem(QObject* parent = nullptr);
  ~ColorPickerMenuItem() override;

  ColorPickersBoardView* colorPickersView() const { return board_; }
  ColorPickerMenuItemDelegate* delegate = nullptr;

  void boardDidSelect(const QColor& color, int position) override;

 private:
  QPointer<ColorPickersBoardView> board_;
};

// The menu of the drawing tools with their shortcuts, then the colours.
// Main thread.
class AnnotationMenu final : public QMenu, public ColorPickerMenuItemDelegate {
  Q_OBJECT

 public:
  explicit AnnotationMenu(const QString& title = {}, Container& container = Container::shared(),
                          QWidget* parent = nullptr);

  AnnotationMenuDelegate* annotationDelegate = nullptr;
  ColorPickerMenuItem* colorPickerMenuItem() const { return colorPickerMenuItem_; }

  // The tool item of a mode.
  QAction* toolItem(AnnotationMode mode) const;
  std::optional<AnnotationMode> annotationMode() const { return annotationMode_; }
  // Checks the item of the mode (none clears every check mark).
  void setAnnotationMode(std::optional<AnnotationMode> mode);

  // The swatches take the list's colours and keys (applied on the next
  // turn of the main loop).
  void setColors(const std::vector<AnnotationColor>& colors);
  // Marks the swatch at the position (applied on the next turn of the main
  // loop), without reporting it.
  void markColor(int position);

  void didPickMenuColor(const QColor& color, int position) override;

 private:
  QAction* makeToolItem(AnnotationMode mode);

  HotKeySettingsService* hotKeySettings_ = nullptr;
  ColorPickerMenuItem* colorPickerMenuItem_;
  std::optional<AnnotationMode> annotationMode_;
};

}  // namespace kelvo
