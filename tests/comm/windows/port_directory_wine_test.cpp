// The Windows port directory under wine, its COM ports those tools/windows-check mapped to
// pseudo-terminals (COM1 ... COM48, no more): a port the system lists has an identity, the same
// whichever way it is named; a name the system does not list has none, nor has a name of another
// backend.
#include <gtest/gtest.h>

#include "platform/comm/port_directory.h"

TEST(WindowsPortDirectory, AListedPortHasAnIdentityAndAnyOtherNameNone) {
  const std::shared_ptr<const PortDirectory> ports = MakePortDirectory();
  const std::vector<SerialPortInfo> listed = ports->List();
  ASSERT_FALSE(listed.empty()) << "no COM port mapped (tools/windows-check maps them)";
  const SerialPortInfo& port = listed.front();
  const std::optional<DeviceIdentity> identity = ports->Identity(port.device);
  ASSERT_TRUE(identity.has_value()) << port.device;
  EXPECT_FALSE(identity->place.empty());
  for (const std::string& name : {port.comName, "\\\\.\\" + port.comName, "//./" + port.comName})
    EXPECT_EQ(ports->Identity(name), identity) << name;

  for (const char* other : {"COM199", "\\\\.\\COM0", "COM", "rfc2217://127.0.0.1:4001",
                            "tcp://127.0.0.1:4002", "C:\\setup.cst"})
    EXPECT_FALSE(ports->Identity(other).has_value()) << other;
}
