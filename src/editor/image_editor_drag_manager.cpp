/*
 * Turns PNG bytes into a file and runs a drag that carries the file's URL. Each drag writes into a
 * fresh subfolder of one folder shared by the whole process, or of folderOverride when that is
 * set. The file and the QDrag outlive the call, because a destination may read them late. The
 * editor and bar windows are transparent only while the drag runs.
 */
#include "editor/image_editor_drag_manager.h"

#include "core/screen_capture_helper.h"
#include "editor/image_fitting_rect_calculator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

namespace kelvo {

ImageEditorDragManager::ImageEditorDragManager(std::shared_ptr<ScreenCaptureHelperService> screenCaptureHelper)
    : screenCaptureHelper_(std::move(screenCaptureHelper)) {}

// The static is set up once, so a failure is remembered too: later calls return nullopt without
// another try.
std::optional<QString> ImageEditorDragManager::dragFolder() {
  // Made on the first drag with the owner's permissions only, removed at
  // exit with whatever was dragged out of it.
  static std::unique_ptr<QTemporaryDir> folder = [] {
    auto made = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("kelvo-drag-XXXXXX")));
    if (made->isValid()) {
      QFile::setPermissions(made->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      if (QCoreApplication* app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, [path = made->path()] { QDir(path).removeRecursively(); });
      }
    }
    return made;
  }();
  if (!folder->isValid()) return std::nullopt;
  // Puts the folder back if the temporary directory was emptied during the run; does nothing when
  // it exists.
  QDir().mkpath(folder->path());
  return folder->path();
}

QString ImageEditorDragManager::fileName() const {
  if (screenCaptureHelper_) return screenCaptureHelper_->fileName(QStringLiteral("Screen Shot"), QStringLiteral("png"));
  // Used without a helper and gives names ending like "at 14.05.09.png". The quotes keep "a" and
  // "t" from being read as format letters, and dots stand in for colons, which Windows forbids in
  // file names.
  return QStringLiteral("Screen Shot %1.png").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd 'at' h.mm.ss")));
}

ImageEditorDragManager::Result ImageEditorDragManager::drag(QWidget* source, const QByteArray& png, QWidget* editorWindow,
                                                            QWidget* barWindow, QString* error) {
  const auto fail = [error](const QString& reason) {
    if (error) *error = qtTrId("ime_dm_error_cantSaveDraggedImage_format").arg(reason);
    return Result::failed;
  };
  const std::optional<QString> folder = folderOverride ? folderOverride : dragFolder();
  if (!folder) return fail(QStringLiteral("No folder for the dragged image"));
  // A folder of its own per drag: two drags in one second keep their files.
  QTemporaryDir each(QDir(*folder).filePath(QStringLiteral("XXXXXX")));
  if (!each.isValid()) return fail(each.errorString());
  // Otherwise the folder would vanish with the file when this function returns, perhaps before the
  // destination has read it. From here on the failure path has to remove it by hand.
  each.setAutoRemove(false);
  const QString path = QDir(each.path()).filePath(fileName());
  QSaveFile file(path);
  // QSaveFile puts the file under its final name only in commit(), so a short or failed write
  // never leaves a partial PNG at that path.
  if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
    const QString reason = file.errorString();
    QDir(each.path()).removeRecursively();
    return fail(reason);
  }

  // Kept by the application, not by the bar: the destination may ask for
  // the data after the drag has ended here and the editor has closed.
  (void)source;
  auto* drag = new QDrag(QCoreApplication::instance());
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(path)});
  drag->setMimeData(data);
  const QImage image = QImage::fromData(png, "PNG");
  // Only the preview depends on decoding; bytes that don't decode are still dragged as a file. The
  // hot spot is the preview's middle, (50, 25) for one of 100 by 50.
  if (!image.isNull()) {
    const QRectF frame =
        ImageFittingRectCalculator().fittingRect(QSizeF(image.size()), QRectF(0, 0, 100, 100), ImageScaling::proportionallyDown);
    const QPixmap preview = QPixmap::fromImage(image.scaled(frame.size().toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    drag->setPixmap(preview);
    drag->setHotSpot(QPoint(preview.width() / 2, preview.height() / 2));
  }
  // The drag runs an event loop of its own, in which either window may be deleted; the guarded
  // pointers then skip restoring it.
  const QPointer<QWidget> editor(editorWindow);
  const QPointer<QWidget> bar(barWindow);
  if (editor) editor->setWindowOpacity(0.0);
  if (bar) bar->setWindowOpacity(0.0);
  const QPointer<QDrag> guard(drag);
  const Qt::DropAction action = execDrag ? execDrag(*drag) : drag->exec(Qt::CopyAction, Qt::CopyAction);
  if (bar) bar->setWindowOpacity(1.0);
  if (editor) editor->setWindowOpacity(1.0);
  // Keeps the URL data available for another minute. The guard covers a QDrag that was already
  // deleted by the time the drag returned.
  if (guard) QTimer::singleShot(60000, guard.data(), &QObject::deleteLater);
  // A move also counts, as the destination took the file; other actions mean it did not.
  return action == Qt::CopyAction || action == Qt::MoveAction ? Result::delivered : Result::notDelivered;
}

}  // namespace kelvo
