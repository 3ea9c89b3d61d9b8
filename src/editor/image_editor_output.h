#pragma once

#include "core/analytics_service.h"
#include "core/image_editor_service.h"

#include <QImage>
#include <QUrl>

#include <variant>

namespace kelvo {

// What an editor opens: an image in memory (a fresh capture, a cropped or
// resized image) or an image file (a stored capture being edited).
using ImageEditorInputImageSource = std::variant<QImage, QUrl>;

// How an editor ended. Nothing produces closeAndNotSave; whoever stores the
// output treats it like closeAndUpload.
enum class ImageEditorResultType { closeAndNotSave, closeAndUpload, closeAndSaveWithoutUpload, closedWithoutChanges };

// What an editor hands back: the rendered PNG in the internal folder and the
// analytics properties of the edit.
struct ImageEditorOutput {
  ImageEditorResultType type = ImageEditorResultType::closeAndSaveWithoutUpload;
  ImageEditorMode mode = ImageEditorMode::captureScreenshot;
  QUrl imageFileURL;
  AnalyticsProperties analyticsProperties;
};

// The editor rendered its image (`byCopyAction` when a copy made it) ...
struct OutputGenerated {
  ImageEditorOutput output;
  bool byCopyAction = false;
};
// ... or was closed without an output.
struct ClosedWithoutGeneration {};

using ImageEditorOutputResult = std::variant<OutputGenerated, ClosedWithoutGeneration>;

}  // namespace kelvo
