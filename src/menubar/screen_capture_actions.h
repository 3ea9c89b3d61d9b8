#pragma once

#include "core/screen_capture_actions_service.h"
#include "platform/container/container.h"
#include "platform/desktop/desktop_actions.h"
#include "platform/dispatch/dispatch_queue.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class PasteboardHelperService;
class ScreenCaptureStoreService;
class ShareURLHelperService;

// The menu title of an action for a number of items: the singular text for
// exactly one item, the plural one for any other count (the actions from
// `delete` on have one text for both, "show" too).
QString screenCaptureActionTitle(ScreenCaptureAction action, int itemsCount);
// The plain letter an action menu shows and answers for the action (no
// modifier key); empty when it has none.
QString screenCaptureActionKeyEquivalent(ScreenCaptureAction action);
// The text shown when the items' links could not be put on the clipboard.
QString screenCaptureActionErrorText(ScreenCaptureActionError error);

// Carries out the capture list's actions: file-level ones at once on the
// caller's (main) thread, the rest handed to the delegate on the main queue.
// Files are opened, shown and mailed only through the desktop actions, so a
// capture folder that holds a script or a desktop entry never runs it.
class ScreenCaptureActions final : public ScreenCaptureActionsService {
 public:
  // Takes `pasteboardHelperService` now, and `screenCaptureStoreService`
  // and `shareURLHelperService` from `container` when first needed.
  explicit ScreenCaptureActions(Container& container = Container::shared(),
                                DesktopActions desktop = DesktopActions());
  // Links still being made are dropped (a file being hashed included) and
  // their completions are not called.
  ~ScreenCaptureActions() override;

  void setDelegate(std::weak_ptr<ScreenCaptureActionsDelegate> delegate) override { delegate_ = std::move(delegate); }
  std::optional<ScreenCaptureActionError> perform(ScreenCaptureAction action,
                                                  const QList<ScreenCapturePtr>& items) override;
  int deleteItems(const QList<QUrl>& urls) override;

  void performWhenReady(ScreenCaptureAction action, const QList<ScreenCapturePtr>& items,
                        Completion completion) override;
  // The public link of each item that has one, in the items' order, handed
  // to `completion` on the main thread. The links hash the files: they are
  // made on a queue of their own (a digest the hash cache holds is taken
  // from there), never on the caller's thread.
  void fetchLinks(const QList<ScreenCapturePtr>& items, std::function<void(QList<QUrl> links)> completion);
  // Puts the items' files on the clipboard; whether it worked.
  bool copyFiles(const QList<ScreenCapturePtr>& items);

  DesktopActions& desktop() { return desktop_; }

 private:
  void copyLinks(const QList<ScreenCapturePtr>& items, bool open, Completion completion);
  std::shared_ptr<ScreenCaptureStoreService> store() const;

  Container* container_;
  DesktopActions desktop_;
  Injected<PasteboardHelperService> pasteboard_;
  std::weak_ptr<ScreenCaptureActionsDelegate> delegate_;
  std::shared_ptr<std::atomic<bool>> ending_ = std::make_shared<std::atomic<bool>>(false);
  // Every link is made here, one at a time: the tally of a request needs
  // no lock.
  DispatchQueue linksQueue_{QStringLiteral("com.kelvo.ScreenCaptureActions.links"), QoS::userInitiated};
};

}  // namespace kelvo
