/*
 * A push button whose whole look comes from one style sheet. The constructor, setRecording and a
 * palette change lead to applyStyle, which picks the border by recording_.
 */
#include "settings/settings_shortcut_button.h"

#include <QEvent>

namespace kelvo {

SettingsShortcutButton::SettingsShortcutButton(QWidget* parent) : QPushButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAutoDefault(false);
  setFixedSize(150, 25);
  applyStyle();
}

void SettingsShortcutButton::setRecording(bool recording) {
  recording_ = recording;
  applyStyle();
}

void SettingsShortcutButton::changeEvent(QEvent* event) {
  QPushButton::changeEvent(event);
  // The background follows the appearance.
  if (event->type() == QEvent::PaletteChange) applyStyle();
}

void SettingsShortcutButton::applyStyle() {
  const QString border = recording_ ? QStringLiteral("2px solid #555555") : QStringLiteral("1px solid palette(mid)");
  const QString style = QStringLiteral("QPushButton { border: %1; border-radius: 6px; background: palette(base); "
                                       "padding: 0 4px; } QPushButton:pressed { background: palette(button); }")
                            .arg(border);
  // Setting a style sheet makes Qt polish the button again, which can send further change events;
  // the comparison keeps changeEvent from repeating itself.
  if (styleSheet() != style) setStyleSheet(style);
}

}  // namespace kelvo
