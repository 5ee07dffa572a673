// Which backend serves a device name: a name that starts with the scheme of a kind of device that
// another machine serves (core/network_device.h) goes to the network backend when this build has
// one; every other name to this system's own.
#include "core/network_device.h"
#include "platform/comm/serial_backend.h"
#if SERIVOX_NETWORK_PORTS
#include "platform/comm/network/network_backend.h"
#endif

std::unique_ptr<SerialBackend> MakeSerialBackend(const std::string& device) {
#if SERIVOX_NETWORK_PORTS
  if (NetworkDeviceKindOf(device) != nullptr) return MakeNetworkSerialBackend();
#else
  static_cast<void>(device);  // a build without network ports opens every name as a local device
#endif
  return MakeLocalSerialBackend();
}
