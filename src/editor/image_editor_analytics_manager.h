#pragma once

#include "core/analytics_service.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace kelvo {

// What an edit is described by in analytics.
struct ImageEditorAnalyticsInput {
  double width = 0;
  double height = 0;
  int annotationCount = 0;
  QList<qint64> colorTypes;
  QStringList annotationTypes;
  bool undoUsed = false;
  bool redoUsed = false;
};

// Builds the analytics properties of an edited image; the editor sends them
// with its annotation event and with the upload.
class ImageEditorAnalyticsManager final {
 public:
  explicit ImageEditorAnalyticsManager(std::shared_ptr<AnalyticsService> analyticsService = nullptr)
      : analyticsService(std::move(analyticsService)) {}

  AnalyticsProperties properties(const ImageEditorAnalyticsInput& input) const;

  std::shared_ptr<AnalyticsService> analyticsService;
};

// Whether undo or redo was used since the last report; reading resets it.
class UndoRedoUsage final {
 public:
  void noteUndo() { undoUsed_ = true; }
  void noteRedo() { redoUsed_ = true; }
  bool takeUndoUsed() { return std::exchange(undoUsed_, false); }
  bool takeRedoUsed() { return std::exchange(redoUsed_, false); }

 private:
  bool undoUsed_ = false;
  bool redoUsed_ = false;
};

}  // namespace kelvo
