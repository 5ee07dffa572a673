// The command line, through the real program: options, the port list on a fake tree, a device and
// a receive log on a pseudo-terminal, a setup file at start.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/comm/linux/termios2.h"
#include "tests/tools/pty_pair.h"
#include "tests/tools/scripted_server.h"
#include "tests/tools/ser2net_server.h"
#include "tests/tools/wait_until.h"

namespace {

namespace fs = std::filesystem;

struct Finished {
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs the program to its end. A platform plugin that does not exist makes any attempt to open a
// window fail loudly.
Finished RunProgram(const QStringList& arguments, const QString& platform = "no-such-platform") {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", platform);
  process.setProcessEnvironment(environment);
  process.start(SERIVOX_BINARY, arguments);
  process.waitForFinished(10000);
  Finished run;
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct OptionCase {
  const char* name;
  QStringList arguments;
  int exitCode;
  const char* outHolds;  // nullptr: standard output stays empty
  bool oneErrorLine;     // else standard error stays empty
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, PrintOrRefuseWithoutAWindow) {
  const OptionCase& c = GetParam();
  const Finished run = RunProgram(c.arguments);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
  if (c.outHolds)
    EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.outHolds))) << run.out.toStdString();
  else
    EXPECT_EQ(run.out, QString());
  if (c.oneErrorLine) {
    EXPECT_TRUE(run.err.endsWith(u'\n')) << run.err.toStdString();
    EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
  } else {
    EXPECT_EQ(run.err, QString());
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Options,
    ::testing::Values(
        OptionCase{"Help", {"--help"}, 0, "--list-ports", false},
        OptionCase{"HelpNamesTheLog", {"-h"}, 0, "--log <FILE>", false},
        OptionCase{"HelpKeepsTheArgumentWhole",
                   {"--help"},
                   0,
                   "\n  DEVICE | SETUP.cst  A device to connect to",
                   false},
        OptionCase{"Version", {"--version"}, 0, "Serivox 0.1", false},
        OptionCase{"UnknownOption", {"--bogus"}, 2, nullptr, true},
        OptionCase{"LogWithoutFile", {"--log"}, 2, nullptr, true},
        OptionCase{"HelpNamesTheRate", {"--help"}, 0, "--baud <RATE>", false},
        OptionCase{"BaudNotANumber", {"--baud", "fast"}, 2, nullptr, true},
        OptionCase{"BaudZero", {"--baud", "0"}, 2, nullptr, true},
        // a setup file could not tell so low a rate from a list position
        OptionCase{"BaudBelowTheList", {"--baud", "75"}, 2, nullptr, true},
        OptionCase{"BaudTooLarge", {"--baud", "99999999999"}, 2, nullptr, true},
        OptionCase{"MissingFile", {"/nonexistent/setup.cst"}, 2, nullptr, true},
        OptionCase{"TwoFiles", {"/etc/hostname", "/etc/passwd"}, 2, nullptr, true},
        OptionCase{"TwoDevices", {"/dev/null", "/dev/zero"}, 2, nullptr, true},
        OptionCase{"ThreeArguments", {"/etc/hostname", "/dev/null", "/dev/zero"}, 2, nullptr, true},
        OptionCase{"NetworkPortWithoutNumber", {"rfc2217://127.0.0.1"}, 2, nullptr, true},
        OptionCase{"ListPortsWithADevice", {"--list-ports", "/dev/null"}, 2, nullptr, true},
        OptionCase{"HelpNamesTheFlow", {"--help"}, 0, "--flow <MODE>", false},
        OptionCase{"FlowUnknown", {"--flow", "hardware"}, 2, nullptr, true},
        OptionCase{"FlowWithoutMode", {"--flow"}, 2, nullptr, true},
        // a raw connection carries no flow control
        OptionCase{"FlowOverRawTcp", {"--flow", "xonxoff", "tcp://127.0.0.1:9"}, 2, nullptr, true},
        OptionCase{"ListPortsWithFlow", {"--list-ports", "--flow", "none"}, 2, nullptr, true},
        OptionCase{"HelpNamesTheLineEnd", {"--help"}, 0, "--line-end <END>", false},
        OptionCase{"HelpListsTheWindowCommands",
                   {"--help"},
                   0,
                   "Transmit window, right-click: Line End (None, CR, LF, CR LF), Flow Control",
                   false},
        OptionCase{"LineEndUnknown", {"--line-end", "lfcr"}, 2, nullptr, true},
        OptionCase{"ListPortsWithFreeWindow", {"--list-ports", "--free-window"}, 2, nullptr, true}),
    [](const auto& row) { return std::string(row.param.name); });

// A tree with a console, an empty UART slot, one real UART and a USB adapter.
class FakeRoot : public ::testing::Test {
protected:
  void Link(const fs::path& target, const fs::path& link) {
    fs::create_directories(root / target);
    fs::create_directories((root / link).parent_path());
    fs::create_directory_symlink(root / target, root / link);
  }
  void Write(const fs::path& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  }
  void Uart(const std::string& name, const std::string& type) {
    Link("sys/devices/platform/serial8250/tty/" + name, "sys/class/tty/" + name);
    Link("sys/devices/platform/serial8250", "sys/class/tty/" + name + "/device");
    Write("sys/class/tty/" + name + "/type", type + "\n");
  }
  void Build() {
    Uart("ttyS0", "4");
    Write("sys/class/tty/ttyS0/console", "Y\n");
    Uart("ttyS1", "0");
    Uart("ttyS2", "4");
    const fs::path usb = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-4";
    Link(usb / "1-4:1.0/ttyUSB0/tty/ttyUSB0", "sys/class/tty/ttyUSB0");
    Link(usb / "1-4:1.0/ttyUSB0", "sys/class/tty/ttyUSB0/device");
    Write(usb / "manufacturer", "FTDI\n");
    Write(usb / "product", "FT232R USB UART\n");
    Link("sys/devices/virtual/tty/tty0", "sys/class/tty/tty0");
  }

