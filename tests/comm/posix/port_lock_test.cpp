// The port is for this process alone: other holders found through a process tree and lock files,
// and our own lock file while connected. Real pseudo-terminals; fake process trees and lock
// folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/comm/posix/port_lock.h"
#include "platform/comm/posix/serial_backend_posix.h"
#include "platform/comm/tvacomm.h"
#include "tests/comm/comm_events.h"
#include "tests/tools/holder_process.h"
#include "tests/tools/pty_pair.h"
#include "tests/tools/wait_until.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The child ends at once and waitpid reaps it, so the number returned belongs to no process, not
// even a zombie. _exit skips the exit handlers and the buffers copied from the test. Use the
// number soon, because the system may hand it out again.
pid_t DeadPid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Each test gets its own pseudo-terminal and its own empty process tree and lock folder under a
// temporary directory. The members are destroyed in reverse order, so the component goes before
// the pair and the folder it works on. A test that alters places builds a new component from it.
class PortLock : public ::testing::Test {
public:  // the case table arranges through these
  PortLock() {
    places.procRoot = root / "proc";
    places.lockDirs = {(root / "lock").string()};
    fs::create_directories(root / "proc");
    fs::create_directories(root / "lock");
    comm = std::make_unique<TVaComm>(nullptr, MakePosixSerialBackend(MakePosixTtyIo(), places));
    comm->DeviceName = pty.SlavePath();
    events = std::make_unique<CommEvents>(*comm);
  }
  int PtsNumber() const {
    return std::stoi(pty.SlavePath().substr(pty.SlavePath().rfind('/') + 1));
  }
  // For the slave /dev/pts/7 this is LCK..pts_7: the part after /dev/, with its slash turned into
  // an underscore.
  fs::path LockFile() const { return root / "lock" / ("LCK..pts_" + std::to_string(PtsNumber())); }
  // A process in the fake tree, with its descriptors pointing at real device files.
  void FakeProcess(int pid, const std::string& command,
                   const std::vector<std::pair<std::string, std::string>>& fds) {
    // Descriptor n needs both entries under the same number: fd/n is the link that tells which
    // device is open, fdinfo/n holds the details. Numbering starts at 3, after the standard
    // streams.
    const fs::path dir = root / "proc" / std::to_string(pid);
    fs::create_directories(dir / "fd");
    fs::create_directories(dir / "fdinfo");
    std::ofstream(dir / "comm") << command << "\n";
    int n = 3;
    for (const auto& [target, info] : fds) {
      fs::create_symlink(target, dir / "fd" / std::to_string(n));
      std::ofstream(dir / "fdinfo" / std::to_string(n)) << "pos:\t0\nflags:\t02\n" << info;
      ++n;
    }
  }
  void WriteLock(pid_t pid) {
    char text[16];
    // The pid is right-aligned in ten columns, so 4242 becomes six spaces, 4242 and a newline: 11
    // characters and the terminating zero, which fit in 16.
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    std::ofstream(LockFile()) << text;
  }

  QTemporaryDir dir;
  fs::path root{dir.path().toStdString()};
  PortPlaces places;
  PtyPair pty;
  std::unique_ptr<TVaComm> comm;
  std::unique_ptr<CommEvents> events;
};

// One row: arrange sets up the holder, refused picks the branch of the test. The pid and the
// command are compared only where the row gives them.
struct HolderCase {
  const char* name;
  std::function<void(PortLock&)> arrange;
  bool refused;
  pid_t holderPid;  // what the port list names, 0 for nobody or a real process
  const char* holderCommand;
};

class PortHolders : public PortLock, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(PortHolders, BusyPortIsRefusedAndNamed) {
  const HolderCase& c = GetParam();
  std::unique_ptr<HolderProcess> realHolder;
  // This row needs the real /proc, where a real process shows up. The component made by the
  // fixture got the fake tree, so it is replaced by one built from the changed places.
  if (std::string(c.name) == "AnotherProcessHasItOpen") {
    places.procRoot = "/proc";
    comm = std::make_unique<TVaComm>(nullptr, MakePosixSerialBackend(MakePosixTtyIo(), places));
    comm->DeviceName = pty.SlavePath();
    realHolder = std::make_unique<HolderProcess>(pty.SlavePath());
  }
  c.arrange(*this);

