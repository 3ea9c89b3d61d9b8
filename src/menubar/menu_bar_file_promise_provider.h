#pragma once

#include "platform/container/container.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QMimeData;

namespace kelvo {

// Captures dragged out of the list. A drag offers the capture files
// themselves (text/uri-list), so the receiver copies them; a receiver that
// asks for a copy at a place of its choosing gets one through
// writePromise(). Only captures the store holds are offered. Main thread.
class MenuBarFilePromiseProviderHandler {
 public:
  // Takes `screenCaptureStoreService` and `alertsPresenterService` from
  // `container` when first needed.
  explicit MenuBarFilePromiseProviderHandler(Container& container = Container::shared());

  // The drag's data for the captures the store holds, in order; none when
  // it holds none of them.
  QMimeData* mimeData(const QList<QUrl>& items) const;
  // The name the dropped copy gets: the capture's own file name; "" for a
  // file the store does not hold.
  QString fileName(const QUrl& item) const;
  // Copies the capture to `destination` and calls `completion` with no
  // error, or, after an alert with the reason, with that reason. A file the
  // store does not hold (gone during the drag) is not written.
  void writePromise(const QUrl& item, const QUrl& destination,
                    const std::function<void(std::optional<QString> error)>& completion) const;

 private:
  bool holds(const QUrl& item) const;

  Container* container_;
};

}  // namespace kelvo
