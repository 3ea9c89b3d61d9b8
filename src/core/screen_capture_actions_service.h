#pragma once

#include "core/screen_capture.h"
#include "platform/screen/screen.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

// The per-item actions of the capture list; the raw value is the case name.
enum class ScreenCaptureAction {
  open,
  show,
  copy,
  copyLink,
  openLink,
  deleteItem,  // raw value "delete"
  deleteFromS3,
  cancelUpload,
  uploadAgain,
  trim,
  editImage,
  convertToGIF,
};

inline QString rawValue(ScreenCaptureAction action) {
  switch (action) {
    case ScreenCaptureAction::open: return QStringLiteral("open");
    case ScreenCaptureAction::show: return QStringLiteral("show");
    case ScreenCaptureAction::copy: return QStringLiteral("copy");
    case ScreenCaptureAction::copyLink: return QStringLiteral("copyLink");
    case ScreenCaptureAction::openLink: return QStringLiteral("openLink");
    case ScreenCaptureAction::deleteItem: return QStringLiteral("delete");
    case ScreenCaptureAction::deleteFromS3: return QStringLiteral("deleteFromS3");
    case ScreenCaptureAction::cancelUpload: return QStringLiteral("cancelUpload");
    case ScreenCaptureAction::uploadAgain: return QStringLiteral("uploadAgain");
    case ScreenCaptureAction::trim: return QStringLiteral("trim");
    case ScreenCaptureAction::editImage: return QStringLiteral("editImage");
    case ScreenCaptureAction::convertToGIF: return QStringLiteral("convertToGIF");
  }
  return {};
}

// The action whose raw value is `text`; none for any other text.
inline std::optional<ScreenCaptureAction> screenCaptureAction(const QString& text) {
  for (int i = int(ScreenCaptureAction::open); i <= int(ScreenCaptureAction::convertToGIF); ++i) {
    const auto action = ScreenCaptureAction(i);
    if (rawValue(action) == text) return action;
  }
  return std::nullopt;
}

enum class ScreenCaptureActionError {
  // The items' public links could not be put on the clipboard.
  shareUrlCantBeObtained,
};

// Carries out the actions that need the upload machinery or a window
// (deleteFromS3, cancelUpload, uploadAgain, trim, editImage, convertToGIF):
// the capture list's view model. Told on the main thread; `screen` is the
// screen to open a window on, none for the default.
class ScreenCaptureActionsDelegate {
 public:
  virtual ~ScreenCaptureActionsDelegate() = default;
  virtual void didRequest(ScreenCaptureAction action, const QList<ScreenCapturePtr>& items,
                          const std::optional<Screen>& screen) = 0;
};

// Performs the capture list's actions on items. Container key
// `screenCaptureActionsService`.
class ScreenCaptureActionsService {
 public:
  virtual ~ScreenCaptureActionsService() = default;

  // Held weakly; the delegated actions are dropped while there is none.
  virtual void setDelegate(std::weak_ptr<ScreenCaptureActionsDelegate> delegate) { (void)delegate; }
  // The one way to delete capture files: only files the capture store holds,
  // inside the user files folder, by their canonical paths, go to the Trash
  // (or are removed, as `trashMenuBarItems` says). Returns how many were
  // handed on.
  virtual int deleteItems(const QList<QUrl>& urls) {
    (void)urls;
    return 0;
  }

  // On the main thread. `show` reveals the items' files in the file browser;
  // `openLink` puts their public links on the clipboard and opens them.
  // `copyLink` and `openLink` never wait for the links (which hash the
  // files): they act once the links are made, and a failure then is logged.
  virtual std::optional<ScreenCaptureActionError> perform(ScreenCaptureAction action,
                                                          const QList<ScreenCapturePtr>& items) = 0;

  using Completion = std::function<void(std::optional<ScreenCaptureActionError> error)>;
  // The same, telling how it went: for `copyLink` and `openLink` once the
  // links are made off the main thread and acted on, for the others at once.
  // `completion` runs on the main thread.
  virtual void performWhenReady(ScreenCaptureAction action, const QList<ScreenCapturePtr>& items, Completion completion) {
    const auto error = perform(action, items);
    if (completion) completion(error);
  }
};

}  // namespace kelvo
