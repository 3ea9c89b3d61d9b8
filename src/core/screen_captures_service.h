#pragma once

#include <QUrl>

namespace kelvo {

// Brings finished recordings and outside files into the capture library and
// hands them on: uploaded when a user is signed in, otherwise put on the
// clipboard. Container key `screenCapturesService`. Main thread.
class ScreenCapturesService {
 public:
  virtual ~ScreenCapturesService() = default;

  // Moves the movie into the capture library, then uploads it, or, when no
  // upload starts, puts its file on the clipboard and tells the user it was
  // saved. A failed move is logged and the movie stays where it was.
  virtual void saveScreencast(const QUrl& movieURL) = 0;
  // Puts the file on the clipboard; with `notify` tells the user it was
  // saved. False when the clipboard did not take it.
  virtual bool copyScreencastToPasteboard(const QUrl& movieURL, bool notify) = 0;
  // Starts the upload of a movie inside the capture library; false when no
  // user is signed in.
  virtual bool shareScreencast(const QUrl& movieURL) = 0;
  // Copies an outside file into the capture library and, when a user is
  // signed in, uploads it by its kind.
  virtual void copyScreencastToStore(const QUrl& fileURL) = 0;
};

}  // namespace kelvo
