#pragma once

#include "core/screen_capture.h"
#include "core/screen_capture_actions_service.h"
#include "platform/container/container.h"
#include "platform/reactive/passthrough_subject.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QWidget;

namespace kelvo {

class AlertsPresenterService;
class DesktopActions;
class ScreenCaptureActions;
class ScreenCaptureStoreService;
class TextRecognitionFlowManager;
class UserNotificationsService;

// The program's own entries of the share menu.
enum class KelvoSharingServiceType { copyLink, copyToClipboard, copyText };

// One own entry: its title and what choosing it does.
struct KelvoSharingService {
  KelvoSharingServiceType type = KelvoSharingServiceType::copyLink;
  QString title;
  std::function<void()> handler;
};

// One own entry that finished its work, with the capture it worked on.
struct LocalServiceAction {
  KelvoSharingServiceType type = KelvoSharingServiceType::copyLink;
  ScreenCapturePtr screenCapture;
};

class SharingServiceHandlerDelegate {
 public:
  virtual ~SharingServiceHandlerDelegate() = default;
  // The program's own entries for the files.
  virtual QList<KelvoSharingService> sharingServices(const QList<QUrl>& items) = 0;
  // The user chose one of the desktop's entries.
  virtual void didChooseSystemService() = 0;
};

struct SharingServiceHandlerOptions {
  bool useRemoteActions = false;
};

// The share menu of files. A desktop has no system share sheet, so the menu
// lists the program's own entries first, then what the desktop offers:
// "Open with Default Application" (known media files only; anything else is
// shown in the file manager), "Show in Folder" and "E-mail…" with the files
// attached. Main thread.
class SharingServiceHandler {
 public:
  explicit SharingServiceHandler(DesktopActions& desktop);

  std::weak_ptr<SharingServiceHandlerDelegate> delegate;
  SharingServiceHandlerOptions options;

  // A new menu for the files (deleted when it closes).
  QMenu* makeMenu(const QList<QUrl>& items, QWidget* parent = nullptr);

 private:
  DesktopActions* desktop_;
};

// The list's own share entries: copy the public links (uploading the first
// capture when it is not yet there), copy the files, and for one PNG
// screenshot copy its recognised text.
class MenuBarSharingServiceManager final : public SharingServiceHandlerDelegate,
                                           public std::enable_shared_from_this<MenuBarSharingServiceManager> {
 public:
  explicit MenuBarSharingServiceManager(Container& container = Container::shared());
  ~MenuBarSharingServiceManager() override;

  QList<KelvoSharingService> sharingServices(const QList<QUrl>& items) override;
  void didChooseSystemService() override {}

  PassthroughSubject<LocalServiceAction> localShareActionExecuted;

 private:
  void copyLink(const QList<ScreenCapturePtr>& captures);
  void linksCopied(const QList<ScreenCapturePtr>& captures, std::optional<ScreenCaptureActionError> error);
  void copyToClipboard(const QList<ScreenCapturePtr>& captures);
  void copyText(const ScreenCapturePtr& screenshot);
  void presentError(const QString& message) const;

  Container* container_;
  std::unique_ptr<TextRecognitionFlowManager> textRecognitionFlowManager_;
};

}  // namespace kelvo
