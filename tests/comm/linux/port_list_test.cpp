// The machine's port list, read from fake sysfs trees laid out as the kernel lays them out.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/comm/linux/port_list.h"

namespace {

namespace fs = std::filesystem;

struct Expected {
  const char* com;
  const char* path;
  const char* description;
};

class FakeSysfs : public ::testing::Test {
protected:
  FakeSysfs() { root = MakeRoot(); }
  ~FakeSysfs() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  static fs::path MakeRoot() {
    std::string pattern = (fs::temp_directory_path() / "serivox-sysfs-XXXXXX").string();
    return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
  }
  void Write(const fs::path& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  }
  // The class entry is a link to the tty's own folder; a tty with hardware behind it has a device
  // link from there to the device.
  void Tty(const std::string& name, const fs::path& device) {
    const fs::path own = device.empty() ? fs::path("virtual/tty") / name : device / "tty" / name;
    fs::create_directories(root / "sys/devices" / own);
    fs::create_directories(root / "sys/class/tty");
    fs::create_directory_symlink(root / "sys/devices" / own, root / "sys/class/tty" / name);
    if (device.empty()) return;
    fs::create_directories(root / "sys/devices" / device);
    fs::create_directory_symlink(root / "sys/devices" / device,
                                 root / "sys/devices" / own / "device");
  }
  void Uart(const std::string& name, const fs::path& device, const std::string& type) {
    Tty(name, device);
    Write(fs::path("sys/class/tty") / name / "type", type + "\n");
  }
  void UsbDevice(const fs::path& device, const std::string& manufacturer,
                 const std::string& product) {
    Write(fs::path("sys/devices") / device / "manufacturer", manufacturer + "\n");
    Write(fs::path("sys/devices") / device / "product", product + "\n");
  }
  std::vector<SerialPortInfo> List() {
    return ListSerialPorts((root / "sys").string(), "/devroot");
  }
  void ExpectPorts(const std::vector<Expected>& expected) {
    const auto ports = List();
    ASSERT_EQ(ports.size(), expected.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
      SCOPED_TRACE(expected[i].com);
      EXPECT_EQ(ports[i].comName, expected[i].com);
      EXPECT_EQ(ports[i].device, expected[i].path);
      EXPECT_EQ(ports[i].description, expected[i].description);
    }
  }

  fs::path root;
};

TEST_F(FakeSysfs, OnBoardUartsByDriverAndNumberThenPluggablePortsByPlace) {
  const fs::path isa = "platform/serial8250";
  Uart("ttyS0", isa, "4");
  Write("sys/class/tty/ttyS0/console", "Y\n");  // the kernel's console
  Uart("ttyS1", isa, "0");                      // a slot with no UART behind it
  Uart("ttyS2", isa, "4");
  Write("sys/class/tty/ttyS2/console", "N\n");
  Uart("ttyS10", "pci0000:00/0000:00:1c.0/0000:03:00.0", "4");  // a PCI card
  Uart("ttyS3", isa, "4");  // console on a kernel without the console attribute
  Write("sys/class/tty/console/active", "tty0 ttyS3\n");
  Uart("ttyAMA0", "platform/soc/fe201000.serial", "32");
  Uart("ttymxc1", "platform/soc/2020000.serial", "62");
  Uart("ttyTHS2", "platform/3110000.serial", "");  // drivers outside serial core have no type
  // virtual consoles and pseudo-terminals: no device behind them
  Tty("tty0", "");
  Tty("tty1", "");
  Tty("ptyp0", "");
  Tty("ttyp0", "");
  Write("sys/class/tty/ptmx/dev", "5:2\n");
  Write("sys/class/tty/tty/dev", "5:0\n");

  const fs::path hub = "pci0000:00/0000:00:14.0/usb1/1-1";
  // a USB serial adapter: its port below the interface, below the device
  Tty("ttyUSB1", hub / "1-1.10/1-1.10:1.0/ttyUSB1");
  UsbDevice(hub / "1-1.10", "FTDI", "FT232R USB UART");
  Write("sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.10/1-1.10:1.0/interface",
        "FT232R USB UART\n");
  // an ACM device: its link points at the interface itself
  Tty("ttyACM0", hub / "1-1.2/1-1.2:1.0");
  UsbDevice(hub / "1-1.2", "Raspberry Pi", "Pico");
  // an Exar adapter on the next hub port
  Tty("ttyXRUSB0", hub / "1-1.3/1-1.3:1.0");
  UsbDevice(hub / "1-1.3", "Exar Corp.", "XR21V1410 USB-UART");
  // one that names only its interface, on a second controller
  Tty("ttyUSB0", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/ttyUSB0");
  Write("sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/interface", "Serial Gadget\n");
  // Bluetooth and the gadget side of a USB cable: lines without a device of their own
  Tty("rfcomm0", "");
  Tty("ttyGS0", "");

  ExpectPorts({
      {"COM1", "/devroot/ttyAMA0", ""},
      {"COM2", "/devroot/ttyS2", ""},
      {"COM3", "/devroot/ttyS10", ""},
      {"COM4", "/devroot/ttyTHS2", ""},
      {"COM5", "/devroot/ttymxc1", ""},
      {"COM6", "/devroot/ttyACM0", "Raspberry Pi Pico"},
      {"COM7", "/devroot/ttyXRUSB0", "Exar Corp. XR21V1410 USB-UART"},
      {"COM8", "/devroot/ttyUSB1", "FTDI FT232R USB UART"},
      {"COM9", "/devroot/ttyUSB0", "Serial Gadget"},
      {"COM10", "/devroot/rfcomm0", "Bluetooth RFCOMM"},
      {"COM11", "/devroot/ttyGS0", "USB gadget serial"},
  });
}

// Two alike adapters keep their COM numbers whichever was plugged in first: the kernel numbers
// them in plug order, the list by hub port.
TEST_F(FakeSysfs, PlugOrderDoesNotRenumber) {
  const fs::path hub = "pci0000:00/0000:00:14.0/usb3/3-2";
  for (const bool tenFirst : {false, true}) {
    SCOPED_TRACE(tenFirst ? "port 10 plugged first" : "port 9 plugged first");
    std::error_code ignored;
    fs::remove_all(root / "sys", ignored);
    const char* nameAt9 = tenFirst ? "ttyUSB1" : "ttyUSB0";
    const char* nameAt10 = tenFirst ? "ttyUSB0" : "ttyUSB1";
    Tty(nameAt9, hub / "3-2.9/3-2.9:1.0" / nameAt9);
    UsbDevice(hub / "3-2.9", "FTDI", "left");
    Tty(nameAt10, hub / "3-2.10/3-2.10:1.0" / nameAt10);
    UsbDevice(hub / "3-2.10", "FTDI", "right");
    ExpectPorts({
        {"COM1", tenFirst ? "/devroot/ttyUSB1" : "/devroot/ttyUSB0", "FTDI left"},
        {"COM2", tenFirst ? "/devroot/ttyUSB0" : "/devroot/ttyUSB1", "FTDI right"},
    });
  }
}

TEST_F(FakeSysfs, NoTreeNoPorts) {
  EXPECT_TRUE(List().empty());
  Uart("ttyS0", "pnp0/00:00", "4");
  Write("sys/class/tty/ttyS0/console", "Y\n");
  EXPECT_TRUE(List().empty());  // a machine whose only port is its console, like this one
}

}  // namespace
