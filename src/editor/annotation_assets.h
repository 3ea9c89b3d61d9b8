#pragma once

#include <QIcon>
#include <QString>

namespace kelvo::annotation_assets {

// The image "name" of the program's resources drawn at its own size and at
// double density; a null icon when there is no such image.
QIcon image(const QString& name);

// The image of a tool button ("icon_annotation_arrow", ...).
QString toolImageName(int annotationModeRawValue);

}  // namespace kelvo::annotation_assets
