// The port directory of Linux: the ports from sysfs, their holders from /proc and lock files,
// the permission from the device's mode and group.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/comm/linux/port_list.h"
#include "platform/comm/linux/port_lock.h"
#include "platform/comm/port_directory.h"

namespace {

class LinuxPortDirectory final : public PortDirectory {
public:
  LinuxPortDirectory(std::string sysRoot, std::string devRoot)
      : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

  std::vector<SerialPortInfo> List() const override { return ListSerialPorts(sysRoot_, devRoot_); }

  PortAccess Access(const std::string& device) const override {
    const PortUse use = CheckPortAccess(device);
    PortAccess access;
    if (use.holder.pid == kUnknownHolder) {
      access.holder = "locked by another program (lock file " + use.holder.lockFile + ")";
    } else if (use.holder) {
      access.holder = "in use by ";
      if (!use.holder.command.empty()) access.holder += use.holder.command + ", ";
      access.holder += "process " + std::to_string(use.holder.pid);
    }
    if (use.noPermission) {
      access.noPermission = "add the user to the group " +
                            (use.group.empty() ? std::string("dialout") : use.group) +
                            ", then log in again";
    }
    return access;
  }

  std::string Place(const std::string& device) const override {
    return PhysicalPlace(device, sysRoot_);
  }

  std::optional<DeviceIdentity> Identity(const std::string& device) const override {
    struct stat info {};
    if (::stat(device.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return std::nullopt;
    DeviceIdentity identity;
    // a device without a place in the machine is a pseudo-terminal (or alike): no identity
    identity.place = PhysicalPlace(device, sysRoot_);
    if (identity.place.empty()) return std::nullopt;
    identity.owner = std::to_string(info.st_uid);
    identity.serialNumber = UsbSerialNumber(identity.place);
    return identity;
  }

private:
  // The serial number of the USB device above place (the interface's parent); empty without one.
  static std::string UsbSerialNumber(const std::string& place) {
    std::filesystem::path at(place);
    for (int up = 0; up < 3 && at.has_parent_path(); ++up, at = at.parent_path()) {
      std::error_code error;
      if (!std::filesystem::exists(at / "idVendor", error)) continue;
      std::ifstream file(at / "serial");
      std::string serial;
      std::getline(file, serial);
      return serial;
    }
    return {};
  }

  std::string sysRoot_;
  std::string devRoot_;
};

}  // namespace

std::shared_ptr<const PortDirectory> MakePortDirectory(const std::string& root) {
  return std::make_shared<LinuxPortDirectory>(root + "/sys", root + "/dev");
}
