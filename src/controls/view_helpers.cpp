/*
 * Small helpers for a widget's font, palette and graphics effect; the ones that take a widget
 * check for the main thread first.
 */
#include "controls/view_helpers.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include "controls/color_clamp_effect.h"
#include "controls/main_thread_check.h"

namespace kelvo {

QFont systemFont(qreal size) {
  QFont font = QApplication::font();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  // Inverts Qt's points-to-pixels conversion: 12 at 96 DPI becomes 9 pt, which is drawn 12 pixels
  // high.
  font.setPointSizeF(size * 72.0 / dpi);
  return font;
}

bool isDarkAppearance(const QWidget* view) {
  checkMainThread("isDarkAppearance");
  // A null view falls back to the application's palette.
  const QPalette palette = view ? view->palette() : QApplication::palette();
  return palette.color(QPalette::Window).lightnessF() < 0.5;
}

void setNearlyClearBackground(QWidget* view) {
  checkMainThread("setNearlyClearBackground");
  QPalette palette = view->palette();
  palette.setColor(QPalette::Window, QColor::fromRgbF(0, 0, 0, 0.01f));
  view->setPalette(palette);
  view->setBackgroundRole(QPalette::Window);
  view->setAutoFillBackground(true);
}

void clampColors(QWidget* view, const QColor& color) {
  checkMainThread("clampColors");
  if (!color.isValid()) {
    // Only a clamp effect is removed; another kind stays. setGraphicsEffect() deletes the effect
    // it replaces.
    if (qobject_cast<ColorClampEffect*>(view->graphicsEffect())) view->setGraphicsEffect(nullptr);
    return;
  }
  view->setGraphicsEffect(new ColorClampEffect(color));
}

}  // namespace kelvo
