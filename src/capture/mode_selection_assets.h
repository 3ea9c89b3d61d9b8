#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace kelvo {

// The images and colours of the mode and input controls, by asset name.
namespace mode_selection_assets {

// The image "name" drawn at its own size and at double density; a null icon
// when the program has no such image.
QIcon image(const QString& name);
// The colour "name"; an invalid colour when the program has no such colour.
QColor color(const QString& name);

}  // namespace mode_selection_assets

}  // namespace kelvo
