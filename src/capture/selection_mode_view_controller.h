#pragma once

#include "core/input_settings.h"

#include <memory>

namespace kelvo {

class CaptureDevicesService;
class InputSelectionView;
class ModeSelectionView;
class ToolbarDelegate;

// The mode and input side of a capture toolbar, as the toolbars manager
// keeps it in step with the stored settings.
class SelectionModeViewController {
 public:
  virtual ~SelectionModeViewController() = default;

  virtual InputSelectionView* inputSelectionView() = 0;
  virtual ModeSelectionView* modeSelectionView() = 0;
  virtual InputSettingsService& inputSettings() const = 0;
  virtual CaptureDevicesService& captureDevicesService() const = 0;
  // Held weakly.
  virtual std::weak_ptr<ToolbarDelegate> modesDelegate() const = 0;
  virtual void setModesDelegate(std::weak_ptr<ToolbarDelegate> delegate) = 0;

  virtual void selectMode(CaptureModeType mode) = 0;
  virtual void setInputState(CaptureDeviceType type, bool isOn) = 0;
  virtual void setInputEnabled(CaptureDeviceType type, bool isEnabled) = 0;
  virtual void showDevicesMenu(CaptureDeviceType type) = 0;
};

}  // namespace kelvo
