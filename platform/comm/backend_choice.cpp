// Which backend serves a device name. A backend that is no local serial port (a network one)
// joins with one row here, its scheme and its maker; every other name goes to this system's own.
#include <array>
#include <string_view>

#include "platform/comm/serial_backend.h"

namespace {

struct Scheme {
  std::string_view prefix;  // "tcp://"
  std::unique_ptr<SerialBackend> (*make)();
};

// e.g. {"tcp://", MakeTcpSerialBackend}; none yet: every device is a local port.
constexpr std::array<Scheme, 0> kSchemes{};

}  // namespace

std::unique_ptr<SerialBackend> MakeSerialBackend(const std::string& device) {
  for (const Scheme& scheme : kSchemes) {
    if (std::string_view(device).substr(0, scheme.prefix.size()) == scheme.prefix)
      return scheme.make();
  }
  return MakeLocalSerialBackend();
}
