#pragma once

#include "core/image_editor_screen_dpi_helper.h"

namespace kelvo {

// The resolution of a screen, for stamping screenshots and sizing images in
// the editor. Stateless; created by its users. Resolutions are (horizontal,
// vertical) dots per inch as width and height of a QSizeF.
class ScreenshotHelper final : public ImageEditorScreenDPIHelper {
 public:
  // The resolution of the screen's description when it carries one, else
  // physicalScreenDPI().
  QSizeF screenDPI(const Screen& screen) const override;

  // The description's resolution divided by `scale` when `scale` is 2 or
  // more (0 and 1 leave it as it is); without one, physicalScreenDPI(),
  // not divided.
  QSizeF scaledScreenDPI(const Screen& screen, int scale) const;

  // Points per inch of the monitor's glass: the frame's width in points times
  // 25.4 over its width in millimetres, the heights likewise. When the frame
  // or the physical size is unknown or 0 (Xvfb may report 0 mm), both values
  // are 72 × the scale factor.
  QSizeF physicalScreenDPI(const Screen& screen) const;
};

}  // namespace kelvo
