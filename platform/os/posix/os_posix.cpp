// The system services of platform/os/os.h on POSIX: this is the one place outside the serial
// backend that calls the system directly.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <random>

#include "platform/os/os.h"
#include "platform/os/posix/descriptor.h"

namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

// A signal handler may only write: the byte wakes a notifier on the main thread.
int signalPipe[2] = {-1, -1};
void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

// How many links a name may lead through, as the kernel allows.
constexpr int kMaxLinks = 40;
// How often a name that changes under an open is looked at again before the open gives up.
constexpr int kTries = 8;

// Where a write under path lands: path itself, or what the running user's own links there lead
// to. Another user's link ends the walk (ForeignLink). Only the name's last part is looked at:
// the folders above it are the user's choice, as they are for every program.
std::error_code FollowOwnLinks(const std::string& path, std::string& reached) {
  std::string current = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0) {
      if (errno != ENOENT) return LastError();
      reached = current;  // a new file
      return {};
    }
    if (!S_ISLNK(status.st_mode)) {
      reached = current;
      return {};
    }
    if (status.st_uid != ::geteuid()) return FileRefusal::ForeignLink;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0) return LastError();
    target.resize(static_cast<std::size_t>(length));
    if (target.empty()) return {ENOENT, std::system_category()};
    if (target.front() != '/') {  // relative to the link's own folder
      const std::size_t slash = current.rfind('/');
      if (slash != std::string::npos) target.insert(0, current, 0, slash + 1);
    }
    current = std::move(target);
  }
  return {ELOOP, std::system_category()};
}

// O_NOFOLLOW refuses a link with ELOOP on Linux, EMLINK on FreeBSD, EFTYPE on NetBSD.
bool RefusedAsLink(int error) {
#ifdef EFTYPE
  if (error == EFTYPE) return true;
#endif
  return error == ELOOP || error == EMLINK;
}

// A name beside target that nobody else has: its folder, a dot, its own name and a random part.
std::string NameBeside(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  static std::mt19937 random{std::random_device{}()};
  const std::size_t slash = target.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, start) + "." + target.substr(start) + "." + std::to_string(::getpid()) +
         "-" + std::to_string(counter++) + "-" + std::to_string(random() % 1000000);
}

bool FolderRefusesNewFile(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

void CallOnEndRequest(QObject* context, std::function<void()> end) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context,
                   [notifier, end = std::move(end)] {
                     notifier->setEnabled(false);
                     end();
                   });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

const char* LocalDeviceHelp() { return "a path under /dev, or any character device"; }

bool IsDevicePath(const std::string& path) {
  if (path.rfind("/dev/", 0) == 0) return true;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

void UseParentConsole() {}

unsigned SystemAnsiCodePage() { return 0; }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is refused below
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.Get() < 0) return std::nullopt;
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;

  std::string bytes;
  // the size is a hint only: files under /proc report 0 and still have bytes
  bytes.reserve(std::min(maxBytes, static_cast<std::size_t>(std::max<off_t>(status.st_size, 0))));
  char chunk[65536];
  while (bytes.size() < maxBytes) {
    const std::size_t want = std::min(sizeof chunk, maxBytes - bytes.size());
    const ssize_t got = ::read(file.Get(), chunk, want);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return bytes;
}

AppendFile::~AppendFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::error_code AppendFile::Open(const std::string& path) {
  if (handle_ >= 0) return {};
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW |
                         O_NONBLOCK;  // should a FIFO take the file's place, the open still returns
  for (int tries = 0; tries < kTries; ++tries) {
    std::string target;
    if (const std::error_code error = FollowOwnLinks(path, target)) return error;
    struct stat status {};
    if (::lstat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      if (S_ISLNK(status.st_mode)) continue;  // a link appeared since: looked at again
      return FileRefusal::NotRegular;
    }
    // an existing file is appended to; a missing one is made here and now, and a link or a file
    // that another process puts there meanwhile is looked at again rather than opened
    int fd = ::open(target.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) fd = ::open(target.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
      if (errno == EEXIST || RefusedAsLink(errno)) continue;
      return LastError();
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd);
      return FileRefusal::NotRegular;
    }
    handle_ = fd;
    return {};
  }
  return {EAGAIN, std::system_category()};  // the name changed at every look
}

std::error_code AppendFile::Write(const char* data, std::size_t size) {
  if (handle_ >= 0 && size > 0) {
    struct stat status {};
    if (::fstat(static_cast<int>(handle_), &status) == 0 && status.st_nlink == 0) {
      ::close(static_cast<int>(handle_));
      handle_ = -1;
      return FileRefusal::Deleted;
    }
  }
  std::size_t done = 0;
  while (handle_ >= 0 && done < size) {
    const ssize_t written = ::write(static_cast<int>(handle_), data + done, size - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      const std::error_code error =
          written < 0 ? LastError() : std::error_code(ENOSPC, std::system_category());
      ::close(static_cast<int>(handle_));
      handle_ = -1;
      return error;
    }
  }
  return {};
}

