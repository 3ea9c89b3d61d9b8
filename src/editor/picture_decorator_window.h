#pragma once

#include "editor/picture_decorator_view_model.h"
#include "platform/container/container.h"

#include <QWidget>

namespace kelvo {

class ImageSocialEditorViewController;

// The decorator's window: "Pictures decorator", 700 x 800 at the least,
// titled, closable, miniaturisable and resizable. It owns its content and
// goes when it is closed.
class ImageSocialEditorWindowController final : public QWidget {
  Q_OBJECT

 public:
  explicit ImageSocialEditorWindowController(ImageSocialEditorViewController* content);

  ImageSocialEditorViewController* contentViewController() const { return content_; }
  void present();

 private:
  ImageSocialEditorViewController* content_;
};

class ImageSocialEditorAssembler final {
 public:
  explicit ImageSocialEditorAssembler(Container& container = Container::shared()) : container_(container) {}

  // A new decorator window with its view model and content, not yet shown.
  // It deletes itself when closed.
  ImageSocialEditorWindowController* assemble(const ImageSocialEditorInputParts& parts) const;

 private:
  Container& container_;
};

}  // namespace kelvo
