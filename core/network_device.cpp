/*
 * Recognises and takes apart device names that point to a port on another machine. One constant
 * table of schemes drives it all: NetworkDeviceKindOf finds the row whose scheme starts the name,
 * and ParseNetworkDevice cuts that scheme off and checks host and port strictly. A name can
 * therefore have a kind and still fail to parse. Nothing is resolved or connected here.
 */
#include "core/network_device.h"

#include <array>
#include <cctype>
#include <charconv>

namespace {

constexpr std::array<NetworkDeviceKind, 2> kKinds{
    {{"rfc2217://", NetworkProtocol::Rfc2217,
      "a serial port on another machine over RFC 2217: the line settings and DTR and RTS go to "
      "its server"},
     {"tcp://", NetworkProtocol::RawTcp,
      "a port on another machine over raw TCP: the line settings and DTR and RTS have no effect "
      "there"}}};

// The cast matters: isalnum is undefined for a negative char, which bytes above 127 can be.
bool IsHostNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// Hex digits, colons and dots (an embedded IPv4 address), and a zone after '%'.
bool IsIpv6Text(std::string_view text) {
  if (text.find(':') == std::string_view::npos) return false;
  const std::size_t zone = text.find('%');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (zone != std::string_view::npos && i > zone) {
      if (!IsHostNameChar(c)) return false;
    } else if (i != zone && !std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
      return false;
    }
  }
  // A '%' needs a zone after it: "fe80::1%eth0" passes, "fe80::1%" does not.
  return zone == std::string_view::npos || zone + 1 < text.size();
}

}  // namespace

std::span<const NetworkDeviceKind> NetworkDeviceKinds() { return kKinds; }

// The pointer leads into the constant table, so it stays valid and the caller must not free it.
const NetworkDeviceKind* NetworkDeviceKindOf(std::string_view name) {
  for (const NetworkDeviceKind& kind : kKinds)
    if (name.starts_with(kind.scheme)) return &kind;
  return nullptr;
}

std::string NetworkDeviceForms() {
  std::string forms;
  for (const NetworkDeviceKind& kind : kKinds) {
    if (!forms.empty()) forms += " or ";
    forms += std::string(kind.scheme) + "HOST:PORT";
  }
  return forms;
}

bool IsNetworkDeviceName(std::string_view name) { return NetworkDeviceKindOf(name) != nullptr; }

std::optional<NetworkDevice> ParseNetworkDevice(std::string_view name) {
  if (const NetworkDeviceKind* kind = NetworkDeviceKindOf(name)) {
    std::string_view rest = name.substr(kind->scheme.size());
    NetworkDevice device;
    device.protocol = kind->protocol;
    std::string_view host;
    if (!rest.empty() && rest.front() == '[') {
      const std::size_t close = rest.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      host = rest.substr(1, close - 1);
      if (!IsIpv6Text(host)) return std::nullopt;
      rest.remove_prefix(close + 1);
      if (rest.empty() || rest.front() != ':') return std::nullopt;
    } else {
      const std::size_t colon = rest.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      host = rest.substr(0, colon);
      for (const char c : host)
        if (!IsHostNameChar(c)) return std::nullopt;
      rest.remove_prefix(colon);
    }
    rest.remove_prefix(1);  // the colon before the port
    // Five characters hold the largest port, 65535; longer text is refused even when zero-padded,
    // such as "000080".
    if (host.empty() || rest.empty() || rest.size() > 5) return std::nullopt;
    unsigned port = 0;
    // from_chars stops at the first character that is no digit, so end must be compared as well:
    // "80x" would otherwise read as 80.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
    if (error != std::errc{} || end != rest.data() + rest.size() || port == 0 || port > 65535)
      return std::nullopt;
    device.host = std::string(host);
    device.port = static_cast<std::uint16_t>(port);
    return device;
  }
  return std::nullopt;
}
