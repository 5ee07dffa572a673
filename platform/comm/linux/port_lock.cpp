#include "platform/comm/linux/port_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/os/posix/descriptor.h"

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

// A lock file is a few bytes (those of Qt's programs a few lines); more than this is no lock file
// we know.
constexpr std::size_t kLockFileMost = 1024;
// The largest PID Linux hands out (PID_MAX_LIMIT on 64-bit systems).
constexpr long kPidMost = 4194304;

// What lies at a lock file's path.
struct LockRead {
  enum Kind {
    Absent,   // nothing
    Named,    // a regular file of at most kLockFileMost bytes: bytes holds it
    Foreign,  // anything else: a link, a FIFO, a folder, a device, a larger file, an unreadable one
  } kind = Absent;
  std::string bytes;
  dev_t device = 0;
  ino_t inode = 0;
};

// Reads the file at path only when it is a regular file and no link, and never more than
// kLockFileMost bytes; the open never waits (O_NONBLOCK) and follows no link (O_NOFOLLOW).
LockRead ReadLockFile(const std::string& path) {
  LockRead read;
  struct stat before {};
  if (::lstat(path.c_str(), &before) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) read.kind = LockRead::Foreign;
    return read;
  }
  read.kind = LockRead::Foreign;
  if (!S_ISREG(before.st_mode)) return read;  // nothing else is opened at all
  const Descriptor file(
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0) {
    if (errno == ENOENT) read.kind = LockRead::Absent;  // removed in the meantime
    return read;
  }
  struct stat status {};
  // the same file that lstat saw, still regular and still small
  if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_dev != before.st_dev || status.st_ino != before.st_ino ||
      status.st_size > static_cast<off_t>(kLockFileMost))
    return read;
  char buffer[kLockFileMost + 1];
  std::size_t got = 0;
  while (got < sizeof buffer) {
    const ssize_t n = ::read(file.Get(), buffer + got, sizeof buffer - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return read;
    }
    got += static_cast<std::size_t>(n);
  }
  if (got > kLockFileMost) return read;  // it grew beyond any lock file
  read.kind = LockRead::Named;
  read.bytes.assign(buffer, got);
  read.device = status.st_dev;
  read.inode = status.st_ino;
  return read;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The PID of the text form: digits between optional blanks, then an optional newline. 0 when the
// bytes are not that form.
pid_t TextPid(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::size_t i = 0;
  while (i < text.size() && Blank(text[i])) ++i;
  long value = 0;
  const std::size_t digits = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kPidMost) return 0;
  }
  if (i == digits) return 0;
  while (i < text.size() && Blank(text[i])) ++i;
  return i == text.size() ? static_cast<pid_t>(value) : 0;
}

std::string ThisHost() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// The form of Qt's lock files (its serial port module writes them): the PID, the program's name
// and the host on lines of their own, more lines after them. A PID from another host names no
// process here: 0, a lock we cannot judge.
pid_t QtLockPid(std::string_view bytes) {
  const std::size_t pidEnd = bytes.find('\n');
  if (pidEnd == std::string_view::npos) return 0;
  const std::size_t nameEnd = bytes.find('\n', pidEnd + 1);
  if (nameEnd == std::string_view::npos) return 0;
  const std::size_t hostEnd = bytes.find('\n', nameEnd + 1);
  if (hostEnd == std::string_view::npos) return 0;
  const std::string_view host = bytes.substr(nameEnd + 1, hostEnd - nameEnd - 1);
  if (!host.empty() && host != ThisHost()) return 0;
  return TextPid(bytes.substr(0, pidEnd));
}

// The PID a lock file names: the text form, the old 4-byte binary form (native byte order) or
// Qt's form; 0 when it names none. Four bytes of text ("790\n") are text: as a binary number they
// would exceed any PID.
pid_t LockOwner(const std::string& bytes) {
  if (const pid_t pid = TextPid(bytes)) return pid;
  if (const pid_t pid = QtLockPid(bytes)) return pid;
  if (bytes.size() == 4) {
    std::int32_t binary = 0;
    std::memcpy(&binary, bytes.data(), 4);
    if (binary > 0 && binary <= kPidMost) return binary;
  }
  return 0;
}

