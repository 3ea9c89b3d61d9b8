#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace kelvo {

// The application's font at `size` device-independent pixels (the unit of
// every other size of the controls), whatever the screen's font DPI.
QFont systemFont(qreal size);

// True when the widget's palette is a dark one: its window colour is less
// than half light.
bool isDarkAppearance(const QWidget* view);

// Fills the widget's background with black at 1 % opacity: it looks clear.
void setNearlyClearBackground(QWidget* view);

// Draws everything the widget paints in exactly this colour, each pixel
// keeping its own alpha (the colour's alpha is not used). An invalid colour
// removes the effect: the widget draws as it is again. Replaces any other
// graphics effect of the widget.
void clampColors(QWidget* view, const QColor& color);

}  // namespace kelvo
