#pragma once

class QScrollArea;
class QWidget;

namespace kelvo {

// The two steps that put a scrolling form into a pane or window: the scroll
// view across the whole of it (less a band at the bottom), and the form as
// the scroll view's document, as wide as the view and as high as its
// content. Never instantiated.
class SettingsShortcutsViewFabric {
 public:
  SettingsShortcutsViewFabric() = delete;

  // Puts `scrollView` into `root`, without frame or background, scrolling
  // vertically: left, right and top on root's, bottom `bottomOffset` from
  // root's bottom (a negative offset leaves a band below it). The scroll
  // view's viewport is its clip view. It follows root's size.
  static void embedScrollView(QWidget* root, QScrollArea* scrollView, int bottomOffset);

  // Makes `documentView` the scroll view's document: left, top and right on
  // the clip view's; its height comes from its own minimum height, so the
  // form scrolls when it is taller than the clip view.
  static void embedDocumentView(QWidget* documentView, QScrollArea* scrollView);
};

}  // namespace kelvo