  // Asked before Open, so the answer shows the arranged holder and not the lock file that our own
  // Open makes.
  const PortUse access = CheckPortAccess(pty.SlavePath(), places);
  if (c.refused) {
    EXPECT_EQ(Message([&] { comm->Open(); }),
              "Can't open device COM" + std::to_string(PtsNumber()));
    EXPECT_FALSE(comm->Active());
    EXPECT_TRUE(access.holder);
    if (c.holderPid) {
      EXPECT_EQ(access.holder.pid, c.holderPid);
    }
    if (c.holderCommand) {
      EXPECT_EQ(access.holder.command, c.holderCommand);
    }
  } else {
    EXPECT_EQ(Message([&] { comm->Open(); }), "(nothing raised)");
    EXPECT_TRUE(comm->Active());
    EXPECT_FALSE(access.holder);
    comm->Close();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortHolders,
    ::testing::Values(
        HolderCase{"AnotherProcessHasItOpen", [](PortLock&) {}, true, 0, nullptr},
        HolderCase{"FakeProcessHasItOpen",
                   [](PortLock& t) {
                     t.FakeProcess(4242, "picocom", {{t.pty.SlavePath(), ""}});
                   },
                   true, 4242, "picocom"},
        // socat and the like hold both ends of the pair they made: the other end, not a rival
        HolderCase{"ThePairsOtherEnd",
                   [](PortLock& t) {
                     // With slave /dev/pts/7, descriptor 3 is /dev/ptmx with tty-index 7 and
                     // descriptor 4 is the slave. The equal numbers tell that this process owns
                     // the master of the very port under test.
                     t.FakeProcess(
                         4243, "socat",
                         {{"/dev/ptmx", "tty-index:\t" + std::to_string(t.PtsNumber()) + "\n"},
                          {t.pty.SlavePath(), ""}});
                   },
                   false, 0, nullptr},
        HolderCase{"AnotherPairsOtherEnd",
                   [](PortLock& t) {
                     // The index is one too high, 8 for /dev/pts/7, so this master belongs to
                     // another pair and the open slave counts as a rival's.
                     t.FakeProcess(
                         4244, "socat",
                         {{"/dev/ptmx", "tty-index:\t" + std::to_string(t.PtsNumber() + 1) + "\n"},
                          {t.pty.SlavePath(), ""}});
                   },
                   true, 4244, "socat"},
        HolderCase{"LiveLockFile", [](PortLock& t) { t.WriteLock(getppid()); }, true, 0, nullptr},
        HolderCase{"StaleLockFile", [](PortLock& t) { t.WriteLock(DeadPid()); }, false, 0,
                   nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortLock, OurLockFileLivesWhileConnected) {
  char ours[16];
  std::snprintf(ours, sizeof ours, "%10d\n", static_cast<int>(getpid()));

  WriteLock(DeadPid());  // a stale one is replaced
  comm->Open();
  ASSERT_TRUE(comm->Active());
  EXPECT_EQ(ReadFile(LockFile()), ours);
  comm->Close();
  EXPECT_FALSE(fs::exists(LockFile()));

  comm->Open();
  ASSERT_TRUE(fs::exists(LockFile()));
  // Nobody calls Close here: the component must remove its lock file by itself when the line goes
  // away.
  pty.HangUpPeer();
  ASSERT_TRUE(WaitUntil([&] { return !events->hangUps.empty(); }));
  EXPECT_FALSE(comm->Active());
  EXPECT_FALSE(fs::exists(LockFile()));

  // a lock folder we may not write to is no refusal
  PtyPair other;
  // The changed places take effect through a new component, and a second pair keeps this open
  // apart from the first port.
  places.lockDirs = {(root / "no-such-folder").string()};
  TVaComm unlocked(nullptr, MakePosixSerialBackend(MakePosixTtyIo(), places));
  unlocked.DeviceName = other.SlavePath();
  EXPECT_EQ(Message([&] { unlocked.Open(); }), "(nothing raised)");
}

}  // namespace
