/*
 * Registers a factory that answers the GIF conversion settings key with a new presenter.
 */
#include "settings/services.h"

#include "core/service_keys.h"
#include "platform/container/container.h"
#include "settings/gif_conversion_settings_view.h"

#include <memory>

namespace kelvo {

void registerSettingsServices(Container& container) {
  // The lambda keeps a reference, so the container must outlive the factory.
  container.registerFactory<GIFConversionSettingsService>(service_keys::gifConversionSettingsService, [&container] {
    return std::make_shared<GIFConversionSettingsPresenter>(container);
  });
}

}  // namespace kelvo
