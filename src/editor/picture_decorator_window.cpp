/*
 * Wraps the decorator's content in a top-level window and builds the chain behind it. The
 * assembler creates the view model from the given parts, moves it into the content along with the
 * alerts service, and returns the window still hidden, so the caller has to present it.
 */
#include "editor/picture_decorator_window.h"

#include "core/alerts_presenter.h"
#include "core/service_keys.h"
#include "editor/picture_decorator_view_controller.h"
#include "editor/quick_image_preview.h"

#include <QVBoxLayout>

namespace kelvo {

namespace {
constexpr QSize kWindowSize(700, 800);
}  // namespace

ImageSocialEditorWindowController::ImageSocialEditorWindowController(ImageSocialEditorViewController* content)
    : QWidget(nullptr, Qt::Window), content_(content) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
  // Closing deletes the window and with it the content, which the layout has made its child, so a
  // raw pointer kept by a caller must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  // A built-in title, not looked up.
  setWindowTitle(QStringLiteral("Pictures decorator"));
  setObjectName(QStringLiteral("picturesDecoratorWindow"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content_);
  setMinimumSize(kWindowSize);
  resize(kWindowSize);
}

void ImageSocialEditorWindowController::present() { presentCentredWindow(this); }

ImageSocialEditorWindowController* ImageSocialEditorAssembler::assemble(const ImageSocialEditorInputParts& parts) const {
  auto viewModel = ImageSocialEditorViewModel::create(parts, container_);
  auto alerts = container_.resolve<AlertsPresenterService>(service_keys::alertsPresenterService);
  return new ImageSocialEditorWindowController(new ImageSocialEditorViewController(std::move(viewModel), alerts));
}

}  // namespace kelvo
