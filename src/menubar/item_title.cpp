/*
 * Picks a capture's localised title by its run-time type, with a general title where no cast
 * matches.
 */
#include "menubar/item_title.h"

namespace kelvo {

QString itemTitle(const ScreenCapture& capture) {
  if (dynamic_cast<const Screenshot*>(&capture)) return qtTrId("title_screenshot");
  if (dynamic_cast<const Screencast*>(&capture)) return qtTrId("title_screencast");
  if (dynamic_cast<const GIF*>(&capture)) return qtTrId("title_gif");
  return qtTrId("title_item");
}

}  // namespace kelvo
