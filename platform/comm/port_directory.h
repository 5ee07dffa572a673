#pragma once
// The machine's serial ports as the program shows and opens them. Each system supplies one
// directory beside its local backend (platform/comm/linux/port_directory_linux.cpp ...): the
// list, what "COMn" opens, who holds a port and whether this user may open it. TVaComm and the
// port list's handlers ask it and know no paths, sysfs, registry keys or process ids.
//
// Every directory must: read the ports afresh on each List() (adapters come and go) without
// opening any device; number them COM1, COM2, ... in an order that plugging does not shuffle;
// leave out what is no serial line (consoles, pseudo-terminals, the port the system uses as its
// console); and answer Access() in the words a tooltip shows, empty where it has nothing to say
// (also for a device name that another backend serves, such as "tcp://host:port").
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What tells a device from another that took its name: where it sits (for a USB adapter the USB
// port it is plugged into), the adapter's serial number where it has one, and the user that owns
// it.
struct DeviceIdentity {
  std::string place;
  std::string serialNumber;
  std::string owner;
  friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};

// One serial port of the machine, as the port list shows it.
struct SerialPortInfo {
  std::string comName;      // "COM1", "COM2", ... in the directory's order
  std::string device;       // what the backend opens: "/dev/ttyUSB0", "\\.\COM3"
  std::string description;  // the adapter's own words, empty when there are none
};

// What keeps this user from a port, in words for its tooltip; both empty: nothing does.
struct PortAccess {
  std::string holder;        // who has it: "in use by minicom, process 1234"
  std::string noPermission;  // what the user lacks and how to get it: "add the user to the group
                             // dialout, then log in again"
};

class PortDirectory {
public:
  virtual ~PortDirectory() = default;
  // The ports in COM order.
  [[nodiscard]] virtual std::vector<SerialPortInfo> List() const = 0;
  // What "COMn" opens, n counted from 1; nothing when the machine has no port n.
  [[nodiscard]] virtual std::optional<std::string> Resolve(int comNumber) const {
    if (comNumber < 1) return std::nullopt;
    const std::vector<SerialPortInfo> ports = List();
    if (static_cast<std::size_t>(comNumber) > ports.size()) return std::nullopt;
    return ports[static_cast<std::size_t>(comNumber) - 1].device;
  }
  // Who holds device and whether this user may open it. For tooltips only: Open decides itself.
  [[nodiscard]] virtual PortAccess Access(const std::string& device) const = 0;
  // Where device sits in the machine (for a USB adapter: the USB port it is plugged into), so a
  // device that returns can be told from another that took its name; empty when unknown.
  [[nodiscard]] virtual std::string Place(const std::string& /*device*/) const { return {}; }
  // The identity of device while it is present; nothing when it is not, or when whatever comes
  // back at its name may be anyone's (a pseudo-terminal: its number is given to the next taker),
  // so that it never counts as the device that left. Not for names another backend serves.
  [[nodiscard]] virtual std::optional<DeviceIdentity> Identity(
      const std::string& /*device*/) const {
    return std::nullopt;
  }
};

// This system's directory, defined beside the local backend. root: a folder that stands for the
// machine's own tree (tests and the hidden --root option); empty: the machine itself. A system
// without such a tree ignores it.
[[nodiscard]] std::shared_ptr<const PortDirectory> MakePortDirectory(const std::string& root = {});
