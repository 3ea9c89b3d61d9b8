/*
 * Maps an annotation mode to the canvas's tool number, a translated title and an image name.
 * title() works through titleKey(), which appends the mode's raw value to a fixed prefix (pen
 * gives "annotation_window_pen"), while the other two switch over the enumerators.
 */
#include "core/annotation_mode.h"

#include "platform/annotations/annotation_items.h"

#include <QtGlobal>

namespace kelvo::annotation_mode {

int canvasToolIndex(AnnotationMode mode) {
  switch (mode) {
    case AnnotationMode::arrow: return static_cast<int>(AnnotationTool::arrow);
    case AnnotationMode::rectangle: return static_cast<int>(AnnotationTool::rectangle);
    case AnnotationMode::pen: return static_cast<int>(AnnotationTool::pen);
    case AnnotationMode::text: return static_cast<int>(AnnotationTool::text);
    case AnnotationMode::credentials: return static_cast<int>(AnnotationTool::credentials);
    case AnnotationMode::highlight: return static_cast<int>(AnnotationTool::highlight);
    case AnnotationMode::number: return static_cast<int>(AnnotationTool::number);
  }
  // Reached only when the value is none of the listed enumerators, since each case returns.
  return static_cast<int>(AnnotationTool::none);
}

QString titleKey(AnnotationMode mode) { return QStringLiteral("annotation_window_") + rawValue(mode); }

// The Latin-1 temporary lives until the full expression ends, so the pointer stays valid
// throughout the qtTrId() call.
QString title(AnnotationMode mode) { return qtTrId(titleKey(mode).toLatin1().constData()); }

QString imageName(AnnotationMode mode) {
  switch (mode) {
    case AnnotationMode::arrow: return QStringLiteral("arrow_icon");
    case AnnotationMode::rectangle: return QStringLiteral("rectangle_icon");
    case AnnotationMode::pen: return QStringLiteral("pen_icon");
    case AnnotationMode::text: return QStringLiteral("text_icon");
    case AnnotationMode::credentials: return QStringLiteral("hide_icon");
    case AnnotationMode::highlight: return QStringLiteral("highlight_icon");
    case AnnotationMode::number: return QStringLiteral("toolbar_big_number");
  }
  return {};
}

}  // namespace kelvo::annotation_mode
