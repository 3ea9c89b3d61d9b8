#pragma once

#include "core/optional_injected.h"
#include "settings/settings_child_view_controller.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace kelvo {

class DirectoriesService;
class DirectoryWatcher;
class DispatchQueue;
class OCRCacheService;
class SettingsService;

// The Menu bar tab: text recognition (on or off, for which captures, how
// much processor time), the size of the recognised-text index with a button
// that clears it, and whether deleted items go to the Trash. While the pane
// is on screen it watches the internal folder, so the size shown follows
// the index file.
class SettingsMenuBarViewController final : public SettingsChildViewController {
  Q_OBJECT

 public:
  static inline const QString indexFileName = QStringLiteral("ocr_menu_items_data.json");

  explicit SettingsMenuBarViewController(Container& container = Container::shared(), QWidget* parent = nullptr);
  ~SettingsMenuBarViewController() override;

  QCheckBox* enableOCRFeatureCheckbox() const { return enableOCRFeatureCheckbox_; }
  QWidget* useOCRRecognitionForLabel() const { return useOCRRecognitionForLabel_; }
  QComboBox* useOCRRecognitionForPopupButton() const { return useOCRRecognitionForPopupButton_; }
  QWidget* ocrCPUUsageLabel() const { return ocrCPUUsageLabel_; }
  QComboBox* ocrCPUUsagePopupButton() const { return ocrCPUUsagePopupButton_; }
  QLabel* ocrCacheSizeValueLabel() const { return ocrCacheSizeValueLabel_; }
  QPushButton* ocrClearCacheButton() const { return ocrClearCacheButton_; }
  QCheckBox* moveToTrashCheckbox() const { return moveToTrashCheckbox_; }
  bool isWatchingDirectory() const { return directoryWatcher_ != nullptr; }

  // The index file's size in the locale's data-size format (0 when absent).
  void refreshCacheSize();

 protected:
  void setupViews() override;
  void loadValues() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class WatcherForwarder;

  QString indexFilePath() const;
  void setRecognitionControlsEnabled(bool enabled);
  void startWatching();
  void stopWatching();

  OptionalInjected<SettingsService> settings_;
  OptionalInjected<OCRCacheService> ocrStorageService_;
  OptionalInjected<DirectoriesService> directoriesService_;
  std::unique_ptr<DispatchQueue> watcherQueue_;
  std::shared_ptr<WatcherForwarder> watcherForwarder_;
  std::unique_ptr<DirectoryWatcher> directoryWatcher_;

  QCheckBox* enableOCRFeatureCheckbox_ = nullptr;
  QWidget* useOCRRecognitionForLabel_ = nullptr;
  QComboBox* useOCRRecognitionForPopupButton_ = nullptr;
  QWidget* ocrCPUUsageLabel_ = nullptr;
  QComboBox* ocrCPUUsagePopupButton_ = nullptr;
  QWidget* ocrCacheSizeLabel_ = nullptr;
  QLabel* ocrCacheSizeValueLabel_ = nullptr;
  QPushButton* ocrClearCacheButton_ = nullptr;
  QCheckBox* moveToTrashCheckbox_ = nullptr;
};

}  // namespace kelvo
