#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QDrag;

namespace kelvo {

class ScreenCaptureHelperService;

// Drags the edited image out of an editor: the PNG is written whole into a
// private folder (0700, removed when the program ends) as "Screen Shot
// <date>.png" and the drag carries its file URL. Main thread.
class ImageEditorDragManager final {
 public:
  enum class Result {
    // A destination took the file.
    delivered,
    // Dropped nowhere, or refused.
    notDelivered,
    // The file could not be written; nothing was dragged.
    failed,
  };

  explicit ImageEditorDragManager(std::shared_ptr<ScreenCaptureHelperService> screenCaptureHelper);

  // Writes the file and runs the drag (it returns when the drag ends).
  // While it runs the editor and its bar are see-through. On failure
  // `error` gets the text to show.
  Result drag(QWidget* source, const QByteArray& png, QWidget* editorWindow, QWidget* barWindow, QString* error);

  // The folder the dragged files go to; none when it cannot be made.
  static std::optional<QString> dragFolder();
  // The file's name for this moment: "Screen Shot <date>.png".
  QString fileName() const;

  // Tests replace how the drag runs; by default QDrag::exec with copying.
  std::function<Qt::DropAction(QDrag& drag)> execDrag;
  // Tests may point the files elsewhere.
  std::optional<QString> folderOverride;

 private:
  std::shared_ptr<ScreenCaptureHelperService> screenCaptureHelper_;
};

}  // namespace kelvo