  QTemporaryDir dir;
  fs::path root{dir.path().toStdString()};
};

TEST_F(FakeRoot, ListPortsPrintsOneLinePerPort) {
  Build();
  const Finished run =
      RunProgram({"--list-ports", "--root", QString::fromStdString(root.string())});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QString dev = QString::fromStdString((root / "dev").string());
  EXPECT_EQ(run.out,
            "COM1\t" + dev + "/ttyS2\t\n" + "COM2\t" + dev + "/ttyUSB0\tFTDI FT232R USB UART\n");
  EXPECT_EQ(run.err, QString());
}

// The program in the offscreen platform, ended as a signal ends it: the port closed, the log out.
class RunningProgram {
public:
  explicit RunningProgram(const QStringList& arguments, const QString& program = SERIVOX_BINARY) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForStarted(5000);
  }
  ~RunningProgram() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
  // True once the program holds the device open.
  bool Holds(const std::string& device) const {
    std::error_code error;
    const fs::path fds = "/proc/" + std::to_string(process.processId()) + "/fd";
    for (fs::directory_iterator it(fds, error), end; !error && it != end; it.increment(error)) {
      std::error_code linkError;
      if (fs::read_symlink(it->path(), linkError) == device) return true;
    }
    return false;
  }
  int Terminate() {
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  QProcess process;
};

TEST(ConnectAndLog, EveryByteValueReachesTheLogUnchanged) {
  QTemporaryDir dir;
  const fs::path logFile = dir.path().toStdString() + "/received.log";
  std::ofstream(logFile, std::ios::binary) << "earlier\n";  // the log appends
  PtyPair pty;
  RunningProgram program({"--connect", "--log", QString::fromStdString(logFile.string()),
                          QString::fromStdString(pty.SlavePath())});
  ASSERT_TRUE(WaitUntil([&] { return program.Holds(pty.SlavePath()); }, 10000));
  // a connect sets the line raw and then empties its queues: bytes must come after both
  ASSERT_TRUE(WaitUntil(
      [&] {
        termios2 line{};
        return ioctl(pty.SlaveFd(), TCGETS2, &line) == 0 && (line.c_lflag & ICANON) == 0;
      },
      10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  std::string sent;
  for (int round = 0; round < 64; ++round)
    for (int value = 0; value < 256; ++value) sent.push_back(static_cast<char>(value ^ round));
  pty.PeerWrite(sent);
  // still connected: the log catches up by itself within a moment
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(logFile).size() == 8 + sent.size(); }, 15000));
  // the lock file other serial tools honour, held while connected and gone at exit
  const fs::path lock =
      "/run/lock/LCK..pts_" + pty.SlavePath().substr(pty.SlavePath().rfind('/') + 1);
  const bool lockDir = access("/run/lock", W_OK) == 0;
  if (lockDir) {
    EXPECT_TRUE(fs::exists(lock));
  }
  EXPECT_EQ(program.Terminate(), 0);
  if (lockDir) {
    EXPECT_FALSE(fs::exists(lock));
  }
  EXPECT_TRUE(ReadFile(logFile) == "earlier\n" + sent);
}

