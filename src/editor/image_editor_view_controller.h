#pragma once

#include "controls/annotations_floating_color_picker_view.h"
#include "controls/annotations_floating_view.h"
#include "core/annotation_color.h"
#include "core/annotation_mode.h"
#include "core/annotation_window_controller.h"
#include "editor/annotations_hot_keys_manager.h"
#include "editor/crop_scene.h"
#include "editor/editor_share_menu.h"
#include "editor/annotation_menu.h"
#include "editor/image_editor_bar.h"
#include "editor/image_editor_drag_manager.h"
#include "editor/image_editor_analytics_manager.h"
#include "editor/image_editor_main_view.h"
#include "editor/image_editor_view_model.h"
#include "editor/resize_scene.h"
#include "platform/annotations/annotation_model.h"
#include "platform/reactive/cancellable.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QMouseEvent;

namespace kelvo {

class AlertsPresenterService;
class AnnotationMenu;
class AnnotationsManagingParts;
class Container;
class ImageEditorScreenDPIHelper;
class ImageEditorWindow;
class SettingsService;
struct Screen;

// What the editor's controller asks of the editor service.
class ImageEditorViewControllerDelegate {
 public:
  virtual ~ImageEditorViewControllerDelegate() = default;
  // Every editor window to the normal level (a share service takes over).
  virtual void lowerEditorWindows() = 0;
  // The screen a window stands on, in the program's terms.
  virtual std::optional<Screen> screenOfWindow(QWidget* window) = 0;
};

// The controller of one editor window: joins the annotation canvas to the
// main view, the tool row, colour picker, context menu and shortcuts; starts
// crop and resize; shows the filter and share menus; puts the redaction
// boxes on the canvas; moves the window when the image is dragged with no
// tool; refits the window when the image changes. Main thread.
class ImageEditorViewController final : public QObject,
                                        public ImageEditorCanvas,
                                        public ImageEditorAnalyticsSource,
                                        public AnnotationsFloatingViewDelegate,
                                        public AnnotationsFloatingColorPickerViewDelegate,
                                        public AnnotationMenuDelegate,
                                        public AnnotationsHotKeysManagerDelegate,
                                        public ImageEditorMainViewDelegate,
                                        public ResizeSceneDelegate,
                                        public ResizeSceneSettingsParentView,
                                        public ResizeSceneErrorHandler,
                                        public ImageEditorBarDelegate,
                                        public CropSceneDelegate,
                                        public CropSceneImageDataSource,
                                        public CropSceneErrorHandler,
                                        public EditorShareMenuDelegate {
  Q_OBJECT

 public:
  ImageEditorViewController(ImageEditorMainView* mainView,
                            std::shared_ptr<const ImageEditorScreenDPIHelper> screenDPIHelper,
                            std::unique_ptr<AnnotationsManagingParts> parts, Container& container);
  ~ImageEditorViewController() override;

  // Set by the editor service; weak.
  ImageEditorViewControllerDelegate* delegate = nullptr;

  // The model; set by the assembler before the window shows, then bind().
  void setViewModel(std::unique_ptr<ImageEditorViewModel> viewModel);
  ImageEditorViewModel* viewModel() const { return viewModel_.get(); }
  ImageEditorMainView* mainView() const { return mainView_; }
  AnnotationsManagingParts& annotationsParts() const { return *parts_; }
  CropScene& cropScene() { return cropScene_; }
  ResizeScene& resizeScene() { return resizeScene_; }
  AnnotationMenu* annotationMenu() const { return annotationMenu_; }
  AnnotationsHotKeysManager& hotKeysManager() { return hotKeysManager_; }

  bool isKey = true;
  bool annotationModeEnabled() const { return annotationModeEnabled_; }
  void setAnnotationModeEnabled(bool enabled);
  std::optional<AnnotationMode> annotationMode() const { return annotationMode_; }
  // No tool, no annotating, the row's marks cleared.
  void dropTool();

  // Key-downs of the window: crop mode's while it is on, else the shortcuts.
  void handleKeyDown(QKeyEvent& event);
  void handleMouseDown(QMouseEvent* event);

  void selectAnnotationMode(AnnotationMode mode);
  void selectColor(const AnnotationColor& color);
  const std::vector<AnnotationColor>& annotationColors() const { return annotationColors_; }

  void startCropMode();
  void startResizeMode();
  void editorWindowDidResignKey();
  void undoPressed();
  void redoPressed();
  void contextMenuCloseButtonPressed();

  // ImageEditorCanvas.
  AnnotationsManagingParts* annotationParts() override { return parts_.get(); }
  QWidget* editorWindow() override;
  void showImage(const QImage& image) override;
  // ImageEditorAnalyticsSource.
  AnalyticsProperties editorAnalyticsProperties() override;
  // AnnotationsFloatingViewDelegate.
  void annotationsFloatingViewDidSelectMode(AnnotationMode mode) override { selectAnnotationMode(mode); }
  void annotationsFloatingViewDidSelectColor(const ModelColor& color) override;
  // AnnotationsFloatingColorPickerViewDelegate.
  void colorPickerViewDidSelectColor(const ModelColor& color) override;
  // AnnotationMenuDelegate.
  void didSelectMenuTool(AnnotationMode mode) override { selectAnnotationMode(mode); }
  void didSelectMenuColor(const QColor& color, int position) override;
  // AnnotationsHotKeysManagerDelegate.
  int annotationColorsCount() const override { return int(annotationColors_.size()); }
  void selectColorAtIndex(int index) override;
  void selectToolFromShortcut(AnnotationMode mode) override;
  void undoFromShortcut() override { undoPressed(); }
  void redoFromShortcut() override { redoPressed(); }
  void deleteSelectedAnnotation() override;
  void copyImageFromShortcut() override;
  void closeWithoutSaving() override;
  void closeFromShortcut(bool upload) override;
  void copyTextFromShortcut() override;
  void toggleEmailsRedaction() override;
  void setupAnnotationMenu() override;
  // ImageEditorMainViewDelegate.
  void showSharePicker(QWidget* button) override;
  void showFiltersMenu(QWidget* button) override;
  void copyTextFromButton() override;
  void barDidMove() override;
  // ResizeSceneDelegate, ResizeSceneSettingsParentView, ResizeSceneErrorHandler.
  ResizedImageReceiver* resizedImageReceiver() override { return viewModel_.get(); }
  QWidget* resizeSceneWindow() override { return editorWindow(); }
  void hostResizeSettings(QWidget* panel) override;
  void removeResizeSettings() override;
  void present(const LocalizedError& error) override;

  // ImageEditorBarDelegate.
  void barClosePressed() override { closeWithoutSaving(); }
  void barCropPressed() override;
  void barRotatePressed(double degrees) override;
  void barResizePressed() override;
  void barBeginDrag(QWidget* source) override;
  ImageEditorDragManager& dragManager() { return dragManager_; }

  // CropSceneDelegate, CropSceneImageDataSource.
  void setControlsHiddenForCrop(bool hidden) override;
  void openCroppedImage(const QImage& image, const QSize& pixels) override;
  std::optional<QImage> imageToCrop() override;

  // The window's size changed: crop mode follows the image.
  void windowDidResize();
  // Whether crop or resize mode is on.
  bool modeInProgress() const;

  // EditorShareMenuDelegate.
  void shareCreateLink() override;
  void shareCopyImage() override;
  void shareCopyText() override;
  void didChooseSystemService() override;
  void presentShareError(const QString& text) override { presentError(text); }

  // Tests see the share menu here instead of on the screen.
  std::function<void(QMenu* menu)> sharePickerPresenter;

 private:
  void applyAnnotationMode();
  void markToolButtons(std::optional<AnnotationMode> mode);
  void annotationModeEnabledChanged(bool previous);
  void showRedactedEmails(const std::optional<QList<QRectF>>& rectangles);
  void bind();
  void presentError(const QString& text);

  Container& container_;
  std::shared_ptr<SettingsService> settings_;
  std::shared_ptr<HotKeySettingsService> hotkeysSettings_;
  std::shared_ptr<AlertsPresenterService> alertsPresenter_;
  ImageEditorAnalyticsManager analyticsManager_;
  FiltersMenuManager filtersMenuManager_;
  std::shared_ptr<const ImageEditorScreenDPIHelper> screenDPIHelper_;
  std::unique_ptr<ImageEditorViewModel> viewModel_;
  QPointer<ImageEditorMainView> mainView_;
  CropScene cropScene_;
  std::unique_ptr<AnnotationsManagingParts> parts_;
  QPointer<AnnotationMenu> annotationMenu_;
  std::vector<AnnotationModel> obfuscateModels_;
  bool annotationModeEnabled_ = true;
  std::optional<AnnotationMode> annotationMode_;
  std::vector<AnnotationColor> annotationColors_;
  AnnotationsHotKeysManager hotKeysManager_;
  UndoRedoUsage undoRedoUsage_;
  ResizeScene resizeScene_;
  ImageEditorDragManager dragManager_;
  QPointer<QWidget> decoratorsContainerView_;
  std::vector<Cancellable> cancellables_;
  // The floating row and the picker hold their delegate weakly.
  std::shared_ptr<ImageEditorViewController> weakSelf_;
};

}  // namespace kelvo