std::error_code AppendFile::Close() {
  if (handle_ < 0) return {};
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return LastError();
  return {};
}

SaveFile::~SaveFile() { Discard(); }

void SaveFile::Discard() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

std::error_code SaveFile::Open(const std::string& path, bool writeInPlace) {
  Discard();
  failed_ = {};
  constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  for (int tries = 0; tries < kTries; ++tries) {
    if (const std::error_code error = FollowOwnLinks(path, final_)) return error;
    struct stat old {};
    const bool exists = ::lstat(final_.c_str(), &old) == 0;
    if (exists && S_ISLNK(old.st_mode)) continue;  // a link appeared since: looked at again
    if (exists && !S_ISREG(old.st_mode)) return FileRefusal::NotRegular;
    const std::string beside = NameBeside(final_);
    const int fd = ::open(beside.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      handle_ = fd;
      temporary_ = beside;
      // the new file keeps the old one's permissions, as an editor's save does
      if (exists) (void)::fchmod(fd, old.st_mode & 07777);
      return {};
    }
    if (errno == EEXIST) continue;
    const std::error_code refused = LastError();
    if (!writeInPlace || !exists || !FolderRefusesNewFile(refused.value())) return refused;
    const int inPlace = ::open(final_.c_str(), kFlags | O_TRUNC);
    if (inPlace < 0) {
      if (RefusedAsLink(errno)) continue;
      return refused;
    }
    struct stat status {};
    if (::fstat(inPlace, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(inPlace);
      return FileRefusal::NotRegular;
    }
    handle_ = inPlace;
    return {};
  }
  return {EAGAIN, std::system_category()};
}

std::error_code SaveFile::Write(const char* data, std::size_t size) {
  if (failed_) return failed_;
  if (handle_ < 0) return failed_ = {EBADF, std::system_category()};
  while (size > 0) {
    const ssize_t written = ::write(static_cast<int>(handle_), data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return failed_ = written < 0 ? LastError() : std::error_code(ENOSPC, std::system_category());
    }
  }
  return {};
}

std::error_code SaveFile::Commit() {
  if (!failed_ && handle_ < 0) failed_ = {EBADF, std::system_category()};
  if (!failed_ && ::fsync(static_cast<int>(handle_)) != 0) failed_ = LastError();
  if (!failed_) {
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    if (::close(fd) != 0 && errno != EINTR) failed_ = LastError();
  }
  if (!failed_ && !temporary_.empty()) {
    // rename replaces whatever is at the name now, a link that appeared there included, and
    // never what a link leads to
    if (::rename(temporary_.c_str(), final_.c_str()) != 0)
      failed_ = LastError();
    else
      temporary_.clear();
  }
  const std::error_code result = failed_;
  Discard();
  return result;
}

void* AllocateBlockMemory(std::size_t size) {
  constexpr std::size_t kAlign = std::size_t{2} << 20;
  constexpr int kProtection = PROT_READ | PROT_WRITE;
  constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
  // The system places a new mapping just below the last one, so after the first block most come
  // aligned by themselves.
  void* mapped = mmap(nullptr, size, kProtection, kFlags, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  char* block = static_cast<char*>(mapped);
  if (reinterpret_cast<std::uintptr_t>(block) % kAlign != 0) {
    // an aligned stretch of size lies somewhere inside size + kAlign; the rest goes back at once
    const std::size_t span = size + kAlign;
    void* wider = mmap(nullptr, span, kProtection, kFlags, -1, 0);
    if (wider == MAP_FAILED) return block;  // near the address-space limit: unaligned will do
    (void)munmap(block, size);
    char* const first = static_cast<char*>(wider);
    const std::size_t misalign = reinterpret_cast<std::uintptr_t>(first) % kAlign;
    block = misalign == 0 ? first : first + (kAlign - misalign);
    if (block > first) (void)munmap(first, static_cast<std::size_t>(block - first));
    char* const end = block + size;
    if (first + span > end) (void)munmap(end, static_cast<std::size_t>(first + span - end));
  }
#ifdef MADV_HUGEPAGE
  (void)madvise(block, size, MADV_HUGEPAGE);  // a hint: without large pages it works all the same
#endif
  return block;
}

void ReleaseBlockMemory(void* block, std::size_t size) {
  if (block) (void)munmap(block, size);
}
