/*
 * Builds a settings pane for text recognition and for what happens to deleted items, and shows the
 * size of one index file while the pane is visible. The controls write to the settings service
 * from their own handlers, and loadValues fills them back from it. Showing the pane starts a
 * directory watcher; its reports pass through a forwarder to the main thread and end in
 * refreshCacheSize, while hiding or destroying the pane stops it. Each injected service may be
 * absent, so it is tested before use.
 */
#include "settings/settings_menu_bar_view_controller.h"

#include "core/directories_manager.h"
#include "core/ocr_cache_service.h"
#include "core/service_keys.h"
#include "core/settings.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/watcher/directory_watcher.h"
#include "settings/settings_pane_helpers.h"
#include "settings/settings_shortcut_headline_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QHideEvent>

namespace kelvo {

// Moves the watcher's reports to the main thread, as long as the pane lives.
class SettingsMenuBarViewController::WatcherForwarder final : public DirectoryWatcherDelegate {
 public:
  explicit WatcherForwarder(SettingsMenuBarViewController* pane) : pane_(pane) {}
  // The changed sets are ignored: a report in the folder, whichever file it concerns, leads to a
  // fresh reading of the index file's size.
  void directoryWatcherDidChange(const QSet<QUrl>&, const QSet<QUrl>&) override {
    // The block takes its own copy of the weak pointer and tests it only when it runs, since the
    // pane may be destroyed between the report and that moment.
    MainQueue::async([pane = pane_] {
      if (pane) pane->refreshCacheSize();
    });
  }

