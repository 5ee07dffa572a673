#include "core/network_device.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// parsed is empty for a name the parser must refuse, whatever isNetwork says.
struct NameCase {
  const char* name;
  std::string device;
  bool isNetwork;
  std::optional<NetworkDevice> parsed;
};

class NetworkDeviceName : public ::testing::TestWithParam<NameCase> {};

TEST_P(NetworkDeviceName, IsRecognisedAndParsed) {
  const NameCase& c = GetParam();
  EXPECT_EQ(IsNetworkDeviceName(c.device), c.isNetwork);
  const auto parsed = ParseNetworkDevice(c.device);
  ASSERT_EQ(parsed.has_value(), c.parsed.has_value());
  // Past this point both values are present, since the assertion above ends the test when just one
  // is; c.parsed may be read only because of that.
  if (!parsed) return;
  EXPECT_EQ(parsed->protocol, c.parsed->protocol);
  EXPECT_EQ(parsed->host, c.parsed->host);
  EXPECT_EQ(parsed->port, c.parsed->port);
}

constexpr auto kTelnet = NetworkProtocol::Rfc2217;
constexpr auto kRaw = NetworkProtocol::RawTcp;
// A port is plain digits from 1 to 65535, so 0, 65536 and +80 are refused. An IPv6 address needs
// brackets, which the parsed host no longer has.
const NameCase kNames[] = {
    {"rfc2217_ipv4", "rfc2217://127.0.0.1:2000", true, NetworkDevice{kTelnet, "127.0.0.1", 2000}},
    {"tcp_name", "tcp://lab-pi.local:4001", true, NetworkDevice{kRaw, "lab-pi.local", 4001}},
    {"scheme_in_capitals_is_a_path", "RFC2217://host:1", false, std::nullopt},
    {"ipv6_in_brackets", "tcp://[::1]:65535", true, NetworkDevice{kRaw, "::1", 65535}},
    {"ipv6_with_zone", "rfc2217://[fe80::1%eth0]:23", true,
     NetworkDevice{kTelnet, "fe80::1%eth0", 23}},
    {"device_path", "/dev/ttyFAKE0", false, std::nullopt},
    {"com_name", "COM1", false, std::nullopt},
    {"other_scheme", "telnet://host:23", false, std::nullopt},
    {"no_port", "tcp://host", true, std::nullopt},
    {"empty_port", "tcp://host:", true, std::nullopt},
    {"port_zero", "tcp://host:0", true, std::nullopt},
    {"port_too_large", "tcp://host:65536", true, std::nullopt},
    {"port_with_sign", "tcp://host:+80", true, std::nullopt},
    {"port_with_text_after", "tcp://host:80/x", true, std::nullopt},
    {"empty_host", "rfc2217://:2000", true, std::nullopt},
    {"ipv6_without_brackets", "tcp://::1:80", true, std::nullopt},
    {"ipv6_unclosed", "tcp://[::1:80", true, std::nullopt},
    {"brackets_around_a_name", "tcp://[host]:80", true, std::nullopt},
    {"host_with_blank", "tcp://my host:80", true, std::nullopt},
    {"user_part", "tcp://user@host:80", true, std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Names, NetworkDeviceName, ::testing::ValuesIn(kNames),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
