// TVaComm through real pseudo-terminal pairs and the Linux backend: what the kernel does with the
// line state, "COMn" through a fake sysfs tree, the kernel's hang-up. What every backend does is
// the backend contract's (contract_pty_test.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "platform/comm/linux/termios2.h"
#include "platform/comm/tvacomm.h"
#include "tests/comm/comm_events.h"
#include "tests/tools/pty_pair.h"

namespace {

namespace fs = std::filesystem;

termios2 SlaveState(const PtyPair& pty) {
  termios2 state{};
  if (ioctl(pty.SlaveFd(), TCGETS2, &state) != 0) ADD_FAILURE() << "TCGETS2 on the slave failed";
  return state;
}

// A scratch directory that goes away with the test.
struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "serivox-comm-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

class PtyComm : public ::testing::Test {
protected:
  void SetUp() override { comm.DeviceName = pty.SlavePath(); }

  PtyPair pty;
  TVaComm comm;
  CommEvents events{comm};
};

TEST_F(PtyComm, OpenSetsARawLineAndCloseReleasesThePort) {
  comm.Open();
  ASSERT_TRUE(comm.Active());
  const termios2 state = SlaveState(pty);
  EXPECT_EQ(state.c_ospeed, 9600u);
  EXPECT_EQ(state.c_ispeed, 9600u);
  EXPECT_EQ(state.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(state.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(state.c_iflag & (ICRNL | IXON | ISTRIP | INPCK), 0u);
  EXPECT_EQ(state.c_oflag & OPOST, 0u);
  EXPECT_EQ(state.c_cc[VMIN], 0);
  EXPECT_EQ(state.c_cc[VTIME], 0);

  comm.Close();
  EXPECT_FALSE(comm.Active());
  comm.Close();  // closing a closed port does nothing
  comm.Open();   // lock and descriptor were released
  EXPECT_TRUE(comm.Active());
}

TEST_F(PtyComm, MissingDeviceNamesThePortTried) {
  TempDir empty;  // an empty sysfs and /dev: this machine has no port n
  struct Case {
    const char* name;
    std::string deviceName;
    int portNum;
    std::string expected;
  };
  const Case cases[] = {
      // a device given as a path is named by its path, not by the digits that end it
      {"path that does not exist", (empty.path / "ttyNone7").string(), 1,
       "Invalid port number (" + (empty.path / "ttyNone7").string() + ")"},
      {"%d in the name", (empty.path / "ttyNone%d").string(), 5,
       "Invalid port number (" + (empty.path / "ttyNone5").string() + ")"},
      {"other % signs in the name", (empty.path / "tty%s%x").string(), 5,
       "Invalid port number (" + (empty.path / "tty%s%x").string() + ")"},
      {"COMn beyond the machine's ports", "COM3", 1, "Invalid port number (COM3)"},
      {"COM%d beyond the machine's ports", "COM%d", 2, "Invalid port number (COM2)"},
  };
  comm.SetPorts(MakePortDirectory(empty.path.string()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    comm.DeviceName = c.deviceName;
    comm.PortNum = c.portNum;
    EXPECT_EQ(Message([&] { comm.Open(); }), c.expected);
    EXPECT_FALSE(comm.Active());
  }
}

TEST_F(PtyComm, ComNameOpensTheNthPortOfTheList) {
  TempDir root;
  fs::create_directories(root.path / "sys/class/tty/ttyUSB0");
  fs::create_directories(root.path / "sys/devices/usb1/1-1/1-1:1.0/ttyUSB0");
  fs::create_directory_symlink(root.path / "sys/devices/usb1/1-1/1-1:1.0/ttyUSB0",
                               root.path / "sys/class/tty/ttyUSB0/device");
  fs::create_directories(root.path / "dev");
  fs::create_symlink(pty.SlavePath(), root.path / "dev/ttyUSB0");
  comm.SetPorts(MakePortDirectory(root.path.string()));

  comm.DeviceName = "COM2";
  EXPECT_EQ(Message([&] { comm.Open(); }), "Invalid port number (COM2)");
  comm.DeviceName = "COM%d";
  comm.PortNum = 1;
  comm.Open();
  ASSERT_TRUE(comm.Active());
  pty.PeerWrite("via COM1");
  EXPECT_TRUE(WaitFor([&] { return events.received == "via COM1"; }));

  // a port picked in the list is named as the list names it
  TVaComm second;
  second.SetPorts(MakePortDirectory(root.path.string()));
  second.DeviceName = "COM%d";
  second.PortNum = 1;
  EXPECT_EQ(Message([&] { second.Open(); }), "Can't open device COM1");
}

TEST_F(PtyComm, AReconnectInsideAHandlerGoesOnWithTheNewOpen) {
  // each open takes a backend anew; the one whose watcher runs the handler stays until it returns
  int reports = 0;
  comm.OnRxChar = [&](QObject*, int) {
    ++reports;
    char byte = 0;
    while (comm.ReadChar(byte)) events.received += byte;
    if (reports == 1) {
      comm.Close();
      comm.Open();
    }
  };
  comm.Open();
  pty.PeerWrite("before");
  ASSERT_TRUE(WaitFor([&] { return reports == 1; }));
  EXPECT_TRUE(comm.Active());
  pty.PeerWrite(" after");
  EXPECT_TRUE(WaitFor([&] { return events.received == "before after"; }));
}

TEST_F(PtyComm, PeerHangUpClosesThePortAndIsReportedOnce) {
  comm.Open();
  pty.PeerWrite("ab");
  ASSERT_TRUE(WaitFor([&] { return events.received == "ab"; }));
  pty.HangUpPeer();
  ASSERT_TRUE(WaitFor([&] { return !events.hangUps.empty(); }));
  RunEvents();
  EXPECT_EQ(events.hangUps, std::vector<std::string>{"Read error (5), Input/output error"});
  EXPECT_FALSE(comm.Active());
  EXPECT_EQ(events.log.back(), "hangup");
}

// A pseudo-terminal keeps CRTSCTS but has no RTS or CTS to do it with: the connect is refused and
// the line left as it was. XON/XOFF is the line discipline's own, so it works on one.
TEST_F(PtyComm, RtsCtsIsRefusedAndXonXoffStopsAndStartsTheOutput) {
  comm.FlowControl = fcRtsCts;
  EXPECT_EQ(Message([&] { comm.Open(); }),
            "Error writing dcb (25), Inappropriate ioctl for device");
  EXPECT_FALSE(comm.Active());
  EXPECT_EQ(SlaveState(pty).c_cflag & CRTSCTS, 0U);

  comm.FlowControl = fcXonXoff;
  comm.Open();
  ASSERT_TRUE(comm.Active());
  const termios2 state = SlaveState(pty);
  EXPECT_EQ(state.c_iflag & (IXON | IXOFF | IXANY), static_cast<tcflag_t>(IXON | IXOFF));
  EXPECT_EQ(state.c_cc[VSTART], 0x11);
  EXPECT_EQ(state.c_cc[VSTOP], 0x13);

  // XOFF from the far end holds what we send until XON; neither is received as data
  comm.WriteTimeout = 0;
  pty.PeerWrite("\x13m");
  ASSERT_TRUE(WaitFor([&] { return events.received == "m"; }));  // the XOFF came before it
  EXPECT_FALSE(comm.WriteText("held"));
  RunEvents(200);
  EXPECT_EQ(pty.PeerRead(1, 300), "");
  pty.PeerWrite("\x11y");
  std::string resumed;  // sent from the event loop once the line takes bytes again
  EXPECT_TRUE(WaitFor([&] {
    resumed += pty.PeerRead(4 - resumed.size(), 10);
    return resumed.size() == 4;
  }));
  EXPECT_EQ(resumed, "held");
  EXPECT_TRUE(WaitFor([&] { return events.received == "my"; }));
}

}  // namespace
