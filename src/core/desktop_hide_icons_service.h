#pragma once

#include <QList>

class QWidget;

namespace kelvo {

// Covers the desktop's icons during a capture. Container key
// `desktopHideIconsService`.
class DesktopHideIconsService {
 public:
  virtual ~DesktopHideIconsService() = default;
  // Covers the desktop of each screen, unless it is covered already.
  virtual void hideIcons() = 0;
  // Removes the covers, if any.
  virtual void showIcons() = 0;
  // The cover windows, one per screen while the icons are covered; empty
  // otherwise. Main thread.
  virtual QList<QWidget*> coverWindows() const { return {}; }
};

}  // namespace kelvo
