/*
 * Finds which other process has a device and keeps this process's own lock file for it. A search
 * goes through the open descriptors under /proc first and the lock folders second; searching and
 * taking both build the file name with LockFileName, so they meet at the same file. Looking at a
 * lock can also delete it, when the process it names is dead. PortLockFile remembers in path_ only
 * a file it created itself, and that is the one Release gives back.
 */
#include "platform/comm/posix/port_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Pseudo-terminal slaves: majors 136 to 143, 256 minors each; the master multiplexer is 5:2.
constexpr unsigned kPtySlaveMajor = 136;
constexpr unsigned kPtySlaveMajors = 8;

bool IsPid(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Signal 0 tests for existence without sending anything; EPERM means the process exists but
// belongs to another user. Zero must be ruled out first, because kill would take it as our own
// process group and succeed.
bool Alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// The PID a lock file names: ASCII (with leading blanks), or the old 4-byte binary form; 0 when
// it names none.
pid_t LockOwner(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Four digits such as "1234" are text too, so the size alone does not decide: a control byte at
  // either end marks the binary form.
  if (text.size() == 4 && (text[0] < ' ' || text[3] < ' ')) {
    std::int32_t binary = 0;
    std::memcpy(&binary, text.data(), 4);
    return binary > 0 ? binary : 0;
  }
  long value = 0;
  // An empty or blank file gives npos here, so the loop does not run and the result is 0.
  std::size_t i = text.find_first_not_of(' ');
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1L << 30; ++i)
    value = value * 10 + (text[i] - '0');
  return static_cast<pid_t>(value);
}

// A lock file of a living process other than us; a stale one is removed.
PortHolder LockHolder(const fs::path& file) {
  // Our own lock gives the same empty answer as a stale or absent one; Take asks LockOwner again
  // to tell them apart.
  const pid_t owner = LockOwner(file);
  if (owner == ::getpid()) return {};
  if (!Alive(owner)) {
    std::error_code ignored;
    if (fs::exists(file, ignored)) fs::remove(file, ignored);
    return {};
  }
  return {owner, {}};
}

std::string Command(const std::string& procRoot, pid_t pid) {
  return FirstLine(fs::path(procRoot) / std::to_string(pid) / "comm");
}

// The pseudo-terminal index that a master descriptor serves, -1 for any other descriptor.
long MasterIndex(const fs::path& fdinfo) {
  std::ifstream in(fdinfo);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("tty-index:", 0) == 0) return std::strtol(line.c_str() + 10, nullptr, 10);
  }
  return -1;
}

}  // namespace

// Links are resolved first, so every alias of a device leads to one lock name. "/dev/ttyUSB0"
// gives "LCK..ttyUSB0" and "/dev/pts/3" gives "LCK..pts_3"; a path outside /dev keeps its last
// part only.
std::string LockFileName(const std::string& devicePath) {
  std::error_code error;
  fs::path path = fs::canonical(devicePath, error);
  if (error) path = devicePath;
  std::string name = path.filename().string();
  const fs::path relative = path.lexically_relative("/dev");
  if (!relative.empty() && relative.native().rfind("..", 0) != 0) name = relative.string();
  for (char& c : name)
    if (c == '/') c = '_';
  return "LCK.." + name;
}

PortHolder FindPortHolder(const std::string& devicePath, const PortPlaces& places) {
  struct stat device {};
  if (::stat(devicePath.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return {};
  const pid_t self = ::getpid();
  const unsigned deviceMajor = major(device.st_rdev);
  const bool ptySlave =
      deviceMajor >= kPtySlaveMajor && deviceMajor < kPtySlaveMajor + kPtySlaveMajors;
  // Major 137 with minor 5 is index 1 * 256 + 5 = 261, the number that the master's fdinfo shows.
  const long ptyIndex =
      ptySlave ? static_cast<long>((deviceMajor - kPtySlaveMajor) * 256 + minor(device.st_rdev))
               : -1;

  std::error_code error;
  for (fs::directory_iterator it(places.procRoot, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!IsPid(name)) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == self) continue;
    bool holds = false;
    bool peer = false;
    std::error_code fdError;
    // A process whose descriptors we may not read is passed over without an error; only a lock
    // file can still reveal it.
    for (fs::directory_iterator fd(it->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
         fd.increment(fdError)) {
      struct stat held {};
      if (::stat(fd->path().c_str(), &held) != 0 || !S_ISCHR(held.st_mode)) continue;
      // Device numbers are compared, not paths, so a holder that opened the device through a link
      // is found as well.
      if (held.st_rdev == device.st_rdev) holds = true;
      if (ptySlave && held.st_rdev == makedev(5, 2) &&
          MasterIndex(it->path() / "fdinfo" / fd->path().filename()) == ptyIndex)
        peer = true;
    }
    // Decided only after all descriptors are seen, since the master may be listed after the slave.
    // A process with both ends serves the terminal and does not count as its holder.
    if (holds && !peer) return {pid, Command(places.procRoot, pid)};
  }

  const std::string lockName = LockFileName(devicePath);
  for (const std::string& dir : places.lockDirs) {
    if (PortHolder holder = LockHolder(fs::path(dir) / lockName)) {
      holder.command = Command(places.procRoot, holder.pid);
      return holder;
    }
  }
  return {};
}

bool PortLockFile::Take(const std::string& devicePath, const PortPlaces& places) {
  Release();
  struct stat device {};
  if (::stat(devicePath.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return true;
  const std::string lockName = LockFileName(devicePath);
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
  for (const std::string& dir : places.lockDirs) {
    const fs::path file = fs::path(dir) / lockName;
    // The second round is for a stale file that LockHolder removed in the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // O_EXCL makes creation the test itself: of two processes that try together, only one gets
      // the file.
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        const bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
        ::close(fd);
        if (!written) {
          ::unlink(file.c_str());
          break;
        }
        path_ = file.string();
        return true;
      }
      if (errno != EEXIST) break;  // not our folder to write to: try the next
      // someone's file: a living owner refuses us, a stale one is removed and we try again
      if (LockHolder(file)) return false;
      // path_ stays empty here, so this object's Release leaves the file to whoever created it.
      if (LockOwner(file) == ::getpid()) return true;  // this process holds it already
    }
  }
  // Without a folder that takes a lock file the port is still granted, just unmarked.
  return true;
}

void PortLockFile::Release() {
  if (path_.empty()) return;
  // The file is read again because another program may have replaced it since; only one that still
  // names us is deleted.
  if (LockOwner(path_) == ::getpid()) ::unlink(path_.c_str());
  path_.clear();
}

PortUse CheckPortAccess(const std::string& devicePath, const PortPlaces& places) {
  PortUse access;
  access.holder = FindPortHolder(devicePath, places);
  // Only EACCES counts as lacking permission; a missing device, for one, leaves noPermission
  // unset.
  if (::access(devicePath.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
    access.noPermission = true;
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) == 0)
      if (const group* entry = ::getgrgid(info.st_gid)) access.group = entry->gr_name;
  }
  return access;
}
