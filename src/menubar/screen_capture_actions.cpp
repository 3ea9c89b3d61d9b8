/*
 * Runs the capture list's actions on files, links and library items. perform() is the switchboard:
 * file actions finish within the call, link actions go through copyLinks() and fetchLinks() to a
 * background queue and come back on the main queue, and the others are passed to the delegate.
 * performWhenReady() takes the same route but hands a link failure to the caller's completion,
 * where perform() only logs it. Link tasks work on a shared tally and the shared ending_ flag, not
 * on the object itself, so they can notice that it is going away.
 */
#include "menubar/screen_capture_actions.h"

#include "core/hash_generator.h"
#include "core/pasteboard_helper.h"
#include "core/screen_capture_store_service.h"
#include "core/service_keys.h"
#include "core/share_service.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/files/native_path.h"
#include "platform/logging/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>


namespace kelvo {

namespace {

// For these actions screenCaptureActionTitle() adds "_plural" to the id, so each needs a
// translation under both ids; qtTrId() gives back the bare id when it finds none.
bool hasPluralText(ScreenCaptureAction action) {
  switch (action) {
    case ScreenCaptureAction::open:
    case ScreenCaptureAction::copy:
    case ScreenCaptureAction::copyLink:
    case ScreenCaptureAction::openLink:
      return true;
    default:
      return false;
  }
}

const char* singularKey(ScreenCaptureAction action) {
  switch (action) {
    case ScreenCaptureAction::open: return "screencaptureaction_open";
    case ScreenCaptureAction::show: return "screencaptureaction_show";
    case ScreenCaptureAction::copy: return "screencaptureaction_copy";
    case ScreenCaptureAction::copyLink: return "screencaptureaction_copyLink";
    case ScreenCaptureAction::openLink: return "screencaptureaction_openLink";
    case ScreenCaptureAction::deleteItem: return "screencaptureaction_deleteLocally";
    case ScreenCaptureAction::deleteFromS3: return "screencaptureaction_deleteUpload";
    case ScreenCaptureAction::cancelUpload: return "screencaptureaction_cancelUpload";
    case ScreenCaptureAction::uploadAgain: return "screencaptureaction_uploadAgain";
    case ScreenCaptureAction::trim: return "screencaptureaction_trim";
    case ScreenCaptureAction::editImage: return "screencaptureaction_editImage";
    case ScreenCaptureAction::convertToGIF: return "screencaptureaction_convertToGIF";
  }
  return "";
}

// Keeps URLs that are not local, unlike filePaths(): deleteItems() refuses and logs those itself.
QList<QUrl> fileURLs(const QList<ScreenCapturePtr>& items) {
  QList<QUrl> urls;
  for (const auto& item : items) {
    if (item) urls.append(item->fileURL());
  }
  return urls;
}

QStringList filePaths(const QList<ScreenCapturePtr>& items) {
  QStringList paths;
  for (const auto& item : items) {
    if (item && item->fileURL().isLocalFile()) paths.append(item->fileURL().toLocalFile());
  }
  return paths;
}

}  // namespace

// For 3 items, copy gives "screencaptureaction_copy_plural" while trim stays
// "screencaptureaction_trim". A count of 0 takes the plural too.
QString screenCaptureActionTitle(ScreenCaptureAction action, int itemsCount) {
  QByteArray key = singularKey(action);
  if (itemsCount != 1 && hasPluralText(action)) key += "_plural";
  return qtTrId(key.constData());
}

QString screenCaptureActionKeyEquivalent(ScreenCaptureAction action) {
  switch (action) {
    case ScreenCaptureAction::copy: return QStringLiteral("c");
    case ScreenCaptureAction::deleteItem: return QStringLiteral("d");
    case ScreenCaptureAction::editImage: return QStringLiteral("e");
    default: return {};
  }
}

QString screenCaptureActionErrorText(ScreenCaptureActionError error) {
  switch (error) {
    case ScreenCaptureActionError::shareUrlCantBeObtained:
      return QStringLiteral("The URL to share can't be obtained. Please restart the app and try again");
  }
  return {};
}

// The container is kept as a plain pointer for later lookups, so it has to outlive this object.
ScreenCaptureActions::ScreenCaptureActions(Container& container, DesktopActions desktop)
    : container_(&container),
      desktop_(std::move(desktop)),
      pasteboard_(service_keys::pasteboardHelperService, container) {}

// The body runs before the members are destroyed, so tasks on linksQueue_ can see the flag while
// the queue still exists. They hold the flag by shared pointer and may read it after this object
// is gone.
ScreenCaptureActions::~ScreenCaptureActions() { *ending_ = true; }

std::shared_ptr<ScreenCaptureStoreService> ScreenCaptureActions::store() const {
  if (!container_->hasFactory(service_keys::screenCaptureStoreService)) return nullptr;
  return container_->resolve<ScreenCaptureStoreService>(service_keys::screenCaptureStoreService);
}

std::optional<ScreenCaptureActionError> ScreenCaptureActions::perform(ScreenCaptureAction action,
                                                                      const QList<ScreenCapturePtr>& items) {
  switch (action) {
    case ScreenCaptureAction::open:
      for (const QString& path : filePaths(items)) desktop_.open(path);
      return std::nullopt;
    case ScreenCaptureAction::show:
      desktop_.reveal(filePaths(items));
      return std::nullopt;
    case ScreenCaptureAction::copy:
      copyFiles(items);
      return std::nullopt;
    case ScreenCaptureAction::copyLink:
    case ScreenCaptureAction::openLink: {
      // No value returned for a link action means only that the work has started; the empty list
      // is the one failure reported from here.
      if (items.isEmpty()) return ScreenCaptureActionError::shareUrlCantBeObtained;
      copyLinks(items, action == ScreenCaptureAction::openLink, [](std::optional<ScreenCaptureActionError> error) {
        if (error) Log::error(screenCaptureActionErrorText(*error));
      });
      return std::nullopt;
    }
    case ScreenCaptureAction::deleteItem:
      deleteItems(fileURLs(items));
      return std::nullopt;
    case ScreenCaptureAction::deleteFromS3:
    case ScreenCaptureAction::cancelUpload:
    case ScreenCaptureAction::uploadAgain:
    case ScreenCaptureAction::trim:
    case ScreenCaptureAction::editImage:
    case ScreenCaptureAction::convertToGIF: {
      // The delegate is taken now and kept until the block has run.
      MainQueue::async([delegate = delegate_.lock(), action, items] {
        if (delegate) delegate->didRequest(action, items, std::nullopt);
      });
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void ScreenCaptureActions::performWhenReady(ScreenCaptureAction action, const QList<ScreenCapturePtr>& items,
                                            Completion completion) {
  // An empty list is left to perform(), which returns the error at once, so the completion then
  // runs within this call. With items it runs later, from the main queue.
  if ((action == ScreenCaptureAction::copyLink || action == ScreenCaptureAction::openLink) && !items.isEmpty()) {
    copyLinks(items, action == ScreenCaptureAction::openLink, std::move(completion));
    return;
  }
  const auto error = perform(action, items);
  if (completion) completion(error);
}

// Copies first in both cases: opening also leaves the links on the clipboard, and nothing is
// opened when the copy fails.
void ScreenCaptureActions::copyLinks(const QList<ScreenCapturePtr>& items, bool open, Completion completion) {
  // The pasteboard and the desktop are this object's; it may be gone when
  // the links are ready.
  fetchLinks(items, [pasteboard = pasteboard_.get(), desktop = desktop_, open,
                     completion = std::move(completion)](const QList<QUrl>& links) mutable {
    std::optional<ScreenCaptureActionError> error;
    if (!pasteboard || !pasteboard->copyURLs(links)) {
      error = ScreenCaptureActionError::shareUrlCantBeObtained;
    } else if (open) {
      for (const QUrl& link : links) desktop.openLink(link);
    }
    if (completion) completion(error);
  });
}

// Gives each usable item a slot and a task of its own; the task that brings `pending` to 0
// collects the slots. With three items of which the second has no link, slots 0 and 2 make up the
// result, still in order.
void ScreenCaptureActions::fetchLinks(const QList<ScreenCapturePtr>& items,
                                      std::function<void(QList<QUrl> links)> completion) {
  std::shared_ptr<ShareURLHelperService> helper;
  if (!items.isEmpty() && container_->hasFactory(service_keys::shareURLHelperService)) {
    helper = container_->resolve<ShareURLHelperService>(service_keys::shareURLHelperService);
  }
  struct Tally {
    std::vector<std::optional<QUrl>> links;
    size_t pending = 0;
    std::function<void(QList<QUrl>)> completion;
  };
  auto tally = std::make_shared<Tally>();
  tally->completion = std::move(completion);
  QList<ScreenCapturePtr> asked;
  for (const auto& item : items) {
    // Null items are left out, and without a helper so is every item, which leads to an empty
    // result rather than a missing completion.
    if (item && helper) asked.append(item);
  }
  tally->links.resize(size_t(asked.size()));
  // Set in full before the first task is queued. Counting up inside the loop could let an early
  // task reach 0 while others are still to be added.
  tally->pending = size_t(asked.size());
  const auto finish = [tally] {
    QList<QUrl> links;
    for (const auto& link : tally->links) {
      if (link && link->isValid()) links.append(*link);
    }
    // The completion is moved out of the tally, so `finish` may run only once per request: from
    // the empty case or from the last task.
    MainQueue::async([completion = std::move(tally->completion), links] {
      if (completion) completion(links);
    });
  };
  if (asked.isEmpty()) {
    linksQueue_.async(finish);
    return;
  }
  for (qsizetype index = 0; index < asked.size(); ++index) {
    linksQueue_.async([helper, item = asked[index], tally, index, finish, ending = ending_] {
      // A task that gives up leaves `pending` as it is, so the count never reaches 0 and the
      // completion is not called.
      if (*ending) return;
      // Gives the hashing a way to ask whether to stop, so a long file need not be read to its end
      // once ending_ is set.
      const HashGenerator::StopScope whileWanted([ending] { return ending->load(); });
      // The link the user gets: a screencast's page unless the settings ask
      // for its video file. Its digest is made here, never on the main thread.
      tally->links[size_t(index)] = helper->shareURL(*item);
      // Checked again because the hashing may have been cut short; whatever it left in the slot
      // must not be delivered.
      if (*ending) return;
      if (--tally->pending == 0) finish();
    });
  }
}

bool ScreenCaptureActions::copyFiles(const QList<ScreenCapturePtr>& items) {
  return pasteboard_->copyFiles(fileURLs(items));
}

// A refused URL is skipped and the rest go on. The result counts the distinct items handed to the
// store, not files confirmed as removed: five URLs with one outside the folder and one repeated
// give 3.
int ScreenCaptureActions::deleteItems(const QList<QUrl>& urls) {
  const auto store = this->store();
  if (!store || urls.isEmpty()) return 0;
  const auto folder = store->userFilesDirectory();
  if (!folder) {
    Log::error(QStringLiteral("Can't delete items: the user files folder is not available"));
    return 0;
  }
  const QString canonicalFolder = QFileInfo(folder.value().toLocalFile()).canonicalFilePath();
  const QSet<QUrl> held = store->screenCaptureURLsGroup().urls;
  QList<QUrl> accepted;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile() || !held.contains(url)) {
      Log::error(QStringLiteral("Refused to delete %1: not an item of the capture library")
                     .arg(url.toString(QUrl::PreferLocalFile)));
      continue;
    }
    const QFileInfo info(url.toLocalFile());
    // The item itself must be a direct entry of the folder; a link is
    // judged by where it stands, not by what it points at.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so without the first test a
    // missing folder and a missing parent would compare equal. With the folder at /data/shots,
    // /data/shots/a.png passes even if it is a link pointing elsewhere, while
    // /data/shots/sub/b.png has the parent /data/shots/sub and is refused.
    if (canonicalFolder.isEmpty() || parent != canonicalFolder || info.fileName().isEmpty() ||
        info.fileName() == QStringLiteral("..") || info.fileName() == QStringLiteral(".")) {
      Log::error(QStringLiteral("Refused to delete %1: outside the capture folder").arg(info.filePath()));
      continue;
    }
    // The name by its own bytes, which a name that is no text keeps only in its URL.
    const QByteArray native = NativePath::fromURL(url);
    // Joins the resolved parent to the name, slash included: /data/link/a.png, where `link` leads
    // to /data/shots, becomes /data/shots/a.png. Two spellings of one file thus meet in `accepted`
    // and are passed on once.
    const QUrl canonical = NativePath::fileURL(QFile::encodeName(parent) + native.mid(native.lastIndexOf('/')));
    if (!accepted.contains(canonical)) accepted.append(canonical);
  }
  if (!accepted.isEmpty()) store->removeItems(accepted);
  return int(accepted.size());
}

}  // namespace kelvo
