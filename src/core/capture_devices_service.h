#pragma once

#include "core/input_settings.h"
#include "platform/media/media_input_devices.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kelvo {

// Lists the cameras and microphones the user can choose as recording inputs
// and picks a default one. Both operations return at once and call their
// completion later on the main thread.
class CaptureDevicesService {
 public:
  using DevicesCompletion = std::function<void(const QList<CaptureDevice>& devices)>;
  using DeviceCompletion = std::function<void(const std::optional<CaptureDevice>& device)>;

  virtual ~CaptureDevicesService() = default;

  // The connected devices of the media type (media_type::video or
  // media_type::audio); an empty list for any other media type.
  virtual void fetchDevices(const QString& mediaType, DevicesCompletion completion) = 0;
  // The system's default device of the media type, else the first listed
  // device, else none.
  virtual void fetchDefaultDevice(const QString& mediaType, DeviceCompletion completion) = 0;
  // Calls `listed` once the media system has listed its devices: at once
  // when it has, else later on the main thread. Until then the input
  // settings find none of the devices they store.
  virtual void whenDevicesListed(std::function<void()> listed) { listed(); }

  // The media type of a device type.
  static QString mediaType(CaptureDeviceType type) {
    return type == CaptureDeviceType::video ? media_type::video : media_type::audio;
  }
};

}  // namespace kelvo
