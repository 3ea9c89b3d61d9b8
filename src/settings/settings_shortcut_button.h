#pragma once

#include <QPushButton>

namespace kelvo {

// The combination button of a shortcuts row: 150 x 25, rounded 6, a thin
// separator-coloured border on the control background; while its row is
// being recorded, a dark grey border of 2. It never takes the keyboard focus,
// so that the keys pressed reach the pane.
class SettingsShortcutButton final : public QPushButton {
  Q_OBJECT

 public:
  explicit SettingsShortcutButton(QWidget* parent = nullptr);

  void setRecording(bool recording);
  bool isRecording() const { return recording_; }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyStyle();

  bool recording_ = false;
  int tag_ = 0;
};

}  // namespace kelvo
