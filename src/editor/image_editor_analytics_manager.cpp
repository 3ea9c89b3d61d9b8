/*
 * Turns the facts of one editing session into the property list for an analytics event. The
 * trigger and share method are fixed values; the rest comes from the input.
 */
#include "editor/image_editor_analytics_manager.h"

#include "core/humanized.h"

namespace kelvo {

AnalyticsProperties ImageEditorAnalyticsManager::properties(const ImageEditorAnalyticsInput& input) const {
  return {
      {ActionProperty::actionTrigger, humanized(QStringLiteral("buttonClick"))},
      {ActionProperty::shareMethod, QStringLiteral("default")},
      {ActionProperty::width, input.width},
      {ActionProperty::height, input.height},
      {ActionProperty::annotations, input.annotationTypes},
      {ActionProperty::colorSelection, input.colorTypes},
      {ActionProperty::colorSelectionCount, input.colorTypes.size()},
      {ActionProperty::undoUsed, input.undoUsed},
      {ActionProperty::redoUsed, input.redoUsed},
  };
}

}  // namespace kelvo
