#pragma once
// The machine's serial ports as the port list shows them, read from sysfs: no device is opened.
#include <string>
#include <vector>

#include "platform/comm/port_directory.h"

// The machine's serial ports in COM order: on-board UARTs by driver name and number, then
// pluggable ones (USB, ACM, Exar, gadget, Bluetooth rfcomm) by their place in the device tree, so
// plug order does not renumber them. Virtual consoles, pseudo-terminals and a port the kernel uses
// as its console are left out. sysRoot and devRoot let tests use a fake tree.
// Where the device at path sits in the machine (its canonical sysfs device, which for a USB
// adapter names the USB port it is plugged into), so that a device that comes back can be told
// from another one that took its name; empty when the device has no such place (a
// pseudo-terminal) or does not exist.
[[nodiscard]] std::string PhysicalPlace(const std::string& path,
                                        const std::string& sysRoot = "/sys");

[[nodiscard]] std::vector<SerialPortInfo> ListSerialPorts(const std::string& sysRoot = "/sys",
                                                          const std::string& devRoot = "/dev");
