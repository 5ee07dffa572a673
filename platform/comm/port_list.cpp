// The machine's serial ports, read from sysfs attributes only: no device is opened.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/comm/port_list.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAttribute(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r' ||
                           line.back() == '\t'))
    line.pop_back();
  return line;
}

// "ttyUSB12" with prefix "ttyUSB": 12; -1 when the rest is not a number.
long NumberAfter(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  long value = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || value > 1000000) return -1;
    value = value * 10 + (name[i] - '0');
  }
  return value;
}

// The adapter's own words: manufacturer and product of the USB device, else the interface name.
// The tty's device link points at the interface (ACM) or at a port below it (USB serial).
std::string Describe(const fs::path& deviceLink) {
  std::error_code error;
  fs::path dir = fs::canonical(deviceLink, error);
  if (error) return {};
  std::string interface, product, manufacturer;
  for (int level = 0; level < 4 && !dir.empty() && product.empty(); ++level) {
    if (interface.empty()) interface = ReadAttribute(dir / "interface");
    product = ReadAttribute(dir / "product");
    if (!product.empty()) manufacturer = ReadAttribute(dir / "manufacturer");
    if (dir == dir.parent_path()) break;
    dir = dir.parent_path();
  }
  const std::string what = product.empty() ? interface : product;
  if (manufacturer.empty()) return what;
  if (what.empty()) return manufacturer;
  return manufacturer + " " + what;
}

}  // namespace

std::vector<SerialPortInfo> ListSerialPorts(const std::string& sysRoot,
                                            const std::string& devRoot) {
  const fs::path classDir = fs::path(sysRoot) / "class" / "tty";
  // Older kernels have no per-port console attribute; the list of active consoles covers them.
  std::set<std::string> consoles;
  {
    std::istringstream active(ReadAttribute(classDir / "console" / "active"));
    for (std::string name; active >> name;) consoles.insert(name);
  }

  struct Found {
    int group;  // real UARTs first, then adapters
    std::string prefix;
    long number;
    std::string name;
  };
  std::vector<Found> found;
  std::error_code error;
  for (fs::directory_iterator it(classDir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    Found entry{};
    entry.name = name;
    if (const long n = NumberAfter(name, "ttyS"); n >= 0) {
      // every ttySx exists whether or not a UART is behind it; type 0 means none is
      const std::string type = ReadAttribute(classDir / name / "type");
      if (type.empty() || type == "0") continue;
      entry = {0, "ttyS", n, name};
    } else if (const long u = NumberAfter(name, "ttyUSB"); u >= 0) {
      entry = {1, "ttyUSB", u, name};
    } else if (const long a = NumberAfter(name, "ttyACM"); a >= 0) {
      entry = {1, "ttyACM", a, name};
    } else {
      continue;
    }
    // the kernel writes its messages there: opening it would disturb the machine
    if (ReadAttribute(classDir / name / "console") == "Y" || consoles.count(name)) continue;
    found.push_back(entry);
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return a.number < b.number;
  });

  std::vector<SerialPortInfo> ports;
  for (const Found& entry : found) {
    SerialPortInfo info;
    info.comName = "COM" + std::to_string(ports.size() + 1);
    info.devicePath = (fs::path(devRoot) / entry.name).string();
    if (entry.group == 1) info.description = Describe(classDir / entry.name / "device");
    ports.push_back(std::move(info));
  }
  return ports;
}
