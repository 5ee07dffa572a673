// The port directory of Linux: the ports from sysfs, their holders from /proc and lock files,
// the permission from the device's mode and group.
#include <string>

#include "platform/comm/port_directory.h"
#include "platform/comm/posix/port_list.h"
#include "platform/comm/posix/port_lock.h"

namespace {

class PosixPortDirectory final : public PortDirectory {
public:
  PosixPortDirectory(std::string sysRoot, std::string devRoot)
      : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

  std::vector<SerialPortInfo> List() const override { return ListSerialPorts(sysRoot_, devRoot_); }

  // Both texts can be filled at once, since holder and permission are judged separately. Process
  // 1234 with the command minicom reads "in use by minicom, process 1234"; with no command known
  // it reads "in use by process 1234".
  PortAccess Access(const std::string& device) const override {
    const PortUse use = CheckPortAccess(device);
    PortAccess access;
    // Tested before the general case, which would print the process id: here no process is known,
    // so the text names the lock file instead.
    if (use.holder.pid == kUnknownHolder) {
      access.holder = "locked by another program (lock file " + use.holder.lockFile + ")";
    } else if (use.holder) {
      access.holder = "in use by ";
      if (!use.holder.command.empty()) access.holder += use.holder.command + ", ";
      access.holder += "process " + std::to_string(use.holder.pid);
    }
    if (use.noPermission) {
      // The group is empty when the device's group has no name to show; dialout then stands in.
      access.noPermission = "add the user to the group " +
                            (use.group.empty() ? std::string("dialout") : use.group) +
                            ", then log in again";
    }
    return access;
  }

  std::string Place(const std::string& device) const override {
    return PhysicalPlace(device, sysRoot_);
  }

private:
  std::string sysRoot_;
  std::string devRoot_;
};

}  // namespace

std::shared_ptr<const PortDirectory> MakePortDirectory(const std::string& root) {
  // Plain joining, so an empty root gives "/sys" and "/dev", and "/tmp/t" gives "/tmp/t/sys" and
  // "/tmp/t/dev".
  return std::make_shared<PosixPortDirectory>(root + "/sys", root + "/dev");
}
