#pragma once

namespace kelvo {

// Opens the picture decorator: a window of its own in which the user opens a
// PNG or JPEG picture and saves it with a margin, rounded corners and a
// shadow into the capture library. Container key `pictureDecoratorService`.
// Main thread.
class PictureDecoratorService {
 public:
  virtual ~PictureDecoratorService() = default;

  // A new, empty decorator window, presented and brought to the front. Every
  // call opens another independent window; the caller keeps no reference.
  virtual void openDecorator() = 0;
};

}  // namespace kelvo
