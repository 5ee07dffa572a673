// The machine's serial ports, read from sysfs attributes only: no device is opened.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/comm/linux/port_list.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAttribute(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() &&
         (line.back() == ' ' || line.back() == '\n' || line.back() == '\r' || line.back() == '\t'))
    line.pop_back();
  return line;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "ttyUSB12": driver "ttyUSB", number 12. A name without a number at its end has number -1.
struct TtyName {
  std::string driver;
  long number = -1;
};
TtyName SplitName(const std::string& name) {
  std::size_t digits = name.size();
  while (digits > 0 && IsDigit(name[digits - 1])) --digits;
  if (digits == name.size() || name.size() - digits > 7) return {name, -1};
  return {name.substr(0, digits), std::stol(name.substr(digits))};
}

// Text order in which runs of digits compare as numbers: "1-1.2" before "1-1.10".
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && a[ei] == '0') ++ei;  // leading zeros do not count
      while (ej < b.size() && b[ej] == '0') ++ej;
      std::size_t ni = ei, nj = ej;
      while (ni < a.size() && IsDigit(a[ni])) ++ni;
      while (nj < b.size() && IsDigit(b[nj])) ++nj;
      if (ni - ei != nj - ej) return ni - ei < nj - ej;
      if (const int c = a.compare(ei, ni - ei, b, ej, nj - ej); c != 0) return c < 0;
      i = ni;
      j = nj;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

// The device sits below a USB host controller: a path part "usb1", "usb2", ...
bool BelowUsb(const fs::path& device) {
  for (const fs::path& part : device) {
    const TtyName split = SplitName(part.string());
    if (split.driver == "usb" && split.number >= 0) return true;
  }
  return false;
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
  std::string what = product.empty() ? interface : product;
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
    bool pluggable;     // on-board UARTs first, then the ones that come and go
    TtyName split;      // on-board order: driver name, then number
    std::string place;  // pluggable order: where the device sits in the device tree
    std::string name;
    std::string description;
  };
  std::vector<Found> found;
  std::error_code error;
  for (fs::directory_iterator it(classDir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const TtyName split = SplitName(name);
    if (split.number < 0) continue;  // tty, console, ptmx
    const fs::path entry = classDir / name;
    std::error_code linkError;
    const fs::path device = fs::canonical(entry / "device", linkError);
    // Bluetooth links and the USB gadget port are real lines without a device of their own;
    // every other tty without one (virtual consoles, legacy pseudo-terminals) is no serial port
    const bool linkOnly = split.driver == "rfcomm" || split.driver == "ttyGS";
    if (linkError && !linkOnly) continue;
    // serial core gives every port a type; 0 means no UART answered there (ttyS has a fixed
    // number of slots, present or not)
    const std::string type = ReadAttribute(entry / "type");
    if (type == "0" || (split.driver == "ttyS" && type.empty())) continue;
    // the kernel writes its messages there: opening it would disturb the machine
    if (ReadAttribute(entry / "console") == "Y" || consoles.count(name)) continue;

    Found port{false, split, {}, name, {}};
    if (linkError) {
      port.pluggable = true;
      std::error_code ignored;
      port.place = fs::canonical(entry, ignored).string();
      if (port.place.empty()) port.place = entry.string();
      port.description = split.driver == "rfcomm" ? "Bluetooth RFCOMM" : "USB gadget serial";
    } else if (BelowUsb(device)) {
      port.pluggable = true;
      port.place = device.string();
      port.description = Describe(entry / "device");
    }
    found.push_back(std::move(port));
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.pluggable != b.pluggable) return b.pluggable;
    if (a.pluggable) {
      if (a.place != b.place) return NaturalLess(a.place, b.place);
      return NaturalLess(a.name, b.name);
    }
    if (a.split.driver != b.split.driver) return a.split.driver < b.split.driver;
    return a.split.number < b.split.number;
  });

  std::vector<SerialPortInfo> ports;
  for (const Found& entry : found) {
    SerialPortInfo info;
    info.comName = "COM" + std::to_string(ports.size() + 1);
    info.device = (fs::path(devRoot) / entry.name).string();
    info.description = entry.description;
    ports.push_back(std::move(info));
  }
  return ports;
}

std::string PhysicalPlace(const std::string& path, const std::string& sysRoot) {
  std::error_code error;
  const fs::path device = fs::canonical(path, error);
  if (error) return {};
  const fs::path place =
      fs::canonical(fs::path(sysRoot) / "class/tty" / device.filename() / "device", error);
  return error ? std::string() : place.string();
}
