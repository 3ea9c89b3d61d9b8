#pragma once

namespace kelvo {

// The image editors. Container key `imageEditorService`.
class ImageEditorService {
 public:
  virtual ~ImageEditorService() = default;

  // For every open editor: clears its key and annotation state, deselects
  // its tool, hides its controls and removes its bar windows.
  virtual void deactivateEditors() = 0;
  // While false, editor windows do not react to becoming key.
  virtual bool enableBecomeKeyEvents() const = 0;
  virtual void setEnableBecomeKeyEvents(bool enabled) = 0;
};

}  // namespace kelvo
