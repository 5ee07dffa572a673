// The serial ports of a Windows machine: the system's own COM names, from the serial map the port
// drivers keep (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM) and the DOS device names, each with the
// friendly name that Device Manager shows (SetupAPI's Ports class). No port is opened to list
// them: opening raises DTR on most drivers, which resets many boards.
//
// A device that returns is one whose COM name the system lists again: Windows keeps a COM name for
// the device it gave it to (the Ports class installer reserves it), so another adapter does not
// take it. Where Device Manager knows the port, its device instance ID tells the device too (for a
// USB adapter it holds the serial number, or the USB port it is plugged into).
#include <windows.h>
// after windows.h
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/comm/port_directory.h"
#include "platform/comm/windows/serial_backend_windows.h"

namespace {

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), bytes,
                      nullptr, nullptr);
  return result;
}

// The number of "COMn" (any case), or 0 for any other name.
int ComNumberOf(const std::wstring& name) {
  if (name.size() < 4 || _wcsnicmp(name.c_str(), L"COM", 3) != 0) return 0;
  int number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < L'0' || name[i] > L'9' || number > 100000) return 0;
    number = number * 10 + (name[i] - L'0');
  }
  return number;
}

// What is known of a port: Device Manager's name and device instance ID, empty when it has none.
struct PortEntry {
  std::string description;
  std::string instanceId;
};
using PortMap = std::map<int, PortEntry>;  // by number: COM2 before COM10

// From the serial map: the names its values give.
void AddSerialMap(PortMap& ports) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD nameLength = 256;
    wchar_t data[256];
    DWORD dataBytes = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LONG result = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &dataBytes);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    data[dataBytes / sizeof(wchar_t)] = L'\0';
    if (const int number = ComNumberOf(data); number > 0) ports.try_emplace(number);
  }
  RegCloseKey(key);
}

// From the DOS device names: every COMn, including ports that a driver names without the map.
void AddDosDevices(PortMap& ports) {
  std::vector<wchar_t> names(65536);
  DWORD length = 0;
  while ((length = QueryDosDeviceW(nullptr, names.data(), static_cast<DWORD>(names.size()))) == 0 &&
         GetLastError() == ERROR_INSUFFICIENT_BUFFER && names.size() < (1U << 22))
    names.resize(names.size() * 2);
  for (const wchar_t* name = names.data(); length > 0 && *name != L'\0'; name += wcslen(name) + 1) {
    if (const int number = ComNumberOf(name); number > 0) ports.try_emplace(number);
  }
}

// Device Manager's names: "USB Serial Port" for the port whose PortName is COM3, and its device
// instance ID.
void AddDeviceManagerNames(PortMap& ports) {
  HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    wchar_t portName[64] = {};
    DWORD bytes = sizeof portName - sizeof(wchar_t);
    DWORD type = 0;
    const LONG read = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                       reinterpret_cast<BYTE*>(portName), &bytes);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ) continue;
    const int number = ComNumberOf(portName);
    if (number <= 0) continue;
    wchar_t friendly[512] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                           reinterpret_cast<BYTE*>(friendly),
                                           sizeof friendly - sizeof(wchar_t), nullptr) &&
        !SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_DEVICEDESC, nullptr,
                                           reinterpret_cast<BYTE*>(friendly),
                                           sizeof friendly - sizeof(wchar_t), nullptr))
      continue;
    std::wstring text = friendly;
    // "USB Serial Port (COM3)": the list shows the COM name already
    const std::wstring suffix = L" (" + std::wstring(portName) + L")";
    if (text.size() > suffix.size() &&
        _wcsicmp(text.c_str() + text.size() - suffix.size(), suffix.c_str()) == 0)
      text.resize(text.size() - suffix.size());
    PortEntry& entry = ports[number];
    entry.description = Narrow(text);
    wchar_t instanceId[512] = {};
    if (SetupDiGetDeviceInstanceIdW(devices, &device, instanceId,
                                    static_cast<DWORD>(std::size(instanceId)), nullptr))
      entry.instanceId = Narrow(instanceId);
  }
  SetupDiDestroyDeviceInfoList(devices);
}

// Every COM port the system lists now.
PortMap ListedPorts() {
  PortMap ports;
  AddSerialMap(ports);
  AddDosDevices(ports);
  AddDeviceManagerNames(ports);
  return ports;
}

class WindowsPortDirectory : public PortDirectory {
public:
  std::vector<SerialPortInfo> List() const override {
    std::vector<SerialPortInfo> list;
    for (const auto& [number, entry] : ListedPorts()) {
      const std::string name = "COM" + std::to_string(number);
      list.push_back({name, WindowsDevicePath(name), entry.description});
    }
    return list;
  }

  // A COM port is present while the system lists its name; it is the same device while Device
  // Manager gives it the same instance ID (or, where Device Manager does not know it, while it has
  // the same name). Any other name is no port of this machine.
  std::optional<DeviceIdentity> Identity(const std::string& device) const override {
    const std::string path = WindowsDevicePath(device);
    constexpr const char* kPrefix = "\\\\.\\COM";
    if (path.rfind(kPrefix, 0) != 0) return std::nullopt;
    const std::string name = path.substr(std::strlen(kPrefix) - 3);  // "COM12"
    const PortMap ports = ListedPorts();
    const auto port = ports.find(ComNumberOf(std::wstring(name.begin(), name.end())));
    if (port == ports.end()) return std::nullopt;
    DeviceIdentity identity;
    identity.place = port->second.instanceId.empty() ? name : port->second.instanceId;
    return identity;
  }

  // COMn is the system's own COMn, not the n-th port of the list.
  std::optional<std::string> Resolve(int comNumber) const override {
    if (comNumber < 1) return std::nullopt;
    const std::string name = "COM" + std::to_string(comNumber);
    for (const SerialPortInfo& port : List()) {
      if (port.comName == name) return port.device;
    }
    return std::nullopt;
  }

  // Windows names no holder of a port, and finding out whether one is held means opening it,
  // which raises DTR on most drivers; so a tooltip has nothing to say before a connect.
  PortAccess Access(const std::string&) const override { return {}; }
};

}  // namespace

std::shared_ptr<const PortDirectory> MakePortDirectory(const std::string&) {
  return std::make_shared<WindowsPortDirectory>();
}
