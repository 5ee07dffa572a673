// The machine's port list, read from a fake sysfs tree.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/comm/tvacomm.h"

namespace {

namespace fs = std::filesystem;

class FakeSysfs : public ::testing::Test {
protected:
  FakeSysfs() {
    std::string pattern = (fs::temp_directory_path() / "serivox-sysfs-XXXXXX").string();
    root = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
  }
  ~FakeSysfs() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  void Write(const fs::path& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  }
  // A tty whose device link points into the devices tree, as the kernel lays it out.
  void Tty(const std::string& name, const fs::path& device) {
    fs::create_directories(root / "sys/class/tty" / name);
    fs::create_directories(root / "sys/devices" / device);
    fs::create_directory_symlink(root / "sys/devices" / device,
                                 root / "sys/class/tty" / name / "device");
  }
  std::vector<SerialPortInfo> List() {
    return ListSerialPorts((root / "sys").string(), "/devroot");
  }

  fs::path root;
};

TEST_F(FakeSysfs, UartsByNumberThenAdaptersByNameWithoutConsoles) {
  Write("sys/class/tty/ttyS0/type", "4\n");
  Write("sys/class/tty/ttyS0/console", "Y\n");  // the kernel's console
  Write("sys/class/tty/ttyS1/type", "0\n");     // no UART behind it
  Write("sys/class/tty/ttyS2/type", "4\n");
  Write("sys/class/tty/ttyS2/console", "N\n");
  Write("sys/class/tty/ttyS10/type", "4\n");    // a kernel without the console attribute
  Write("sys/class/tty/ttyS3/type", "4\n");
  Write("sys/class/tty/console/active", "tty0 ttyS3\n");
  Write("sys/class/tty/tty0/dev", "4:0\n");
  Write("sys/class/tty/ptmx/dev", "5:2\n");

  // a USB serial adapter: port below the interface, below the device
  Tty("ttyUSB1", "usb1/1-1/1-1:1.0/ttyUSB1");
  Write("sys/devices/usb1/1-1/1-1:1.0/interface", "FT232R USB UART\n");
  Write("sys/devices/usb1/1-1/product", "FT232R USB UART\n");
  Write("sys/devices/usb1/1-1/manufacturer", "FTDI\n");
  // an ACM device: the link points at the interface itself
  Tty("ttyACM0", "usb2/2-1/2-1:1.0");
  Write("sys/devices/usb2/2-1/2-1:1.0/interface", "CDC Abstract Control Model\n");
  Write("sys/devices/usb2/2-1/product", "Pico\n");
  Write("sys/devices/usb2/2-1/manufacturer", "Raspberry Pi\n");
  // an adapter that only names its interface, and one that says nothing
  Tty("ttyUSB10", "usb3/3-1/3-1:1.0/ttyUSB10");
  Write("sys/devices/usb3/3-1/3-1:1.0/interface", "Serial Gadget\n");
  fs::create_directories(root / "sys/class/tty/ttyUSB2");

  const auto ports = List();
  struct Expected {
    const char* com;
    const char* path;
    const char* description;
  };
  const Expected expected[] = {
      {"COM1", "/devroot/ttyS2", ""},
      {"COM2", "/devroot/ttyS10", ""},
      {"COM3", "/devroot/ttyACM0", "Raspberry Pi Pico"},
      {"COM4", "/devroot/ttyUSB1", "FTDI FT232R USB UART"},
      {"COM5", "/devroot/ttyUSB2", ""},
      {"COM6", "/devroot/ttyUSB10", "Serial Gadget"},
  };
  ASSERT_EQ(ports.size(), std::size(expected));
  for (std::size_t i = 0; i < ports.size(); ++i) {
    SCOPED_TRACE(expected[i].com);
    EXPECT_EQ(ports[i].comName, expected[i].com);
    EXPECT_EQ(ports[i].devicePath, expected[i].path);
    EXPECT_EQ(ports[i].description, expected[i].description);
  }
}

TEST_F(FakeSysfs, NoTreeNoPorts) {
  EXPECT_TRUE(List().empty());
  Write("sys/class/tty/ttyS0/type", "4\n");
  Write("sys/class/tty/ttyS0/console", "Y\n");
  EXPECT_TRUE(List().empty());  // a machine whose only port is its console, like this one
}

}  // namespace
