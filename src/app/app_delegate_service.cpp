#include "app/app_delegate_service.h"

#include "platform/logging/log.h"

namespace kelvo {

AppDelegateService::AppDelegateService() = default;
AppDelegateService::~AppDelegateService() = default;

void AppDelegateService::start() { Log::info(QStringLiteral("The app has been launched")); }

void AppDelegateService::terminate() {}

}  // namespace kelvo