// --baud: a rate of the list is picked, any other is added to the list and picked.
class StartRate : public ::testing::TestWithParam<unsigned> {};

TEST_P(StartRate, ReachesTheLineAtTheConnect) {
  PtyPair pty;
  RunningProgram program({"--connect", "--baud", QString::number(GetParam()),
                          QString::fromStdString(pty.SlavePath())});
  termios2 line{};
  EXPECT_TRUE(WaitUntil(
      [&] { return ioctl(pty.SlaveFd(), TCGETS2, &line) == 0 && line.c_ospeed == GetParam(); },
      10000));
  EXPECT_EQ(line.c_ospeed, GetParam());
  EXPECT_EQ(program.Terminate(), 0);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, StartRate, ::testing::Values(250000u, 921600u),
                         [](const auto& row) { return "Rate" + std::to_string(row.param); });

// --flow: the connect writes it with the line.
TEST(StartFlow, XonXoffReachesTheLineAtTheConnect) {
  PtyPair pty;
  RunningProgram program(
      {"--connect", "--flow", "xonxoff", QString::fromStdString(pty.SlavePath())});
  termios2 line{};
  EXPECT_TRUE(WaitUntil(
      [&] {
        return ioctl(pty.SlaveFd(), TCGETS2, &line) == 0 &&
               (line.c_iflag & (IXON | IXOFF)) == static_cast<tcflag_t>(IXON | IXOFF);
      },
      10000));
  EXPECT_EQ(program.Terminate(), 0);
}

// A flow control chosen in the window at an earlier start is read from the configuration folder
// and written with the line at the connect; --flow overrides it for its run and leaves the file.
TEST(StartFlow, AKeptFlowControlReachesTheLineAndTheCommandLineOverridesIt) {
  QTemporaryDir config;
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  ASSERT_TRUE(QDir(config.path()).mkpath("serivox"));
  const std::string file = config.path().toStdString() + "/serivox/serivox.ini";
  std::ofstream(file) << "[General]\nflow=xonxoff\n";
  const auto flowAtConnect = [&](const QStringList& options) {
    PtyPair pty;
    RunningProgram program(QStringList{"--connect"} + options +
                           QStringList{QString::fromStdString(pty.SlavePath())});
    termios2 line{};
    EXPECT_TRUE(WaitUntil([&] { return program.Holds(pty.SlavePath()); }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ioctl(pty.SlaveFd(), TCGETS2, &line), 0);
    EXPECT_EQ(program.Terminate(), 0);
    return line.c_iflag & (IXON | IXOFF);
  };
  EXPECT_EQ(flowAtConnect({}), static_cast<tcflag_t>(IXON | IXOFF));
  EXPECT_EQ(flowAtConnect({"--flow", "none"}), 0U);
  EXPECT_EQ(ReadFile(file), "[General]\nflow=xonxoff\n");
  qputenv("XDG_CONFIG_HOME", saved);
}

// A port on another machine is named where a device path is: DEVICE, with --connect and --log.
TEST(ConnectAndLog, APortBehindSer2NetIsReachedAndLoggedAsADeviceIs) {
  Ser2NetServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  QTemporaryDir dir;
  const fs::path logFile = dir.path().toStdString() + "/received.log";
  RunningProgram program({"--connect", "--log", QString::fromStdString(logFile.string()),
                          QString::fromStdString(server.Device())});
  // connected once the program's rate (the list's first, 110) has reached the pseudo-terminal;
  // its purge follows at once
  ASSERT_TRUE(WaitUntil(
      [&] {
        termios2 line{};
        return ioctl(server.Pty().SlaveFd(), TCGETS2, &line) == 0 && line.c_ospeed == 110;
      },
      10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  std::string sent;
  for (int round = 0; round < 16; ++round)
    for (int value = 0; value < 256; ++value) sent.push_back(static_cast<char>(value ^ round));
  server.Pty().PeerWrite(sent);
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(logFile).size() == sent.size(); }, 15000));
  EXPECT_EQ(program.Terminate(), 0);
  EXPECT_TRUE(ReadFile(logFile) == sent);
}

