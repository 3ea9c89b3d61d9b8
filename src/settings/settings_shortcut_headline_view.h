#pragma once

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;

namespace kelvo {

// A section headline of a settings form: the title in bold 12 centred, with
// a separator line on each side running to the edges, 6 pixels from the
// text.
class SettingsShortcutHeadlineView final : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsShortcutHeadlineView(QString title, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  QLabel* label() const { return label_; }
  QFrame* leftSeparator() const { return left_; }
  QFrame* rightSeparator() const { return right_; }

  // No width of its own; as high as its label.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyColors();

  const QString title_;
  QLabel* label_;
  QFrame* left_;
  QFrame* right_;
};

}  // namespace kelvo
