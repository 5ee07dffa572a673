// Which backend serves a device name. A backend that is no local serial port (a network one)
// joins with one row here, its scheme and its maker; every other name goes to this system's own.
#include <array>
#include <string_view>

#include "platform/comm/serial_backend.h"
#if SERIVOX_NETWORK_PORTS
#include "platform/comm/network/network_backend.h"
#endif

namespace {

struct Scheme {
  std::string_view prefix;  // "tcp://"
  std::unique_ptr<SerialBackend> (*make)();
};

#if SERIVOX_NETWORK_PORTS
constexpr std::array<Scheme, 2> kSchemes{
    {{"rfc2217://", MakeNetworkSerialBackend}, {"tcp://", MakeNetworkSerialBackend}}};
#else
constexpr std::array<Scheme, 0> kSchemes{};
#endif

}  // namespace

std::unique_ptr<SerialBackend> MakeSerialBackend(const std::string& device) {
  for (const Scheme& scheme : kSchemes) {
    if (std::string_view(device).substr(0, scheme.prefix.size()) == scheme.prefix)
      return scheme.make();
  }
  return MakeLocalSerialBackend();
}
