/*
 * Turns a trimming failure's kind into translated text; the two kinds that come with a platform
 * reason get it appended after a space.
 */
#include "core/video_editor_service.h"

namespace kelvo {

QString VideoEditorError::localizedDescription() const {
  switch (kind_) {
    case Kind::errorRenamingTrimmedItem:
      return qtTrId("video_editor_error_renamingTrimmedItem") + QLatin1Char(' ') + systemError_;
    case Kind::cantInstantiateExportSession:
      return qtTrId("video_editor_error_cantInstantiateExportSession");
    case Kind::exportStatusUnknownError:
      return qtTrId("videoEditor_error_unknown");
    case Kind::exportFailed:
      return qtTrId("video_editor_error_exportFailed") + QLatin1Char(' ') + systemError_;
  }
  // Reached only if kind_ holds a value outside the enumerators.
  return qtTrId("videoEditor_error_unknown");
}

}  // namespace kelvo
