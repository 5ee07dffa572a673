// The port is for this process alone: other holders found through a process tree and lock files,
// and our own lock file while connected. Real pseudo-terminals; fake process trees and lock
// folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/comm/linux/port_lock.h"
#include "platform/comm/linux/serial_backend_linux.h"
#include "platform/comm/tvacomm.h"
#include "tests/comm/comm_events.h"
#include "tests/tools/holder_process.h"
#include "tests/tools/pty_pair.h"
#include "tests/tools/wait_until.h"

namespace {

namespace fs = std::filesystem;

// Checks that a connect is refused while another process holds the port, and that our own lock
// file comes and goes with the connect. The PortLock fixture builds a temporary root with a
// process tree and a lock folder, and hands both to the backend and to the holder checks as
// PortPlaces. PortHolders arranges a holder and compares CheckPortAccess with what Open does.
// LockPaths puts all sorts of things at the lock file's path and asks FindPortHolder from a child
// process. The remaining tests follow our own lock file through connect, close and hang-up.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Gives a PID that names no process: the child ends at once and is reaped here. Without waitpid it
// would stay as a zombie whose PID still exists. The number stays dead only until the system hands
// it out again, so use it soon.
pid_t DeadPid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

class PortLock : public ::testing::Test {
public:  // the case table arranges through these
  PortLock() {
    places.procRoot = root / "proc";
    places.lockDirs = {(root / "lock").string()};
    fs::create_directories(root / "proc");
    fs::create_directories(root / "lock");
    // The places are filled in before the backend is made with them. A test that changes them
    // later makes a new TVaComm, as the real-process case and the missing lock folder do.
    comm = std::make_unique<TVaComm>(nullptr, MakeLinuxSerialBackend(MakeLinuxTtyIo(), places));
    comm->DeviceName = pty.SlavePath();
    events = std::make_unique<CommEvents>(*comm);
  }
  int PtsNumber() const {
    return std::stoi(pty.SlavePath().substr(pty.SlavePath().rfind('/') + 1));
  }
  // The slash below /dev becomes an underscore in the lock's name: /dev/pts/7 gives LCK..pts_7.
  fs::path LockFile() const { return root / "lock" / ("LCK..pts_" + std::to_string(PtsNumber())); }
  // A process in the fake tree, with its descriptors pointing at real device files.
  void FakeProcess(int pid, const std::string& command,
                   const std::vector<std::pair<std::string, std::string>>& fds) {
    const fs::path process = root / "proc" / std::to_string(pid);
    fs::create_directories(process / "fd");
    fs::create_directories(process / "fdinfo");
    std::ofstream(process / "comm") << command << "\n";
    // Numbers start at 3, after the standard streams. A link in fd and the file of the same number
    // in fdinfo describe one descriptor, so both must use the same n.
    int n = 3;
    for (const auto& [target, info] : fds) {
      fs::create_symlink(target, process / "fd" / std::to_string(n));
      // The first two lines are what every descriptor has; info adds lines of its own, such as the
      // tty-index by which a /dev/ptmx descriptor tells which slave it belongs to.
      std::ofstream(process / "fdinfo" / std::to_string(n)) << "pos:\t0\nflags:\t02\n" << info;
      ++n;
    }
  }
  void WriteLock(pid_t pid) {
    char text[16];
    // The PID is padded to ten places: 4242 becomes six spaces, the digits and a newline. That is
    // 11 characters and the closing zero, which fit the 16 bytes.
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    std::ofstream(LockFile()) << text;
  }

  // Declared before root, whose initializer reads its path. Members go in reverse order, so the
  // folder is removed only after comm and pty are gone.
  QTemporaryDir dir;
  fs::path root{dir.path().toStdString()};
  PortPlaces places;
  PtyPair pty;
  std::unique_ptr<TVaComm> comm;
  std::unique_ptr<CommEvents> events;
};

struct HolderCase {
  const char* name;
  std::function<void(PortLock&)> arrange;
  bool refused;
  pid_t holderPid;  // what the port list names, 0 for nobody or a real process
  // Null leaves the command unchecked.
  const char* holderCommand;
};

class PortHolders : public PortLock, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(PortHolders, BusyPortIsRefusedAndNamed) {
  const HolderCase& c = GetParam();
  std::unique_ptr<HolderProcess> realHolder;
  // This case needs a real process, so it looks in the system's /proc instead of the fake tree and
  // makes comm anew with that place. Its arrange does nothing; events is not attached to the new
  // comm.
  if (std::string(c.name) == "AnotherProcessHasItOpen") {
    places.procRoot = "/proc";
    comm = std::make_unique<TVaComm>(nullptr, MakeLinuxSerialBackend(MakeLinuxTtyIo(), places));
    comm->DeviceName = pty.SlavePath();
    realHolder = std::make_unique<HolderProcess>(pty.SlavePath());
  }
  c.arrange(*this);
  // GTEST_SKIP inside arrange returns only from the lambda, so the test has to stop here by
  // itself.
  if (IsSkipped()) return;