bool Alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Who holds the lock file at path: nobody (no file, a stale one, or our own), a living process,
// or, for whatever is no lock file we can read, a process we cannot name (kUnknownHolder). A
// stale file (naming a PID that no longer lives) is removed; nothing else is.
PortHolder LockHolder(const std::string& path) {
  const LockRead read = ReadLockFile(path);
  if (read.kind == LockRead::Absent) return {};
  if (read.kind == LockRead::Foreign) return {kUnknownHolder, {}, {}};
  const pid_t owner = LockOwner(read.bytes);
  // an empty file may be another tool's lock still being written; other bytes name no process
  // that we could judge
  if (owner == 0) return {kUnknownHolder, {}, {}};
  if (owner == ::getpid()) return {};
  if (Alive(owner)) return {owner, {}, {}};
  // stale: removed, unless another file has taken its place meanwhile
  struct stat now {};
  if (::lstat(path.c_str(), &now) == 0 && now.st_dev == read.device && now.st_ino == read.inode)
    ::unlink(path.c_str());
  return {};
}

// The first line of a small file under the process tree, empty when there is none.
std::string FirstLine(const std::string& path) {
  const LockRead read = ReadLockFile(path);
  if (read.kind != LockRead::Named) return {};
  return read.bytes.substr(0, read.bytes.find('\n'));
}

std::string Command(const std::string& procRoot, pid_t pid) {
  return FirstLine((fs::path(procRoot) / std::to_string(pid) / "comm").string());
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
    for (fs::directory_iterator fd(it->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
         fd.increment(fdError)) {
      struct stat held {};
      if (::stat(fd->path().c_str(), &held) != 0 || !S_ISCHR(held.st_mode)) continue;
      // A pseudo-terminal's number is only unique within its devpts instance: the same number
      // in another container's /dev/pts is another device. Other devices are one by number.
      if (held.st_rdev == device.st_rdev && (!ptySlave || held.st_dev == device.st_dev))
        holds = true;
      if (ptySlave && held.st_rdev == makedev(5, 2) &&
          MasterIndex(it->path() / "fdinfo" / fd->path().filename()) == ptyIndex)
        peer = true;
    }
    if (holds && !peer) return {pid, Command(places.procRoot, pid), {}};
  }

  const std::string lockName = LockFileName(devicePath);
  for (const std::string& dir : places.lockDirs) {
    const std::string file = (fs::path(dir) / lockName).string();
    if (PortHolder holder = LockHolder(file)) {
      if (holder.pid == kUnknownHolder)
        holder.lockFile = file;
      else
        holder.command = Command(places.procRoot, holder.pid);
      return holder;
    }
  }
  return {};
}

namespace {
// Puts a lock file naming this process at file, whole: the PID goes into a temporary file in the
// same folder, which is then linked into place, so the file never exists empty. 0 when it is in
// place, else the errno of the failed step (EEXIST: something is there already).
int PlaceLockFile(const std::string& file) {
  std::string temporary = file + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return errno;
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
  int error = 0;
  // readable by every user, as other serial tools expect
  if (::fchmod(fd, 0644) != 0) error = errno;
  if (error == 0) {
    const ssize_t written = ::write(fd, text, static_cast<std::size_t>(length));
    if (written != static_cast<ssize_t>(length)) error = written < 0 ? errno : EIO;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::link(temporary.c_str(), file.c_str()) != 0) error = errno;
  ::unlink(temporary.c_str());
  return error;
}
}  // namespace

bool PortLockFile::Take(const std::string& devicePath, const PortPlaces& places) {
  Release();
  struct stat device {};
  if (::stat(devicePath.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return true;
  const std::string lockName = LockFileName(devicePath);
  for (const std::string& dir : places.lockDirs) {
    const std::string file = (fs::path(dir) / lockName).string();
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int error = PlaceLockFile(file);
      if (error == 0) {
        path_ = file;
        return true;
      }
      if (error != EEXIST) break;  // not our folder to write to: try the next
      // something is there: a living owner or anything unreadable refuses us, a stale file has
      // been removed and we try again
      if (LockHolder(file)) return false;
      const LockRead read = ReadLockFile(file);
      if (read.kind == LockRead::Named && LockOwner(read.bytes) == ::getpid())
        return true;  // this process holds it already
    }
  }
  return true;
}

void PortLockFile::Release() {
  if (path_.empty()) return;
  const LockRead read = ReadLockFile(path_);
  if (read.kind == LockRead::Named && LockOwner(read.bytes) == ::getpid()) ::unlink(path_.c_str());
  path_.clear();
}

PortUse CheckPortAccess(const std::string& devicePath, const PortPlaces& places) {
  PortUse access;
  access.holder = FindPortHolder(devicePath, places);
  if (::access(devicePath.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
    access.noPermission = true;
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) == 0)
      if (const group* entry = ::getgrgid(info.st_gid)) access.group = entry->gr_name;
  }
  return access;
}
