// TVaComm over the Linux backend with a fake TtyIo underneath: the modem-line ioctls, the termios
// state it writes, and each errno at each step as the message the user sees (failures that a
// pseudo-terminal cannot produce).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "platform/comm/linux/serial_backend_linux.h"
#include "platform/comm/tvacomm.h"
#include "tests/comm/comm_events.h"
#include "tests/tools/fake_tty_io.h"

namespace {

// Drives TVaComm against one FakeTtyIo that the fixture hands to the backend and keeps hold of
// itself, so a test can plant an errno or a driver quirk before a call and look at the termios
// state, modem bits and open descriptors after it. The table-driven suites derive from this
// fixture and take their rows from the INSTANTIATE lists, where a row's name becomes the test's
// name. Settings made before Open are stored and written by it, so faults meant for the open must
// be in place first. Tests of events also need the event loop run, through WaitFor and RunEvents.
class FakeComm : public ::testing::Test {
protected:
  FakeComm() { comm.DeviceName = "/dev/ttyFake4"; }

  // Must be declared before comm: members are initialized in the order of declaration, and comm's
  // initializer passes io to the backend.
  std::shared_ptr<FakeTtyIo> io = std::make_shared<FakeTtyIo>();
  TVaComm comm{nullptr, MakeLinuxSerialBackend(io)};
};

TEST_F(FakeComm, ConnectSetsDtrAndClearsRtsAndTheSwitchesMoveThem) {
  // Starts from the reverse of what the connect must leave, RTS up and DTR down, so the one
  // comparison shows both that DTR is set and that RTS is cleared.
  io->modemBits = TIOCM_RTS;
  comm.Open();
  EXPECT_EQ(io->modemBits, TIOCM_DTR);
  comm.SetDTR(false);
  comm.SetRTS(true);
  EXPECT_EQ(io->modemBits, TIOCM_RTS);
  comm.SetDTR(true);
  EXPECT_EQ(io->modemBits, TIOCM_DTR | TIOCM_RTS);

  // applying line settings while open writes DTR enable and RTS disable again
  comm.SetBaudrate(br57600);
  EXPECT_EQ(io->modemBits, TIOCM_DTR);

  // With RTS already down from the rate change, this takes both bits to 0 before the close. Either
  // switch acting on the closed port would then show as a set bit.
  comm.SetDTR(false);
  comm.Close();
  comm.SetDTR(true);  // closed: nothing happens
  comm.SetRTS(true);
  EXPECT_EQ(io->modemBits, 0);
  comm.Open();
  EXPECT_EQ(io->modemBits, TIOCM_DTR);
}

TEST_F(FakeComm, WithoutModemLinesItConnectsAndTheSwitchesReportTheError) {
  // The 25 in the message is ENOTTY. With no flow control set, the connect puts up with it at the
  // modem lines, while EPERM at the same step fails the open (ModemLinesFailAtOpen). An explicit
  // switch still reports it, and the port stays open.
  io->hasModemLines = false;
  comm.Open();
  EXPECT_TRUE(comm.Active());
  const char* expected = "Error calling comm function (25), Inappropriate ioctl for device";
  EXPECT_EQ(Message([&] { comm.SetDTR(true); }), expected);
  EXPECT_EQ(Message([&] { comm.SetRTS(false); }), expected);
  EXPECT_TRUE(comm.Active());
}

// The kernel counts a UART's errors since its driver loaded: the port gives what rose since the
// connect, and a device that keeps no counts (a pseudo-terminal) says so rather than 0.
TEST_F(FakeComm, ErrorCountsAreThoseSinceTheConnectOrNone) {
  io->errorCounts = serial_icounter_struct{};
  // Non-zero before the open, so these must become the baseline: right after the connect, 7 - 7
  // and 1 - 1 have to read as 0.
  io->errorCounts->frame = 7;
  io->errorCounts->brk = 1;
  EXPECT_EQ(comm.ErrorCounts(), std::nullopt) << "closed";
  comm.Open();
  EXPECT_EQ(comm.ErrorCounts(), LineErrorCounts{});
  io->errorCounts->frame = 10;
  io->errorCounts->parity = 2;
  io->errorCounts->overrun = 1;
  io->errorCounts->buf_overrun = 4;
  io->errorCounts->brk = 2;
  // Framing errors give 10 - 7 = 3 and breaks 2 - 1 = 1. Parity, overrun and buffer overrun stood
  // at 0 at the connect, so they come through unchanged as 2, 1 and 4.
  EXPECT_EQ(comm.ErrorCounts(), (LineErrorCounts{3, 2, 1, 4, 1}));
  comm.Close();
  // Taken away while the port is closed, so the next open finds no counts to start from. The
  // baseline of the earlier connect must not be used in their place.
  io->errorCounts.reset();
  comm.Open();
  EXPECT_EQ(comm.ErrorCounts(), std::nullopt) << "a device that keeps no counts";
}

// One row of settings and the termios2 fields they must produce. The flag fields hold the full
// expected value within their mask, so a flag left set by mistake fails the test as much as a
// missing one.
struct LineCase {
  const char* name;
  TVaBaudrate rate;
  TVaDatabits databits;
  TVaStopbits stopbits;
  TVaParity parity;
  tcflag_t cflag;  // within CSIZE | CSTOPB | PARENB | PARODD | CMSPAR
  speed_t speed;
  tcflag_t speedBits;  // within CBAUD | CIBAUD: the rate's own constant, else the plain number
};
// BOTHER says that the speed is the number in c_ospeed or c_ispeed rather than a B constant. The
// input rate has its own field, IBSHIFT bits further up, so the marker has to be in both.
constexpr tcflag_t kPlainRate = BOTHER | (BOTHER << IBSHIFT);

class FakeLine : public FakeComm, public ::testing::WithParamInterface<LineCase> {};

TEST_P(FakeLine, TheWholeLineStateIsWritten) {
  const LineCase& c = GetParam();
  comm.SetBaudrate(c.rate);
  comm.SetDatabits(c.databits);
  comm.SetStopbits(c.stopbits);
  comm.SetParity(c.parity);
  // Dirties the state with input translation, output processing, hardware flow control and a
  // blocking VMIN. The checks after the open then show that these are cleared, not that they
  // happened to be off.
  io->state.c_iflag = ICRNL | IXON | INPCK | ISTRIP;
  io->state.c_oflag = OPOST;
  io->state.c_cflag |= CRTSCTS;
  io->state.c_cc[VMIN] = 1;
  comm.Open();
  const termios2& s = io->state;
  EXPECT_EQ(s.c_cflag & (CSIZE | CSTOPB | PARENB | PARODD | CMSPAR), c.cflag);
  EXPECT_EQ(s.c_cflag & (CBAUD | CIBAUD), c.speedBits);
  EXPECT_EQ(s.c_ospeed, c.speed);
  EXPECT_EQ(s.c_ispeed, c.speed);
  EXPECT_EQ(s.c_cflag & (CREAD | CLOCAL | CRTSCTS), static_cast<tcflag_t>(CREAD | CLOCAL));
  EXPECT_EQ(s.c_iflag, 0u);
  EXPECT_EQ(s.c_oflag & OPOST, 0u);
  EXPECT_EQ(s.c_lflag & (ICANON | ECHO), 0u);
  // VMIN and VTIME both 0 make a read return at once with whatever is there, possibly nothing. A
  // VMIN left at the 1 set above would let a read on a blocking descriptor wait for a byte.
  EXPECT_EQ(s.c_cc[VMIN], 0);
  EXPECT_EQ(s.c_cc[VTIME], 0);
}

// Rates with a B constant must use it, as 9600 with B9600. 14400, 56000 and 256000 have none and
// go in as plain numbers. With CMSPAR the parity bit is fixed and PARODD picks its value: set for
// mark, clear for space.
INSTANTIATE_TEST_SUITE_P(
    Settings, FakeLine,
    ::testing::Values(
        LineCase{"Rate110_8N1", br110, db8, sb1, paNone, CS8, 110, B110},
        LineCase{"Rate115200_8N1", br115200, db8, sb1, paNone, CS8, 115200, B115200},
        LineCase{"Rate3000000_8N1", br3000000, db8, sb1, paNone, CS8, 3000000, B3000000},
        LineCase{"Rate256000_8N1", br256000, db8, sb1, paNone, CS8, 256000, kPlainRate},
        LineCase{"Odd", br9600, db8, sb1, paOdd, CS8 | PARENB | PARODD, 9600, B9600},
        LineCase{"Even", br9600, db8, sb1, paEven, CS8 | PARENB, 9600, B9600},
        LineCase{"Mark", br9600, db8, sb1, paMark, CS8 | PARENB | PARODD | CMSPAR, 9600, B9600},
        LineCase{"Space", br9600, db8, sb1, paSpace, CS8 | PARENB | CMSPAR, 9600, B9600},
        LineCase{"FiveBitsTwoStop", br1200, db5, sb2, paNone, CS5 | CSTOPB, 1200, B1200},
        LineCase{"SixBits", br14400, db6, sb1, paNone, CS6, 14400, kPlainRate},
        LineCase{"SevenEvenTwo", br56000, db7, sb2, paEven, CS7 | CSTOPB | PARENB, 56000,
                 kPlainRate}),
    [](const auto& row) { return std::string(row.param.name); });

// Flow control in the termios state; under RTS/CTS the RTS line is the driver's: raised at the
// connect, never cleared by the component, refused to the switch.
struct FlowCase {
  const char* name;
  TVaFlowControl flow;
  tcflag_t cflag;  // within CRTSCTS
  tcflag_t iflag;  // the whole c_iflag
  int modemBits;   // after the connect and after a line change
};

class FakeFlow : public FakeComm, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(FakeFlow, IsWrittenWithTheLine) {
  const FlowCase& c = GetParam();
  comm.FlowControl = c.flow;
  // IXANY is in none of the expected values, so it has to be cleared even under XON/XOFF, where
  // IXON stays and IXOFF is added. CRTSCTS is set beforehand for the same reason: the rows without
  // RTS/CTS must remove it.
  io->state.c_iflag = IXON | IXANY;
  io->state.c_cflag |= CRTSCTS;
  // Deliberately not the usual 0x11 and 0x13: an untouched character can then be told from one
  // that was written.
  io->state.c_cc[VSTART] = 'q';
  io->state.c_cc[VSTOP] = 's';
  comm.Open();
  // A reference, not a copy, so the CRTSCTS check after the rate change below sees the state as
  // rewritten by that change.
  const termios2& s = io->state;
  EXPECT_EQ(s.c_cflag & CRTSCTS, c.cflag);
  EXPECT_EQ(s.c_iflag, c.iflag);
  // the usual characters under XON/XOFF; left as they were otherwise
  EXPECT_EQ(s.c_cc[VSTART], c.flow == fcXonXoff ? 0x11 : 'q');
  EXPECT_EQ(s.c_cc[VSTOP], c.flow == fcXonXoff ? 0x13 : 's');
  EXPECT_EQ(io->modemBits, c.modemBits);
  comm.SetBaudrate(br57600);
  EXPECT_EQ(io->modemBits, c.modemBits);
  EXPECT_EQ(s.c_cflag & CRTSCTS, c.cflag);

