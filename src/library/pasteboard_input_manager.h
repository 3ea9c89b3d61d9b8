#pragma once

#include "core/pasteboard_input_service.h"
#include "platform/container/container.h"

#include <QImage>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class QTimer;

namespace kelvo {

class ScreenCaptureStoreService;
class ShareService;
class UserAccountStoreService;


// One entry of the clipboard: a file, or decoded image data.
struct PasteboardItem {
  std::optional<QUrl> fileURL;
  QImage image;
};

class PasteboardInputManager final : public PasteboardInputService {
 public:
  // The clipboard's entries, or none when it offers nothing at all.
  using ItemsSource = std::function<std::optional<QList<PasteboardItem>>()>;

  // Takes `screenCaptureStoreService`, `userAccountStoreService` and
  // `shareService` from `container` eagerly. `itemsSource` replaces the
  // reading of the system clipboard (tests).
  explicit PasteboardInputManager(Container& container = Container::shared(), ItemsSource itemsSource = {});
  ~PasteboardInputManager() override;

  // Files (`text/uri-list`) are copied in under their own names made unique;
  // image data, when the clipboard holds no files, is decoded and written as
  // a new PNG screenshot. With a signed-in user each new capture is shared.
  // After a paste further pastes are ignored for one second.
  void paste() override;

  // False during the second after a paste.
  bool acceptsPaste() const { return !enableLimitTimer_ || timerFired_; }
  void setLimitEnabled(bool enabled) { enableLimitTimer_ = enabled; }

  // The entries of clipboard data: every local file URL is a file item;
  // without URLs, decodable image data (any image/* format the image plugins
  // read, TIFF included) is one image item.
  static QList<PasteboardItem> items(const QMimeData& data);
  static std::optional<QList<PasteboardItem>> systemClipboardItems();

 private:
  bool copyFileToStore(const QUrl& source);
  bool pasteImageData(const QImage& image);

  Injected<ScreenCaptureStoreService> store_;
  Injected<UserAccountStoreService> userStore_;
  Injected<ShareService> shareService_;
  ItemsSource itemsSource_;
  bool enableLimitTimer_ = true;
  std::unique_ptr<QTimer> timer_;
  bool timerFired_ = true;
};

}  // namespace kelvo
