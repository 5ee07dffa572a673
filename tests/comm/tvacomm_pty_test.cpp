// TVaComm through real pseudo-terminal pairs and the POSIX backend.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/comm/termios2.h"
#include "platform/comm/tvacomm.h"
#include "tests/comm/comm_events.h"
#include "tests/tools/pty_pair.h"

namespace {

namespace fs = std::filesystem;

// TCGETS2 gives the speeds as plain numbers in c_ispeed and c_ospeed. If the call fails, the test
// is marked as failed but goes on with an all-zero state.
termios2 SlaveState(const PtyPair& pty) {
  termios2 state{};
  if (ioctl(pty.SlaveFd(), TCGETS2, &state) != 0) ADD_FAILURE() << "TCGETS2 on the slave failed";
  return state;
}

// /dev/pts/7 gives 7, the number that the error messages show as COM7.
int PtsNumber(const PtyPair& pty) {
  return std::stoi(pty.SlavePath().substr(pty.SlavePath().rfind('/') + 1));
}

// i * 7 alone repeats after 256 bytes; the added i / 251 shifts each further stretch, so a lost or
// swapped block shows. Byte 0 is 0, byte 1 is 7, and byte 256 is 1 (1792 + 1, low eight bits)
// where the plain product would give 0 again.
std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

// A scratch directory that goes away with the test.
struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "serivox-comm-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so it needs a writable buffer, and path
    // may be set only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// The members are destroyed in reverse order: the recorder, then the component, then the pair it
// has open. A test that assigns OnRxChar itself replaces the recorder's handler for received
// bytes, while txempty is still recorded.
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
  // Of these bits only CS8 may be set: 8 data bits, no parity, one stop bit and no hardware flow
  // control.
  EXPECT_EQ(state.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(state.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(state.c_iflag & (ICRNL | IXON | ISTRIP | INPCK), 0u);
  EXPECT_EQ(state.c_oflag & OPOST, 0u);
  // With VMIN and VTIME both 0, a read returns at once with whatever is there, so it can't block
  // the event loop.
  EXPECT_EQ(state.c_cc[VMIN], 0);
  EXPECT_EQ(state.c_cc[VTIME], 0);

  comm.Close();
  EXPECT_FALSE(comm.Active());
  comm.Close();  // closing a closed port does nothing
  comm.Open();   // lock and descriptor were released
  EXPECT_TRUE(comm.Active());
}

TEST_F(PtyComm, ClosedPortDoesNothing) {
  char byte = 0;
  EXPECT_FALSE(comm.ReadChar(byte));
  EXPECT_FALSE(comm.WriteText("abc"));
  EXPECT_NO_THROW(comm.PurgeRead());
  EXPECT_NO_THROW(comm.PurgeWrite());
  EXPECT_NO_THROW(comm.SetDTR(true));
  EXPECT_NO_THROW(comm.SetRTS(true));
  comm.SetBaudrate(br115200);  // stored for the next open
  comm.Open();
  EXPECT_EQ(SlaveState(pty).c_ospeed, 115200u);
  // The "abc" written while the port was closed must not come out after the open.
  EXPECT_EQ(pty.PeerRead(1, 50), "");
}

TEST_F(PtyComm, MissingDeviceNamesThePortTried) {
  TempDir empty;  // an empty sysfs and /dev: this machine has no port n
  struct Case {
    const char* name;
    std::string deviceName;
    int portNum;
    const char* expected;
  };
  // A path gives the number at its end, so ttyNone7 is reported as COM7 although PortNum is 1.
  // PortNum counts only where the name has %d: 5 gives COM5.
  const Case cases[] = {
      {"path that does not exist", (empty.path / "ttyNone7").string(), 1,
       "Invalid port number (COM7)"},
      {"%d in the name", (empty.path / "ttyNone%d").string(), 5, "Invalid port number (COM5)"},
      {"COMn beyond the machine's ports", "COM3", 1, "Invalid port number (COM3)"},
      {"COM%d beyond the machine's ports", "COM%d", 2, "Invalid port number (COM2)"},
  };
  comm.SysRoot = empty.path.string();
  comm.DevRoot = empty.path.string();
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
  // Follows the layout of sysfs, where the device entry of a tty links to the hardware behind it.
  // The entry of the same name under dev leads to the pseudo-terminal, so the port found in the
  // list can really be opened.
  fs::create_directory_symlink(root.path / "sys/devices/usb1/1-1/1-1:1.0/ttyUSB0",
                               root.path / "sys/class/tty/ttyUSB0/device");
  fs::create_directories(root.path / "dev");
  fs::create_symlink(pty.SlavePath(), root.path / "dev/ttyUSB0");
  comm.SysRoot = (root.path / "sys").string();
  comm.DevRoot = (root.path / "dev").string();

  // The list holds one port, so number 2 is already out of range.
  comm.DeviceName = "COM2";
  EXPECT_EQ(Message([&] { comm.Open(); }), "Invalid port number (COM2)");
  comm.DeviceName = "COM%d";
  comm.PortNum = 1;
  comm.Open();
  ASSERT_TRUE(comm.Active());
  // Bytes from the peer prove that COM1 led to this pair and not to a port of the machine.
  pty.PeerWrite("via COM1");
  EXPECT_TRUE(WaitFor([&] { return events.received == "via COM1"; }));
}

TEST_F(PtyComm, SecondOpenOfAHeldPortIsRefused) {
  // as root TIOCEXCL lets anyone in; the lock must still refuse
  comm.Open();
  TVaComm second;
  second.DeviceName = pty.SlavePath();
  EXPECT_EQ(Message([&] { second.Open(); }),
            "Can't open device COM" + std::to_string(PtsNumber(pty)));
  EXPECT_FALSE(second.Active());
  // The refused attempt must leave the first holder's port open, and the close that follows must
  // free it for the second component.
  EXPECT_TRUE(comm.Active());
  comm.Close();
  second.Open();
  EXPECT_TRUE(second.Active());
}

TEST_F(PtyComm, EveryRateReachesTheLineAtOpenAndWhileOpen) {
  for (int i = br110; i <= br256000; ++i) {
    const auto rate = static_cast<TVaBaudrate>(i);
    SCOPED_TRACE(BaudrateValue(rate));
    comm.Close();
    comm.SetBaudrate(rate);
    comm.Open();
    EXPECT_EQ(SlaveState(pty).c_ospeed, static_cast<speed_t>(BaudrateValue(rate)));
    EXPECT_EQ(SlaveState(pty).c_ispeed, static_cast<speed_t>(BaudrateValue(rate)));
    // Picks a rate that differs from the current one: the one before it, or the last one when i is
    // the first. Setting it and then the original again shows that both changes reach the open
    // line.
    const auto other = static_cast<TVaBaudrate>(i == br110 ? br256000 : i - 1);
    comm.SetBaudrate(other);
    EXPECT_EQ(SlaveState(pty).c_ospeed, static_cast<speed_t>(BaudrateValue(other)));
    comm.SetBaudrate(rate);
    EXPECT_EQ(SlaveState(pty).c_ospeed, static_cast<speed_t>(BaudrateValue(rate)));
  }
  // The loop takes its expected values from BaudrateValue itself, so a wrong number in there would
  // pass unnoticed. These three are checked against literals.
  EXPECT_EQ(BaudrateValue(br14400), 14400);
  EXPECT_EQ(BaudrateValue(br56000), 56000);
  EXPECT_EQ(BaudrateValue(br128000), 128000);
}

TEST_F(PtyComm, TwoStopBitsAreKept) {
  comm.SetStopbits(sb2);
  comm.Open();
  EXPECT_TRUE(SlaveState(pty).c_cflag & CSTOPB);
  comm.SetStopbits(sb1);
  EXPECT_FALSE(SlaveState(pty).c_cflag & CSTOPB);
}

// A pseudo-terminal drops parity and forces 8 data bits; Linux has no 4 data bits and no 1.5
// stop bits. Each is refused, at open and on an open port.
struct Refused {
  // Also serves as the name of the test in the listing, so it must be unique and made of letters,
  // digits or underscores.
  const char* name;
  TVaDatabits databits;
  TVaStopbits stopbits;
  TVaParity parity;
};

class PtyRefused : public PtyComm, public ::testing::WithParamInterface<Refused> {
protected:
  // On an open port each setter writes to the line and may throw, which skips the setters after
  // it. The rows therefore differ from 8 data bits, one stop bit and no parity in one value only;
  // with two, the second would never be stored and the check that the pick stays would fail.
  void Pick(const Refused& r) {
    comm.SetDatabits(r.databits);
    comm.SetStopbits(r.stopbits);
    comm.SetParity(r.parity);
  }
};

constexpr const char* kRefusedMessage = "Error writing dcb (22), Invalid argument";

TEST_P(PtyRefused, AtOpenTheMessageAndThePortStaysClosed) {
  comm.SetBaudrate(br19200);
  // On a closed port the setters only store the values, so the refusal comes from Open.
  Pick(GetParam());
  EXPECT_EQ(Message([&] { comm.Open(); }), kRefusedMessage);
  EXPECT_FALSE(comm.Active());
  // the descriptor and its lock were given back
  Pick({"", db8, sb1, paNone});
  // Opens only if the failed attempt left neither the device nor its lock held.
  comm.Open();
  EXPECT_TRUE(comm.Active());
}

TEST_P(PtyRefused, OnAnOpenPortTheMessageAndThePickStays) {
  comm.SetBaudrate(br19200);
  comm.Open();
  const Refused& r = GetParam();
  EXPECT_EQ(Message([&] { Pick(r); }), kRefusedMessage);
  EXPECT_TRUE(comm.Active());
  // The component keeps the refused value although the line did not take it, so from here on its
  // settings and the line's state differ.
  EXPECT_EQ(comm.Databits(), r.databits);
  EXPECT_EQ(comm.Stopbits(), r.stopbits);
  EXPECT_EQ(comm.Parity(), r.parity);
  // the line still runs as before
  const termios2 state = SlaveState(pty);
  EXPECT_EQ(state.c_ospeed, 19200u);
  EXPECT_EQ(state.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
  // a rate change tries the refused value again and fails the same way
  EXPECT_EQ(Message([&] { comm.SetBaudrate(br9600); }), kRefusedMessage);
}

INSTANTIATE_TEST_SUITE_P(Settings, PtyRefused,
                         ::testing::Values(Refused{"OddParity", db8, sb1, paOdd},
                                           Refused{"EvenParity", db8, sb1, paEven},
                                           Refused{"MarkParity", db8, sb1, paMark},
                                           Refused{"SpaceParity", db8, sb1, paSpace},
                                           Refused{"SevenDataBits", db7, sb1, paNone},
                                           Refused{"FiveDataBits", db5, sb1, paNone},
                                           Refused{"FourDataBits", db4, sb1, paNone},
                                           Refused{"OneAndAHalfStopBits", db8, sb15, paNone}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(PtyComm, EveryByteValuePassesBothWays) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  comm.Open();
  // The values include control characters such as 3, 4, 13, 17 and 19, which a line that is not
  // raw would act on or change. Sending the set twice shows that input goes on after each of them.
  pty.PeerWrite(all + all);
  EXPECT_TRUE(WaitFor([&] { return events.received.size() >= 512; }));
  EXPECT_EQ(events.received, all + all);

  EXPECT_TRUE(comm.WriteText(all));
  EXPECT_EQ(pty.PeerRead(256), all);
  EXPECT_TRUE(events.senderOk);
}

TEST_F(PtyComm, CountIsWhatWaitsAndRxComesBeforeTxEmpty) {
  comm.Open();
  pty.PeerWrite(std::string(100, 'a'));
  // Waits until all 100 bytes are in the kernel's queue before events run, so they come as one
  // report, rx100, and not in pieces.
  ASSERT_TRUE(pty.WaitSlaveInput(100));
  // Input and the finished write are now both due, and the log shows which one is reported first.
  comm.WriteText("x");
  ASSERT_TRUE(WaitFor([&] { return events.Count("txempty") == 1; }));
  EXPECT_EQ(events.log, (std::vector<std::string>{"rx100", "txempty"}));
  EXPECT_EQ(pty.PeerRead(1), "x");
}

TEST_F(PtyComm, OneTxEmptyAfterEachWriteEvenAnEmptyOne) {
  comm.Open();
  Settle(20);
  EXPECT_EQ(events.log, std::vector<std::string>{});  // nothing written, nothing to report
  comm.WriteText("hello");
  ASSERT_TRUE(WaitFor([&] { return events.Count("txempty") == 1; }));
  EXPECT_EQ(pty.PeerRead(5), "hello");
  comm.WriteText("");  // the busy indicator waits for this report too
  ASSERT_TRUE(WaitFor([&] { return events.Count("txempty") == 2; }));
  // Leaves time for a surplus report before the count is checked again.
  Settle(50);
  EXPECT_EQ(events.Count("txempty"), 2);
}

// A row sets the write's time limit and whether the peer reads during the write. Without a limit
// (-1) the peer has to read, or WriteText would wait for room that never comes.
struct TimeoutCase {
  const char* name;
  int writeTimeout;
  bool peerReadsDuringWrite;
  bool expectedResult;
};

class PtyWriteTimeout : public PtyComm, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(PtyWriteTimeout, EveryByteArrivesInOrder) {
  // far more than the pseudo-terminal holds while nobody reads the other end
  const std::string data = Pattern(std::size_t{300} * 1024);
  comm.WriteTimeout = GetParam().writeTimeout;
  comm.Open();
  // Holds the reader back until the write has returned, except in the row without a limit, where
  // it starts at once.
  std::atomic<bool> go{GetParam().peerReadsDuringWrite};
  std::string got;
  std::thread reader([&] {
    while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    got = pty.PeerRead(data.size(), 5000);
  });
  // False means that the bytes were not all taken in time, not that they are lost: the rest goes
  // out while events run below, and the peer must still get all 307200 bytes.
  EXPECT_EQ(comm.WriteText(data), GetParam().expectedResult);
  go = true;
  EXPECT_TRUE(WaitFor([&] { return events.Count("txempty") == 1; }, 10000));
  // got belongs to the reader thread until this join; look at it only afterwards.
  reader.join();
  EXPECT_EQ(got.size(), data.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print 300 KB twice.
  EXPECT_TRUE(got == data);
}

INSTANTIATE_TEST_SUITE_P(Timeouts, PtyWriteTimeout,
                         ::testing::Values(TimeoutCase{"TimesOut", 30, false, false},
                                           TimeoutCase{"NoWait", 0, false, false},
                                           TimeoutCase{"NoLimit", -1, true, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(PtyComm, WriteAfterATimeOutQueuesBehindTheWaitingBytes) {
  const std::string first = Pattern(std::size_t{100} * 1024);
  comm.WriteTimeout = 0;
  comm.Open();
  EXPECT_FALSE(comm.WriteText(first));
  // With no wait allowed, even four bytes count as not written while the first block is still
  // queued, yet they must follow it and not overtake it.
  EXPECT_FALSE(comm.WriteText("tail"));
  std::string got;
  // Started after both writes, so the order it sees comes from the component's queue. It asks for
  // 102400 + 4 bytes.
  std::thread reader([&] { got = pty.PeerRead(first.size() + 4, 5000); });
  EXPECT_TRUE(WaitFor([&] { return events.Count("txempty") >= 1; }, 10000));
  reader.join();
  EXPECT_TRUE(got == first + "tail");
}

TEST_F(PtyComm, PurgeReadDiscardsTheBufferAndTheKernelQueue) {
  TVaComm& c = comm;
  // Takes the place of the fixture's recorder, whose handler would empty the buffer at each
  // report.
  CommEvents countOnly(c, false);  // the handler leaves the bytes in the component's buffer
  c.Open();
  pty.PeerWrite("abc");
  ASSERT_TRUE(WaitFor([&] { return countOnly.RxCount() == 1; }));
  pty.PeerWrite("xyz");
  // No events run here, so "xyz" stays in the kernel's queue while "abc" is already in the
  // component's buffer. The purge below has to clear both places.
  ASSERT_TRUE(pty.WaitSlaveInput(3));
  c.PurgeRead();
  char byte = 0;
  EXPECT_FALSE(c.ReadChar(byte));
  pty.PeerWrite("d");
  ASSERT_TRUE(WaitFor([&] { return countOnly.RxCount() == 2; }));
  // The second report counts 1, for "d" alone; anything left of the earlier six bytes would make
  // it larger.
  EXPECT_EQ(countOnly.log, (std::vector<std::string>{"rx3", "rx1"}));
  EXPECT_TRUE(c.ReadChar(byte));
  EXPECT_EQ(byte, 'd');
}

TEST_F(PtyComm, PurgeWriteDropsWhatWasNotYetTaken) {
  const std::string data = Pattern(std::size_t{200} * 1024);
  comm.WriteTimeout = 0;
  comm.Open();
  EXPECT_FALSE(comm.WriteText(data));
  comm.PurgeWrite();
  // The kernel had taken a part before the purge, and that part may still arrive. It must be
  // shorter than the data and match its beginning, with no gap.
  const std::string got = pty.PeerRead(data.size(), 300);
  EXPECT_LT(got.size(), data.size());
  EXPECT_TRUE(data.compare(0, got.size(), got) == 0);
  // the queue is empty now, and the busy indicator hears of it
  EXPECT_TRUE(WaitFor([&] { return events.Count("txempty") == 1; }));
}

TEST_F(PtyComm, NoReportAfterClose) {
  comm.Open();
  pty.PeerWrite("waiting");
  // At this point received bytes are waiting, and the write below makes a txempty due as well.
  // Close comes before events run, so neither may be reported.
  ASSERT_TRUE(pty.WaitSlaveInput(7));
  comm.WriteText("sent");
  comm.Close();
  pty.PeerWrite("more");
  Settle();
  EXPECT_EQ(events.log, std::vector<std::string>{});
}

TEST_F(PtyComm, CloseInsideAHandlerEndsTheReports) {
  comm.OnRxChar = [&](QObject*, int) {
    events.log.push_back("rx");
    comm.Close();
    char byte = 0;
    // Both bytes were still unread, but after Close the component gives none of them out.
    EXPECT_FALSE(comm.ReadChar(byte));
  };
  comm.Open();
  pty.PeerWrite("ab");
  ASSERT_TRUE(pty.WaitSlaveInput(2));
  // Makes a txempty due too, which the Close inside the handler must cancel; the log may hold
  // nothing but the one "rx".
  comm.WriteText("x");
  ASSERT_TRUE(WaitFor([&] { return !events.log.empty(); }));
  pty.PeerWrite("cd");
  Settle();
  EXPECT_EQ(events.log, std::vector<std::string>{"rx"});
  EXPECT_FALSE(comm.Active());
}

TEST_F(PtyComm, PeerHangUpClosesThePortAndIsReportedOnce) {
  comm.Open();
  pty.PeerWrite("ab");
  ASSERT_TRUE(WaitFor([&] { return events.received == "ab"; }));
  pty.HangUpPeer();
  ASSERT_TRUE(WaitFor([&] { return !events.hangUps.empty(); }));
  Settle();
  // On Linux, reading a slave whose master is gone fails with error 5, EIO, and the text is built
  // from that.
  EXPECT_EQ(events.hangUps, std::vector<std::string>{"Read error (5), Input/output error"});
  EXPECT_FALSE(comm.Active());
  EXPECT_EQ(events.log.back(), "hangup");
}

TEST_F(PtyComm, EveryReportRunsThroughTheGuard) {
  std::vector<std::string> caught;
  int guarded = 0;
  comm.Guard = [&](const std::function<void()>& handler) {
    ++guarded;
    try {
      handler();
    } catch (const std::exception& error) {
      caught.push_back(error.what());
    }
  };
  // Replaces the recorder's handler, so the bytes are added to events.received by hand. The throw
  // comes after the reading, so no byte is lost with it.
  comm.OnRxChar = [&](QObject*, int) {
    char byte = 0;
    while (comm.ReadChar(byte)) events.received += byte;
    throw EVaCommError("from the handler");
  };
  comm.Open();
  pty.PeerWrite("1");
  ASSERT_TRUE(WaitFor([&] { return caught.size() == 1; }));
  comm.WriteText("x");
  ASSERT_TRUE(WaitFor([&] { return events.Count("txempty") == 1; }));
  pty.PeerWrite("2");  // watching goes on after a handler failed
  ASSERT_TRUE(WaitFor([&] { return caught.size() == 2; }));
  EXPECT_EQ(events.received, "12");
  // Two reports of received bytes and one txempty.
  EXPECT_EQ(guarded, 3);

  // without a guard the component drops the exception and carries on
  comm.Guard = nullptr;
  pty.PeerWrite("3");
  EXPECT_TRUE(WaitFor([&] { return events.received == "123"; }));
  // Arrives only if the exception thrown for "3" neither escaped nor stopped the watching.
  pty.PeerWrite("4");
  EXPECT_TRUE(WaitFor([&] { return events.received == "1234"; }));
}

}  // namespace
