#include "core/pasteboard_manager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kelvo {

bool PasteboardManager::write(const QUrl& url) {
  auto* data = new QMimeData();
  data->setText(url.toString(QUrl::FullyEncoded));
  // The clipboard takes ownership and drops everything it held before.
  QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
  return true;
}

}  // namespace kelvo