  if (c.flow == fcRtsCts) {
    // The refusal must come before the line is touched: the bits are compared again afterwards and
    // must still show DTR and RTS up.
    EXPECT_EQ(Message([&] { comm.SetRTS(false); }), "RTS is driven by the RTS/CTS flow control");
    EXPECT_EQ(io->modemBits, c.modemBits);
  } else {
    comm.SetRTS(true);
    EXPECT_EQ(io->modemBits, TIOCM_DTR | TIOCM_RTS);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flow, FakeFlow,
    ::testing::Values(FlowCase{"None", fcNone, 0, 0, TIOCM_DTR},
                      FlowCase{"RtsCts", fcRtsCts, CRTSCTS, 0, TIOCM_DTR | TIOCM_RTS},
                      FlowCase{"XonXoff", fcXonXoff, 0, IXON | IXOFF, TIOCM_DTR}),
    [](const auto& row) { return std::string(row.param.name); });

// A flow control the device cannot do is refused as any other line setting: the open fails and
// leaves the line as it was.
struct FlowRefusal {
  const char* name;
  TVaFlowControl flow;
  // Runs before the open and sets up only the fake; the line state to be preserved is put in after
  // it.
  std::function<void(FakeTtyIo&)> arrange;
  const char* expected;
};

class FakeFlowRefused : public FakeComm, public ::testing::WithParamInterface<FlowRefusal> {};

TEST_P(FakeFlowRefused, LikeAnyLineSetting) {
  const FlowRefusal& c = GetParam();
  comm.FlowControl = c.flow;
  c.arrange(*io);
  // Seven data bits differ from the eight an open writes by default, so a state that was written
  // and not put back would show in the comparison with before.
  io->state.c_cflag = CS7 | CREAD;
  const termios2 before = io->state;
  EXPECT_EQ(Message([&] { comm.Open(); }), c.expected);
  EXPECT_FALSE(comm.Active());
  EXPECT_EQ(io->openFds, 0);
  EXPECT_EQ(io->state.c_cflag, before.c_cflag);
  EXPECT_EQ(io->state.c_iflag, before.c_iflag);
}

INSTANTIATE_TEST_SUITE_P(
    Flow, FakeFlowRefused,
    ::testing::Values(
        // keeps CRTSCTS but has no lines to do it with, as a pseudo-terminal
        FlowRefusal{"RtsCtsWithoutModemLines", fcRtsCts,
                    [](FakeTtyIo& io) { io.hasModemLines = false; },
                    "Error writing dcb (25), Inappropriate ioctl for device"},
        FlowRefusal{"RtsCtsDropped", fcRtsCts,
                    [](FakeTtyIo& io) {
                      // No errno is planted in the rows that use alterOnSet. The fake changes the
                      // state being set, and the 22 (EINVAL) in the message stands for a line that
                      // did not take what was asked.
                      io.alterOnSet = [](termios2& s) { s.c_cflag &= ~tcflag_t{CRTSCTS}; };
                    },
                    "Error writing dcb (22), Invalid argument"},
        FlowRefusal{"XoffDropped", fcXonXoff,
                    [](FakeTtyIo& io) {
                      io.alterOnSet = [](termios2& s) { s.c_iflag &= ~tcflag_t{IXOFF}; };
                    },
                    "Error writing dcb (22), Invalid argument"},
        FlowRefusal{"OtherStopCharacter", fcXonXoff,
                    [](FakeTtyIo& io) { io.alterOnSet = [](termios2& s) { s.c_cc[VSTOP] = 0; }; },
                    "Error writing dcb (22), Invalid argument"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FakeComm, AnOpenPortIsRewrittenOnlyWhenAValueChanges) {
  comm.SetParity(paOdd);  // closed: stored only
  EXPECT_EQ(io->setCount, 0);
  comm.Open();
  EXPECT_EQ(io->setCount, 1);
  // Gives each setter the value already in force, which must cause no write: the count stays at 1
  // from the open until the stop bits really change, and then becomes 2.
  comm.SetBaudrate(comm.Baudrate());
  comm.SetDatabits(comm.Databits());
  comm.SetStopbits(comm.Stopbits());
  comm.SetParity(comm.Parity());
  EXPECT_EQ(io->setCount, 1);
  comm.SetStopbits(sb2);
  EXPECT_EQ(io->setCount, 2);
  EXPECT_TRUE(io->state.c_cflag & CSTOPB);
  EXPECT_TRUE(io->state.c_cflag & PARODD);  // the whole state goes in, not just the change
}

TEST_F(FakeComm, ARefusedStateIsTakenBackAndTheSettingInForceKept) {
  // Not the 9600 a new component starts with, so a fallback to the defaults after the refusal
  // would be noticed. The quirk is installed only after the open, which therefore succeeds.
  comm.SetBaudrate(br19200);
  comm.Open();
  // a driver that cannot do parity and quietly drops it
  io->alterOnSet = [](termios2& s) { s.c_cflag &= ~tcflag_t{PARENB | PARODD | CMSPAR}; };
  EXPECT_EQ(Message([&] { comm.SetParity(paOdd); }), "Error writing dcb (22), Invalid argument");
  // The setter must not keep the refused value: a stored paOdd would make the component disagree
  // with the line and would go out again with the next setting.
  EXPECT_EQ(comm.Parity(), paNone);
  EXPECT_EQ(comm.Baudrate(), br19200);
  EXPECT_TRUE(comm.Active());
  EXPECT_EQ(io->state.c_ospeed, 19200u);
  EXPECT_EQ(io->state.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
}

// Each message, from the errno the system gives at that step.
struct Failure {
  const char* name;
  std::function<void(FakeTtyIo&, TVaComm&)> arrange;  // before the action
  bool openFirst;                                     // action on an open port
  std::function<void(TVaComm&)> action;
  const char* expected;
};

class FakeFailure : public FakeComm, public ::testing::WithParamInterface<Failure> {};

TEST_P(FakeFailure, GivesTheMessage) {
  const Failure& f = GetParam();
  // For an action on an open port the fault is planted after the open; otherwise it would strike
  // there. TCFLSH, for one, is used by the open as well as by the purges.
  if (f.openFirst) comm.Open();
  f.arrange(*io, comm);
  EXPECT_EQ(Message([&] { f.action(comm); }), f.expected);
  if (f.openFirst) {
    EXPECT_TRUE(comm.Active());  // the port stays as it was
  } else {
    EXPECT_FALSE(comm.Active());
    EXPECT_EQ(io->openFds, 0);  // a failed open closes what it opened
  }
}

void Open(TVaComm& c) { c.Open(); }
// Makes the arrange step of a row that fails a single ioctl with the given errno. Both values are
// captured by copy, since the row runs long after this call has returned.
auto Ioctl(unsigned long request, int error) {
  return [request, error](FakeTtyIo& io, TVaComm&) { io.ioctlErrors[request] = error; };
}

// ENOENT, ENODEV and ENXIO read as a port that does not exist, while a refused or busy device
// reads as one that can't be opened. The same errno gives different texts at different steps: EIO
// from TCFLSH is about initializing buffers during the open, and EPERM from it about clearing them
// later. Texts are compared exactly, including the leading space of the EventMask ones.
INSTANTIATE_TEST_SUITE_P(
    Messages, FakeFailure,
    ::testing::Values(
        Failure{"OpenNoSuchFile", [](FakeTtyIo& io, TVaComm&) { io.openError = ENOENT; }, false,
                Open, "Invalid port number (/dev/ttyFake4)"},
        Failure{"OpenNoSuchDevice", [](FakeTtyIo& io, TVaComm&) { io.openError = ENODEV; }, false,
                Open, "Invalid port number (/dev/ttyFake4)"},
        Failure{"OpenNoSuchAddress", [](FakeTtyIo& io, TVaComm&) { io.openError = ENXIO; }, false,
                Open, "Invalid port number (/dev/ttyFake4)"},
        Failure{"OpenAccessDenied", [](FakeTtyIo& io, TVaComm&) { io.openError = EACCES; }, false,
                Open, "Can't open device /dev/ttyFake4"},
        Failure{"OpenBusy", [](FakeTtyIo& io, TVaComm&) { io.openError = EBUSY; }, false, Open,
                "Can't open device /dev/ttyFake4"},
        Failure{"LockHeld", [](FakeTtyIo& io, TVaComm&) { io.flockError = EWOULDBLOCK; }, false,
                Open, "Can't open device /dev/ttyFake4"},
        Failure{"ExclusiveRefused", Ioctl(TIOCEXCL, EBUSY), false, Open,
                "Can't open device /dev/ttyFake4"},
        Failure{"NameWithoutNumber",
                [](FakeTtyIo& io, TVaComm& c) {
                  io.openError = EACCES;
                  // The name has no place for a number, so PortNum 2 must appear neither in the
                  // name tried nor in the message.
                  c.DeviceName = "/dev/serial-adapter";
                  c.PortNum = 2;
                },
                false, Open, "Can't open device /dev/serial-adapter"},
        Failure{"ReadingState", Ioctl(TCGETS2, EIO), false, Open,
                "Error reading dcb (5), Input/output error"},
        Failure{"WritingState", Ioctl(TCSETS2, EINVAL), false, Open,
                "Error writing dcb (22), Invalid argument"},
        Failure{"DriverChangesTheRate",
                [](FakeTtyIo& io, TVaComm& c) {
                  // Asks for 128000 and is left with 115200, without an error from the ioctl. The
                  // open must notice the difference instead of running at the wrong speed.
                  c.SetBaudrate(br128000);
                  io.alterOnSet = [](termios2& s) { s.c_ospeed = s.c_ispeed = 115200; };
                },
                false, Open, "Error writing dcb (22), Invalid argument"},
        Failure{
            "DriverChangesReadTimeouts",
            [](FakeTtyIo& io, TVaComm&) { io.alterOnSet = [](termios2& s) { s.c_cc[VTIME] = 1; }; },
            false, Open, "Error setting timeouts (22), Invalid argument"},
        Failure{"ModemLinesFailAtOpen", Ioctl(TIOCMBIS, EPERM), false, Open,
                "Error writing dcb (1), Operation not permitted"},
        Failure{"FlushAtOpen", Ioctl(TCFLSH, EIO), false, Open,
                "Error initializing buffers (5), Input/output error"},
        Failure{"WatchAtOpen", [](FakeTtyIo& io, TVaComm&) { io.pollError = ENOMEM; }, false, Open,
                " Error setting EventMask (12), Cannot allocate memory"},
        Failure{"HungUpAtOpen", [](FakeTtyIo& io, TVaComm&) { io.pollExtraEvents = POLLHUP; },
                false, Open, " Error setting EventMask (5), Input/output error"},
        Failure{"SetDtr", Ioctl(TIOCMBIS, EPERM), true, [](TVaComm& c) { c.SetDTR(true); },
                "Error calling comm function (1), Operation not permitted"},
        Failure{"ClearRts", Ioctl(TIOCMBIC, EIO), true, [](TVaComm& c) { c.SetRTS(false); },
                "Error calling comm function (5), Input/output error"},
        Failure{"PurgeRead", Ioctl(TCFLSH, EPERM), true, [](TVaComm& c) { c.PurgeRead(); },
                "Error clearing buffers (1), Operation not permitted"},
        Failure{"PurgeWrite", Ioctl(TCFLSH, EPERM), true, [](TVaComm& c) { c.PurgeWrite(); },
                "Error clearing buffers (1), Operation not permitted"},
        Failure{"CloseCannotPurge", Ioctl(TCFLSH, EPERM), true, [](TVaComm& c) { c.Close(); },
                "Error clearing buffers (1), Operation not permitted"},
        Failure{"Write", [](FakeTtyIo& io, TVaComm&) { io.writeError = EPERM; }, true,
                [](TVaComm& c) { c.WriteText("abc"); }, "Write error (1), Operation not permitted"},
        Failure{"Read", [](FakeTtyIo& io, TVaComm&) { io.readError = EBADMSG; }, true,
                [](TVaComm& c) {
                  // EBADMSG goes to the caller of ReadChar and leaves the port open, unlike the
                  // EIO and ENODEV met by the watcher in FakeHangUp, which close it.
                  char byte = 0;
                  (void)c.ReadChar(byte);
                },
                "Read error (74), Bad message"},
        Failure{"RateChangeRefused",
                [](FakeTtyIo& io, TVaComm&) { io.ioctlErrors[TCSETS2] = EINVAL; }, true,
                [](TVaComm& c) { c.SetBaudrate(br300); },
                "Error writing dcb (22), Invalid argument"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FakeComm, CloseOfAVanishedDeviceStillCloses) {
  comm.Open();
  // The same step as in CloseCannotPurge, with EIO in place of EPERM. EPERM is reported and the
  // port stays open; EIO is swallowed, so that a device which has gone does not leave the port
  // stuck open.
  io->ioctlErrors[TCFLSH] = EIO;
  EXPECT_NO_THROW(comm.Close());
  EXPECT_FALSE(comm.Active());
  EXPECT_EQ(io->openFds, 0);
}

// The kernel queue is empty; whether the last character has left the shift register decides.
struct TransmitterCase {
  const char* name;
  bool hasLineStatus;
  unsigned lineStatus;
  int txEmptyAtOnce;  // OnTxEmpty reports while the line status stays as given
};

class FakeTransmitter : public FakeComm, public ::testing::WithParamInterface<TransmitterCase> {};

TEST_P(FakeTransmitter, TxEmptyWaitsForTheShiftRegister) {
  const TransmitterCase& c = GetParam();
  io->hasLineStatus = c.hasLineStatus;
  io->lineStatus = c.lineStatus;
  CommEvents events(comm);
  comm.Open();
  comm.WriteText("0123456789");
  if (c.txEmptyAtOnce > 0) {
    ASSERT_TRUE(WaitFor([&] { return events.Count("txempty") > 0; }));
  }
  // Gives the loop time for a report that should not come: a first one while the shift register is
  // still busy, or a second one where it was empty at once.
  RunEvents(50);
  EXPECT_EQ(events.Count("txempty"), c.txEmptyAtOnce);
  io->lineStatus = TIOCSER_TEMT;  // the last stop bit has gone out
  // Rows that have already reported pass straight through here. The run after it then shows that
  // the changed status brings no second report, so both kinds of row end at exactly 1.
  ASSERT_TRUE(WaitFor([&] { return events.Count("txempty") > 0; }));
  RunEvents(50);
  EXPECT_EQ(events.Count("txempty"), 1);
  EXPECT_EQ(io->written, "0123456789");
}

// Only TIOCSER_TEMT counts: with every other bit set and that one clear, the report must still
// wait. Without a line status to ask, the empty kernel queue is enough and the report comes at
// once.
INSTANTIATE_TEST_SUITE_P(
    LineStatus, FakeTransmitter,
    ::testing::Values(TransmitterCase{"TransmitterNotEmpty", true, 0, 0},
                      TransmitterCase{"TransmitterEmpty", true, TIOCSER_TEMT, 1},
                      TransmitterCase{"OtherBitsButNotEmpty", true, ~unsigned{TIOCSER_TEMT}, 0},
                      TransmitterCase{"NoLineStatusLikeAPty", false, 0, 1}),
    [](const auto& row) { return std::string(row.param.name); });

struct HangUpCase {
  const char* name;
  std::function<void(FakeTtyIo&)> vanish;
  const char* expected;
};

class FakeHangUp : public FakeComm, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(FakeHangUp, ClosesAndReportsOnce) {
  int guarded = 0;
  // Guard is handed the handler and must call it, or the hang-up would never reach events.
  // Counting the calls shows that the report went through the guard, and only once.
  comm.Guard = [&](const std::function<void()>& handler) {
    ++guarded;
    handler();
  };
  CommEvents events(comm);
  comm.Open();
  GetParam().vanish(*io);
  io->Feed("");  // wakes the watcher
  ASSERT_TRUE(WaitFor([&] { return !events.hangUps.empty(); }));
  RunEvents(50);
  EXPECT_EQ(events.hangUps, std::vector<std::string>{GetParam().expected});
  EXPECT_EQ(guarded, 1);
  EXPECT_FALSE(comm.Active());
  EXPECT_EQ(io->openFds, 0);
}

// A POLLHUP carries no errno of its own, so it is reported as EIO, with the same text as a failed
// read. During the open the same flag gives the EventMask error instead (HungUpAtOpen).
INSTANTIATE_TEST_SUITE_P(
    Ways, FakeHangUp,
    ::testing::Values(HangUpCase{"ReadFails", [](FakeTtyIo& io) { io.readError = EIO; },
                                 "Read error (5), Input/output error"},
                      HangUpCase{"DeviceRemoved", [](FakeTtyIo& io) { io.readError = ENODEV; },
                                 "Read error (19), No such device"},
                      HangUpCase{"PollSaysHangUp",
                                 [](FakeTtyIo& io) { io.pollExtraEvents = POLLHUP; },
                                 "Read error (5), Input/output error"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