// The system's request to end while a connect waits for a server that takes the connection and
// never answers (the connect's own time is 5 s): the program ends at once, as Exit ends it (the
// bound here is generous).
TEST(ConnectAndLog, SigtermDuringAConnectEndsTheProgramAtOnce) {
  std::atomic<bool> accepted{false};
  ScriptedServer server([&](int, const std::atomic<bool>& stop) {
    accepted = true;
    Hold(stop);
  });
  RunningProgram program({"--connect", QString::fromStdString(server.Device())});
  ASSERT_TRUE(WaitUntil([&] { return accepted.load(); }, 10000));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(program.Terminate(), 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("SIGTERM during a connect: the program ended after %.2f s\n", seconds);
  EXPECT_LT(seconds, 2.0);
}

// A device path whose bytes are no UTF-8 is opened as it is, not as Qt would decode it.
TEST(ConnectAndLog, DevicePathThatIsNoUtf8IsOpened) {
  QTemporaryDir dir;
  PtyPair pty;
  const std::string link = dir.path().toStdString() + "/tty\xFF\xFE";
  ASSERT_EQ(::symlink(pty.SlavePath().c_str(), link.c_str()), 0);
  // the shell hands the bytes on as they are; QProcess would hand its arguments on as UTF-8
  RunningProgram program({"-c", "exec \"$0\" --connect \"$1$(printf '\\377\\376')\"",
                          SERIVOX_BINARY, dir.path() + "/tty"},
                         "/bin/sh");
  EXPECT_TRUE(WaitUntil([&] { return program.Holds(pty.SlavePath()); }, 10000));
  EXPECT_EQ(program.Terminate(), 0);
  ::unlink(link.c_str());  // a name that QTemporaryDir could not remove
}

TEST_F(FakeRoot, SetupFileFromTheCommandLineIsLoadedBeforeConnecting) {
  Build();
  // COM1 of the fake tree is the pseudo-terminal
  PtyPair pty;
  fs::create_directories(root / "dev");
  fs::create_symlink(pty.SlavePath(), root / "dev/ttyS2");
  const fs::path setup = root / "fast.cst";
  // the start-up setup but for the baud rate list at "115200" and a lone LF per line
  std::ofstream(setup, std::ios::binary)
      << "1\n-2147483640\n-16\nMS Sans Serif\n0\n12\ny\ny\nn\nn\n0\n12\n4\n0\n0\n-U\n-U\n"
         "Normal\nNormal\n1000\n1000\n";
  RunningProgram program({"--root", QString::fromStdString(root.string()), "--connect",
                          QString::fromStdString(setup.string())});
  ASSERT_TRUE(WaitUntil([&] { return program.Holds(pty.SlavePath()); }, 10000));
  // the line settings follow the open a moment later
  termios2 line{};
  EXPECT_TRUE(WaitUntil(
      [&] { return ioctl(pty.SlaveFd(), TCGETS2, &line) == 0 && line.c_ospeed == 115200u; }));
  EXPECT_EQ(line.c_ospeed, 115200u);
  EXPECT_EQ(program.Terminate(), 0);
}

// A setup file and a device together, in either order: the setup's line settings, the device of
// the command line (the setup names COM3, which the empty fake tree does not have).
class SetupAndDevice : public FakeRoot, public ::testing::WithParamInterface<bool> {};

TEST_P(SetupAndDevice, TheSetupIsLoadedAndTheDeviceConnected) {
  fs::create_directories(root / "sys/class/tty");
  PtyPair pty;
  const fs::path setup = root / "com3.cst";
  std::ofstream(setup, std::ios::binary)
      << "1\n-2147483640\n-16\nMS Sans Serif\n0\n12\ny\ny\nn\nn\n2\n12\n4\n0\n0\n-U\n-U\n"
         "Normal\nNormal\n1000\n1000\n";
  QStringList files = {QString::fromStdString(setup.string()),
                       QString::fromStdString(pty.SlavePath())};
  if (GetParam()) std::swap(files[0], files[1]);
  RunningProgram program(QStringList{"--root", QString::fromStdString(root.string()), "--connect"} +
                         files);
  ASSERT_TRUE(WaitUntil([&] { return program.Holds(pty.SlavePath()); }, 10000));
  termios2 line{};
  EXPECT_TRUE(WaitUntil(
      [&] { return ioctl(pty.SlaveFd(), TCGETS2, &line) == 0 && line.c_ospeed == 115200u; }));
  EXPECT_EQ(line.c_ospeed, 115200u);
  EXPECT_EQ(program.Terminate(), 0);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, SetupAndDevice, ::testing::Bool(), [](const auto& row) {
  return std::string(row.param ? "DeviceFirst" : "SetupFirst");
});

}  // namespace