 private:
  QPointer<SettingsMenuBarViewController> pane_;
};

SettingsMenuBarViewController::SettingsMenuBarViewController(Container& container, QWidget* parent)
    : SettingsChildViewController(container, parent),
      settings_(service_keys::settingsService, container),
      ocrStorageService_(service_keys::ocrCacheService, container),
      directoriesService_(service_keys::directoriesService, container),
      watcherQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.kelvo.settingsMenuBarWatcherQueue"))),
      watcherForwarder_(std::make_shared<WatcherForwarder>(this)) {}

// Runs before the members are destroyed, so the watcher stops while the queue and the forwarder it
// was given still exist.
SettingsMenuBarViewController::~SettingsMenuBarViewController() { stopWatching(); }

// Each layoutRow call names the label of the row before it, the first one the headline. A row
// inserted in between must therefore be handed on to the row that follows it. The values shown
// come later, from loadValues.
void SettingsMenuBarViewController::setupViews() {
  auto* ocrHeadline = new SettingsShortcutHeadlineView(qtTrId("menubar_headline_ocr"));
  // The headline keeps 20 pixels free on both sides: a pane 400 wide gives it 360. Below 40 the
  // width stays at 0 instead of turning negative.
  layoutView(ocrHeadline,
             [this, ocrHeadline] { return QRect(20, 5, std::max(0, width() - 40), ocrHeadline->sizeHint().height()); });

  QWidget* enableLabel = settings_pane::helpLabel("menubar_settings_enable_ocr");
  enableOCRFeatureCheckbox_ = makeCheckbox([this] {
    if (!settings_) return;
    settings_->setEnableOCRFeature(enableOCRFeatureCheckbox_->isChecked());
    // Read back from the service rather than from the checkbox, so the dependent controls follow
    // what the setting now says.
    setRecognitionControlsEnabled(settings_->enableOCRFeature());
  });
  layoutRow(enableLabel, enableOCRFeatureCheckbox_, ocrHeadline);

  useOCRRecognitionForLabel_ = settings_pane::plainLabel("menubar_settings_use_ocr_for");
  useOCRRecognitionForPopupButton_ = settings_pane::popUp();
  // The raw value travels as the item's data and is what gets stored. loadValues selects by
  // position instead, so the order of the two items matters.
  useOCRRecognitionForPopupButton_->addItem(qtTrId("menubar_settings_ocr_type_screenshots"),
                                            rawValue(OCRRecognitionObjects::screenshots));
  useOCRRecognitionForPopupButton_->addItem(qtTrId("menubar_settings_ocr_type_screenshots_movies"),
                                            rawValue(OCRRecognitionObjects::screenshotsAndMovies));
  // QComboBox emits activated only for a choice by the user, so the setCurrentIndex calls in
  // loadValues write nothing back.
  connect(useOCRRecognitionForPopupButton_, &QComboBox::activated, this, [this](int index) {
    if (settings_ && index >= 0) {
      settings_->userDefaults().setInteger(settings_keys::ocrRecognitionObjectsValue,
                                           useOCRRecognitionForPopupButton_->itemData(index).toInt());
    }
  });
  layoutRow(useOCRRecognitionForLabel_, useOCRRecognitionForPopupButton_, enableLabel);

  ocrCPUUsageLabel_ = settings_pane::plainLabel("menubar_settings_ocr_cpu_usage");
  ocrCPUUsagePopupButton_ = settings_pane::popUp();
  ocrCPUUsagePopupButton_->addItem(qtTrId("menubar_settings_ocr_cpu_background"), rawValue(OCRCPUUsage::background));
  ocrCPUUsagePopupButton_->addItem(qtTrId("menubar_settings_ocr_cpu_normal"), rawValue(OCRCPUUsage::normal));
  connect(ocrCPUUsagePopupButton_, &QComboBox::activated, this, [this](int index) {
    if (settings_ && index >= 0) {
      settings_->userDefaults().setInteger(settings_keys::ocrCPUUsageType, ocrCPUUsagePopupButton_->itemData(index).toInt());
    }
  });
  layoutRow(ocrCPUUsageLabel_, ocrCPUUsagePopupButton_, useOCRRecognitionForLabel_);

  ocrCacheSizeLabel_ = settings_pane::plainLabel("menubar_settings_ocr_cache_size");
  ocrClearCacheButton_ = makeButton(qtTrId("menubar_settings_ocr_clear_cache"), [this] {
    // The size follows through the folder watcher.
    if (ocrStorageService_) ocrStorageService_->clearCache();
  });
  layoutRow(ocrCacheSizeLabel_, ocrClearCacheButton_, ocrCPUUsageLabel_);

  ocrCacheSizeValueLabel_ = new QLabel;
  ocrCacheSizeValueLabel_->setObjectName(QStringLiteral("ocrCacheSizeValueLabel"));
  QFont font = ocrCacheSizeValueLabel_->font();
  font.setPointSize(13);
  font.setWeight(QFont::DemiBold);
  ocrCacheSizeValueLabel_->setFont(font);
  ocrCacheSizeValueLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Places the value 7 pixels after the row's label, centred on its height. QRect::right() is the
  // last pixel inside, hence the + 1: a label from 20 to 119 puts the value at 127.
  layoutView(ocrCacheSizeValueLabel_, [this] {
    const QRect label = ocrCacheSizeLabel_->geometry();
    const QSize size = ocrCacheSizeValueLabel_->sizeHint();
    return QRect(QPoint(label.right() + 1 + 7, label.center().y() - size.height() / 2), size);
  });

  auto* itemsHeadline = new SettingsShortcutHeadlineView(qtTrId("menubar_headline_items"));
  layoutView(itemsHeadline, [this, itemsHeadline] {
    return QRect(20, ocrCacheSizeLabel_->geometry().bottom() + 1 + 20, std::max(0, width() - 40),
                 itemsHeadline->sizeHint().height());
  });
  QWidget* trashLabel = settings_pane::helpLabel("menubar_settings_move_to_trash");
  moveToTrashCheckbox_ = makeCheckbox([this] {
    if (settings_) settings_->setTrashMenuBarItems(moveToTrashCheckbox_->isChecked());
  });
  layoutRow(trashLabel, moveToTrashCheckbox_, itemsHeadline);
  latestFormView = trashLabel;
}

// Needs the controls that setupViews creates. Without the settings service they keep the state
// they were built with.
void SettingsMenuBarViewController::loadValues() {
  if (!settings_) return;
  const bool enabled = settings_->enableOCRFeature();
  enableOCRFeatureCheckbox_->setChecked(enabled);
  setRecognitionControlsEnabled(enabled);
  // A missing key reads as 0, and a number other than 1 selects the first item: 1 gives index 1,
  // while 0, 7 or nothing gives index 0.
  const auto stored = [this](const QString& key) { return settings_->userDefaults().integerForKey(key).value_or(0); };
  useOCRRecognitionForPopupButton_->setCurrentIndex(stored(settings_keys::ocrRecognitionObjectsValue) == 1 ? 1 : 0);
  ocrCPUUsagePopupButton_->setCurrentIndex(stored(settings_keys::ocrCPUUsageType) == 1 ? 1 : 0);
  moveToTrashCheckbox_->setChecked(settings_->trashMenuBarItems());
}

// The cache size and its clear button are left out on purpose of this switch: the index can still
// be cleared while recognition is off.
void SettingsMenuBarViewController::setRecognitionControlsEnabled(bool enabled) {
  useOCRRecognitionForLabel_->setEnabled(enabled);
  useOCRRecognitionForPopupButton_->setEnabled(enabled);
  ocrCPUUsageLabel_->setEnabled(enabled);
  ocrCPUUsagePopupButton_->setEnabled(enabled);
}

// Returns an empty string when the directories service is absent or gives no folder; callers have
// to test for that before using the path.
QString SettingsMenuBarViewController::indexFilePath() const {
  if (!directoriesService_) return {};
  const DirectoryResult folder = directoriesService_->appDirectory();
  if (!folder) return {};
  return QDir(folder.path()).filePath(indexFileName);
}

void SettingsMenuBarViewController::refreshCacheSize() {
  const QString path = indexFilePath();
  const QFileInfo file(path);
  // An empty path, a missing file or a directory of that name counts as 0 bytes. The QFileInfo is
  // built anew on each call, so no earlier size is reused.
  const qint64 bytes = !path.isEmpty() && file.isFile() ? file.size() : 0;
  ocrCacheSizeValueLabel_->setText(QLocale().formattedDataSize(bytes));
}

// The size label is null until setupViews has run, and startWatching ends by writing to it; hence
// the isViewLoaded test.
void SettingsMenuBarViewController::showEvent(QShowEvent* event) {
  SettingsChildViewController::showEvent(event);
  // Only the tab's own showing; the window system's (a window mapped or
  // restored) starts no second watcher.
  if (!event->spontaneous() && isViewLoaded()) startWatching();
}

void SettingsMenuBarViewController::hideEvent(QHideEvent* event) {
  SettingsChildViewController::hideEvent(event);
  // The counterpart of showEvent: a hide by the window system, such as minimising, keeps the
  // watcher, because the matching show would not start a new one.
  if (!event->spontaneous()) stopWatching();
}

// Stops a running watcher first, so two shows in a row still leave a single one.
void SettingsMenuBarViewController::startWatching() {
  stopWatching();
  if (directoriesService_) {
    const DirectoryResult folder = directoriesService_->appDirectory();
    if (folder) {
      // The internal folder may not exist yet on a first run.
      QDir().mkpath(folder.path());
      auto watcher = std::make_unique<DirectoryWatcher>(folder.path(), *watcherQueue_);
      // The delegate is set before start, so that the first report already has a receiver.
      watcher->setDelegate(watcherForwarder_);
      watcher->start();
      directoryWatcher_ = std::move(watcher);
    }
  }
  // Runs even without a folder, which then shows 0, and picks up changes made while the pane was
  // hidden. Coming after start, it leaves no gap between this reading and the first report.
  refreshCacheSize();
}

// Can be called repeatedly, as hideEvent, startWatching and the destructor do. A report already on
// its way to the main thread may still refresh the size afterwards.
void SettingsMenuBarViewController::stopWatching() {
  if (!directoryWatcher_) return;
  directoryWatcher_->stop();
  directoryWatcher_.reset();
}

}  // namespace kelvo