  // Asked before Open, while there is no lock file of our own yet.
  const PortUse access = CheckPortAccess(pty.SlavePath(), places);
  if (c.refused) {
    EXPECT_EQ(Message([&] { comm->Open(); }), "Can't open device " + pty.SlavePath());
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
                   [](PortLock& lock) {
                     lock.FakeProcess(4242, "picocom", {{lock.pty.SlavePath(), ""}});
                   },
                   true, 4242, "picocom"},
        // socat and the like hold both ends of the pair they made: the other end, not a rival
        HolderCase{"ThePairsOtherEnd",
                   [](PortLock& lock) {
                     // One process has the slave and the master with the same index, so it counts
                     // as the pair's maker and the port stays free.
                     lock.FakeProcess(
                         4243, "socat",
                         {{"/dev/ptmx", "tty-index:\t" + std::to_string(lock.PtsNumber()) + "\n"},
                          {lock.pty.SlavePath(), ""}});
                   },
                   false, 0, nullptr},
        HolderCase{"AnotherPairsOtherEnd",
                   [](PortLock& lock) {
                     // The index is one off: for /dev/pts/7 the master says 8. The process then
                     // holds our slave without holding its other end, and counts as a rival.
                     lock.FakeProcess(
                         4244, "socat",
                         {{"/dev/ptmx",
                           "tty-index:\t" + std::to_string(lock.PtsNumber() + 1) + "\n"},
                          {lock.pty.SlavePath(), ""}});
                   },
                   true, 4244, "socat"},
        // a pseudo-terminal with our number in another container's /dev/pts is another device
        HolderCase{"SameNumberInAnotherPtyInstance",
                   [](PortLock& lock) {
                     struct stat ours {};
                     ASSERT_EQ(::stat(lock.pty.SlavePath().c_str(), &ours), 0);
                     const std::string other = (lock.root / "other-pts").string();
                     // The new node has the same device number as our slave but is another file,
                     // so a check that compared st_rdev alone would wrongly refuse the port.
                     if (::mknod(other.c_str(), S_IFCHR | 0600, ours.st_rdev) != 0)
                       GTEST_SKIP() << "mknod needs root: " << std::strerror(errno);
                     lock.FakeProcess(4245, "picocom", {{other, ""}});
                   },
                   false, 0, nullptr},
        HolderCase{"LiveLockFile", [](PortLock& lock) { lock.WriteLock(getppid()); }, true, 0,
                   nullptr},
        HolderCase{"StaleLockFile", [](PortLock& lock) { lock.WriteLock(DeadPid()); }, false, 0,
                   nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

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
  // Close is not called here: the hang-up alone must end the connect and take the lock file away.
  pty.HangUpPeer();
  ASSERT_TRUE(WaitUntil([&] { return !events->hangUps.empty(); }));
  EXPECT_FALSE(comm->Active());
  EXPECT_FALSE(fs::exists(LockFile()));

  // a lock folder we may not write to is no refusal
  PtyPair other;
  places.lockDirs = {(root / "no-such-folder").string()};
  TVaComm unlocked(nullptr, MakeLinuxSerialBackend(MakeLinuxTtyIo(), places));
  unlocked.DeviceName = other.SlavePath();
  EXPECT_EQ(Message([&] { unlocked.Open(); }), "(nothing raised)");
}

// What lies at the lock file's path, and what the port's holder check makes of it. The check runs
// in a child process under a time and a memory limit, so a lock path that blocks or reads without
// end fails the case instead of freezing or exhausting the test binary.
enum class Verdict { Free, HeldByParent, HeldByInit, Unknown };
struct LockPathCase {
  const char* name;
  std::function<void(const fs::path& lockFile)> arrange;
  Verdict verdict;
  bool removed;  // the path is gone afterwards (only a stale lock file may go)
};

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}
std::string PidText(pid_t pid) { return std::to_string(pid) + "\n"; }
// The lock file a program on Qt's serial port module leaves: PID, program, host, machine and boot.
std::string QtLock(pid_t pid, const std::string& host) {
  // The host line decides whether the PID can be judged here. A dead PID under this host's name is
  // stale and the file goes; under another name the process may still live over there, so the
  // holder is unknown and the file stays.
  return std::to_string(pid) + "\ncutecom\n" + host +
         "\n0123456789abcdef0123456789abcdef\n01234567-89ab-cdef-0123-456789abcdef\n";
}
std::string ThisHost() {
  // The buffer starts zeroed and its last byte is never offered, so a name that is cut short still
  // ends in a zero.
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}
std::string PidBinary(pid_t pid) {
  // Four bytes in the machine's own order: PID 4242 is 0x1092, stored as 92 10 00 00 on a
  // little-endian machine.
  const std::int32_t value = pid;
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

class LockPaths : public PortLock, public ::testing::WithParamInterface<LockPathCase> {
public:
  // The holder check's answer, from a child given 5 s and 512 MB; nullopt when it gave none.
  std::optional<PortHolder> HolderInChild() {
    int answer[2];
    if (pipe(answer) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
      ::close(answer[0]);
      // Both limits are set after the fork and so bind only the child. When the alarm goes off,
      // its signal kills the child, which the parent sees as no normal exit and answers with
      // nullopt.
      alarm(5);
      const rlimit memory{512u << 20, 512u << 20};
      setrlimit(RLIMIT_AS, &memory);
      const PortHolder holder = FindPortHolder(pty.SlavePath(), places);
      // The PID goes first because the parent splits at the first newline, and everything after it
      // is the path.
      const std::string reply = std::to_string(holder.pid) + "\n" + holder.lockFile;
      [[maybe_unused]] const ssize_t n = ::write(answer[1], reply.data(), reply.size());
      _exit(0);
    }
    ::close(answer[1]);
    std::string reply;
    char chunk[512];
    // A read of 0 ends the loop, and it comes only when no write end is left open; that is why the
    // parent closes its own copy first. A read broken off by a signal is tried again.
    for (ssize_t n; (n = ::read(answer[0], chunk, sizeof chunk)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      reply.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(answer[0]);
    int status = 0;
    // Reaped only after the pipe is read to its end, so a child still writing is never left
    // waiting for a reader.
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    const std::size_t end = reply.find('\n');
    if (end == std::string::npos) return std::nullopt;
    PortHolder holder;
    holder.pid = static_cast<pid_t>(std::stol(reply.substr(0, end)));
    holder.lockFile = reply.substr(end + 1);
    return holder;
  }
};

TEST_P(LockPaths, AnsweredAtOnceWithTheRightVerdict) {
  const LockPathCase& c = GetParam();
  c.arrange(LockFile());

  const std::optional<PortHolder> holder = HolderInChild();
  ASSERT_TRUE(holder) << "the holder check blocked, read without end or crashed";
  switch (c.verdict) {
    case Verdict::Free: EXPECT_EQ(holder->pid, 0); break;
    case Verdict::HeldByParent: EXPECT_EQ(holder->pid, getppid()); break;
    case Verdict::HeldByInit: EXPECT_EQ(holder->pid, 1); break;
    case Verdict::Unknown:
      EXPECT_EQ(holder->pid, kUnknownHolder);
      EXPECT_EQ(holder->lockFile, LockFile().string());
      break;
  }
  std::error_code error;
  // symlink_status looks at the link itself and not at its target, so a link left in place counts
  // as present. A stale file is deleted by the child, but the folder is shared, so it shows here.
  EXPECT_EQ(!fs::exists(fs::symlink_status(LockFile(), error)), c.removed);
  // a connect says the same, and leaves what it cannot read in place
  if (c.verdict != Verdict::Free) {
    EXPECT_EQ(Message([&] { comm->Open(); }), "Can't open device " + pty.SlavePath());
    EXPECT_TRUE(fs::exists(fs::symlink_status(LockFile(), error)));
  }
}

// The rows follow one rule: a readable PID that lives is named, a readable one that is dead frees
// the port and removes the file, and whatever cannot be understood is an unknown holder and stays.
// A dead PID followed by a single further line fits neither the plain nor the Qt form, so it is
// not taken as stale.
INSTANTIATE_TEST_SUITE_P(
    Cases, LockPaths,
    ::testing::Values(
        LockPathCase{"TextLock", [](const fs::path& f) { WriteBytes(f, PidText(getppid())); },
                     Verdict::HeldByParent, false},
        LockPathCase{"PaddedTextLock",
                     [](const fs::path& f) { WriteBytes(f, "   " + PidText(getppid())); },
                     Verdict::HeldByParent, false},
        LockPathCase{"BinaryLock", [](const fs::path& f) { WriteBytes(f, PidBinary(getppid())); },
                     Verdict::HeldByParent, false},
        // four bytes of text, like "790\n": PID 1 always lives, so it must be kept
        LockPathCase{"FourByteTextLock", [](const fs::path& f) { WriteBytes(f, "  1\n"); },
                     Verdict::HeldByInit, false},
        LockPathCase{"StaleTextLock", [](const fs::path& f) { WriteBytes(f, PidText(DeadPid())); },
                     Verdict::Free, true},
        LockPathCase{"StaleBinaryLock",
                     [](const fs::path& f) { WriteBytes(f, PidBinary(DeadPid())); }, Verdict::Free,
                     true},
        LockPathCase{"QtLock",
                     [](const fs::path& f) { WriteBytes(f, QtLock(getppid(), ThisHost())); },
                     Verdict::HeldByParent, false},
        LockPathCase{"StaleQtLock",
                     [](const fs::path& f) { WriteBytes(f, QtLock(DeadPid(), ThisHost())); },
                     Verdict::Free, true},
        LockPathCase{"QtLockOfAnotherHost",
                     [](const fs::path& f) { WriteBytes(f, QtLock(DeadPid(), "elsewhere")); },
                     Verdict::Unknown, false},
        LockPathCase{"DeadPidThenOneLine",
                     [](const fs::path& f) { WriteBytes(f, PidText(DeadPid()) + "cutecom\n"); },
                     Verdict::Unknown, false},
        LockPathCase{"Garbage", [](const fs::path& f) { WriteBytes(f, "not a pid\n"); },
                     Verdict::Unknown, false},
        LockPathCase{"Empty", [](const fs::path& f) { WriteBytes(f, ""); }, Verdict::Unknown,
                     false},
        LockPathCase{"Fifo", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); },
                     Verdict::Unknown, false},
        LockPathCase{"Directory", [](const fs::path& f) { fs::create_directory(f); },
                     Verdict::Unknown, false},
        LockPathCase{"LinkToALock",
                     [](const fs::path& f) {
                       // The target alone would pass for a stale lock and be removed; reached
                       // through a link it must count as unknown.
                       WriteBytes(f.string() + ".target", PidText(DeadPid()));
                       fs::create_symlink(f.string() + ".target", f);
                     },
                     Verdict::Unknown, false},
        LockPathCase{"LinkToDevZero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
                     Verdict::Unknown, false},
        LockPathCase{"SparseFileOf4GB",
                     [](const fs::path& f) {
                       WriteBytes(f, "");
                       // 4 << 30 is 4294967296 bytes, far above the child's 512 MB, so reading the
                       // whole file into memory cannot succeed there. The file is sparse and takes
                       // next to no disk space. The wide type keeps the shift from overflowing an
                       // int.
                       fs::resize_file(f, std::uintmax_t{4} << 30);
                     },
                     Verdict::Unknown, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PortLock, OurLockFileAppearsWhole) {
  // the folder's events: the lock file is created and never written in place, so no other tool
  // can find it empty; no temporary file stays behind
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch must stand before Open, or the events of the file's creation would be missed.
  ASSERT_GE(
      inotify_add_watch(watch, (root / "lock").c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE), 0);
  comm->Open();
  ASSERT_TRUE(comm->Active());
  char ours[16];
  std::snprintf(ours, sizeof ours, "%10d\n", static_cast<int>(getpid()));
  EXPECT_EQ(ReadFile(LockFile()), ours);
  struct stat status {};
  ASSERT_EQ(::stat(LockFile().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  // A count of 1 shows that no second name, such as a temporary file it was linked from, still
  // points at the lock file.
  EXPECT_EQ(status.st_nlink, 1u);

  alignas(inotify_event) char buffer[8192];
  const ssize_t size = ::read(watch, buffer, sizeof buffer);
  ::close(watch);
  ASSERT_GT(size, 0);
  bool created = false;
  // Records vary in length: a 16-byte header and len bytes of padded name. For LCK..pts_7 len is
  // 16, so the next record starts 32 bytes on.
  for (const char* at = buffer; at < buffer + size;) {
    const auto* event = reinterpret_cast<const inotify_event*>(at);
    if (event->len > 0 && LockFile().filename() == event->name) {
      // Creating or hard-linking a file raises IN_CREATE; a rename onto the name would raise
      // IN_MOVED_TO, which is not watched, and created would stay false. Writes to a file of
      // another name are let through.
      if (event->mask & IN_CREATE) created = true;
      EXPECT_FALSE(event->mask & (IN_MODIFY | IN_CLOSE_WRITE)) << "written in place";
    }
    at += sizeof(inotify_event) + event->len;
  }
  EXPECT_TRUE(created);
  comm->Close();
  EXPECT_TRUE(fs::is_empty(root / "lock"));
}

}  // namespace
