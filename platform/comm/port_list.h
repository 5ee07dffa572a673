#pragma once
// The machine's serial ports as the port list shows them, read from the system's device tree
// only: no device is opened to find them.
#include <string>
#include <vector>

// One serial port of the machine, as the port list shows it.
struct SerialPortInfo {
  std::string comName;      // "COM1", "COM2", ... in the order of resolution
  std::string devicePath;   // "/dev/ttyS0", "/dev/ttyUSB0", ...
  std::string description;  // adapter's description from sysfs, empty when there is none
};

// The machine's serial ports in COM order: real UARTs (type not 0) by number, then USB and ACM
// adapters by name; a console port is left out. sysRoot and devRoot let tests use a fake tree.
[[nodiscard]] std::vector<SerialPortInfo> ListSerialPorts(const std::string& sysRoot = "/sys",
                                                          const std::string& devRoot = "/dev");
