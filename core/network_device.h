#pragma once
// Device names that reach a serial port on another machine: "rfc2217://HOST:PORT" (Telnet with
// the Com Port Control Option, as ser2net and terminal servers speak it) and "tcp://HOST:PORT"
// (the bytes as they are). HOST is a name, an IPv4 address or an IPv6 address in brackets.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class NetworkProtocol : std::uint8_t { Rfc2217, RawTcp };

struct NetworkDevice {
  NetworkProtocol protocol = NetworkProtocol::Rfc2217;
  std::string host;  // without the brackets of an IPv6 address
  std::uint16_t port = 0;
};

// The kinds of device that another machine serves, one row each: the scheme that starts the name,
// the protocol, and what it does in the words of the port's tooltip. The backend choice, the
// command line and the tooltip read this table.
struct NetworkDeviceKind {
  std::string_view scheme;  // "rfc2217://"
  NetworkProtocol protocol;
  std::string_view what;  // "a serial port on another machine over RFC 2217: ..."
};
[[nodiscard]] std::span<const NetworkDeviceKind> NetworkDeviceKinds();

// The kind whose scheme starts the name (only at its start), well formed or not; null for a name
// that no other machine serves.
[[nodiscard]] const NetworkDeviceKind* NetworkDeviceKindOf(std::string_view name);

// "rfc2217://HOST:PORT or tcp://HOST:PORT": the forms a name of another machine's port takes.
[[nodiscard]] std::string NetworkDeviceForms();

// Whether the name starts with one of the schemes, well formed or not.
[[nodiscard]] bool IsNetworkDeviceName(std::string_view name);

// The parts of a well-formed name; nothing for any other name.
[[nodiscard]] std::optional<NetworkDevice> ParseNetworkDevice(std::string_view name);
