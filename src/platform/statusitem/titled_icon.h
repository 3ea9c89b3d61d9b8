#pragma once

#include <QIcon>
#include <QSize>
#include <QString>
#include <QStringList>

namespace kelvo {

// How a short title is set into a square tray icon: its lines and the pixel
// size of the bold font that fits them.
struct TitleLayout {
  QStringList lines;
  double pixelSize = 0;
};

// The largest layout of `title` in a square of `side` pixels: on one line,
// or on two (a time "12:34" as "12:" over "34", a percentage "100%" as "100"
// over "%", anything else split in the middle), whichever gives the larger
// font. Below 20 pixels two lines cannot be read: the title stays on one
// line, a percentage without its sign. An empty title gives no lines.
TitleLayout titleLayout(const QString& title, int side);

// The status item's icon: `image`, and with a title the title drawn over it
// on a dark plate in the largest bold font that fits, at whatever size the
// tray asks for.
QIcon titledIcon(const QIcon& image, const QString& title);

// The program's tray image: a capture frame (four white corners and a dot)
// on an orange rounded square, so it reads on light and dark panels; drawn
// at any size.
QIcon statusBarButtonImage();

}  // namespace kelvo
