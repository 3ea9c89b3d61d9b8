#pragma once

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

namespace kelvo {

class ImageSocialEditorCanvasView;

// Shows a top-level window at normal level, centred on the screen under the
// pointer, and brings it to the front: how the decorator and its preview
// windows are presented.
void presentCentredWindow(QWidget* window);

// The preview's content: one framed 500 x 500 canvas in the middle, without
// a delegate, so nothing can be dropped on it.
class QuickImagePreviewController final : public QWidget {
  Q_OBJECT

 public:
  explicit QuickImagePreviewController(QWidget* parent = nullptr);

  std::optional<QImage> imageToDisplay;
  ImageSocialEditorCanvasView* canvasView() const { return canvasView_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ImageSocialEditorCanvasView* canvasView_;
  bool appeared_ = false;
};

// The preview's window, 700 x 800, titled, closable, miniaturisable and
// resizable. Closing hides it; its owner decides when it goes.
class QuickImagePreviewWindowController final : public QWidget {
  Q_OBJECT

 public:
  explicit QuickImagePreviewWindowController(QuickImagePreviewController* content);

  QuickImagePreviewController* contentViewController() const { return content_; }
  void present() { presentCentredWindow(this); }

 private:
  QuickImagePreviewController* content_;
};

class QuickImagePreviewAssembler final {
 public:
  // The window for the picture, built and ready to present.
  std::unique_ptr<QuickImagePreviewWindowController> assemble(const QImage& image) const;
};

}  // namespace kelvo
