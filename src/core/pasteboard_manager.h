#pragma once

#include <QUrl>

namespace kelvo {

// Puts a link on the clipboard.
class PasteboardService {
 public:
  virtual ~PasteboardService() = default;
  // Replaces whatever the clipboard held with one text item, the URL's
  // absolute (encoded) text. Returns true.
  virtual bool write(const QUrl& url) = 0;
};

// The clipboard of the running QGuiApplication. Main thread only. Not a
// container service: owners make their own.
class PasteboardManager final : public PasteboardService {
 public:
  bool write(const QUrl& url) override;
};

}  // namespace kelvo
