#pragma once
// Device names that reach a serial port on another machine: "rfc2217://HOST:PORT" (Telnet with
// the Com Port Control Option, as ser2net and terminal servers speak it) and "tcp://HOST:PORT"
// (the bytes as they are). HOST is a name, an IPv4 address or an IPv6 address in brackets.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class NetworkProtocol : std::uint8_t { Rfc2217, RawTcp };

struct NetworkDevice {
  NetworkProtocol protocol = NetworkProtocol::Rfc2217;
  std::string host;  // without the brackets of an IPv6 address
  std::uint16_t port = 0;
};

// Whether the name starts with one of the schemes, well formed or not.
[[nodiscard]] bool IsNetworkDeviceName(std::string_view name);

// The parts of a well-formed name; nothing for any other name.
[[nodiscard]] std::optional<NetworkDevice> ParseNetworkDevice(std::string_view name);
