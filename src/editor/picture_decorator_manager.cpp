/*
 * Assembles a decorator without an input picture, hands it to windows_ to keep, then presents it;
 * main thread only.
 */
#include "editor/picture_decorator_manager.h"

#include "controls/main_thread_check.h"
#include "editor/picture_decorator_window.h"

namespace kelvo {

void PictureDecoratorManager::openDecorator() {
  checkMainThread("PictureDecoratorManager::openDecorator");
  windows_.keep(ImageSocialEditorAssembler(container_).assemble({}))->present();
}

}  // namespace kelvo
