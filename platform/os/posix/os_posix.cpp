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
#include <cerrno>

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
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    return FileRefusal::NotRegular;
  // O_NONBLOCK: should a FIFO take the file's place meanwhile, the open still returns at once
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return LastError();
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return FileRefusal::NotRegular;
  }
  handle_ = fd;
  return {};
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
