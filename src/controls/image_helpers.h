#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>
#include <optional>

namespace kelvo {

// Images of the controls are QIcons. A template image (one that the
// control recolours as it likes) is an icon marked as a mask
// (QIcon::isMask). An image's size in device-independent pixels is the pixel
// size of its smallest pixmap: "name.png" with "name@2x.png" beside it is as
// large as name.png.
QSize imageSize(const QIcon& image);

// The pixel size of the bitmap the image gives at its own size on the
// primary screen; absent when it gives none.
std::optional<QSize> pixelSize(const QIcon& image);

// A template image comes back unchanged (the same icon). Any other image is
// copied and every pixmap of the copy is filled with the colour over its
// whole size, source-atop: only the image's opaque pixels take the colour,
// each with its own alpha. The copy is not a template.
QIcon tinted(const QIcon& image, const QColor& color);

// tinted(), then marked as a template image.
QIcon tintedTemplate(const QIcon& image, const QColor& color);

}  // namespace kelvo
