#pragma once
// Who else has a serial device: another process holding it open, or a UUCP lock file naming a
// living process (the convention other Linux serial tools honour). And our own lock file while we
// hold the device. Folders are arguments so tests can use fake ones.
#include <sys/types.h>

#include <string>
#include <vector>

struct PortPlaces {
  std::string procRoot = "/proc";
  std::vector<std::string> lockDirs = {"/run/lock", "/var/lock"};
};

// The holder of a lock file that names no process we can judge: an empty file or other bytes, a
// link, a FIFO, a folder, a device, a file larger than any lock file. It counts as a live lock.
constexpr pid_t kUnknownHolder = -1;

struct PortHolder {
  pid_t pid = 0;         // 0: nobody else; kUnknownHolder: a lock file we cannot read
  std::string command;   // its command name, as far as this user may read it
  std::string lockFile;  // for kUnknownHolder: the path of that lock file
  explicit operator bool() const { return pid != 0; }
};

// "LCK..ttyUSB0" for /dev/ttyUSB0, "LCK..pts_3" for /dev/pts/3; links are followed first.
[[nodiscard]] std::string LockFileName(const std::string& devicePath);

// Another process than this one that holds the device open (device numbers compared, among the
// descriptors this user can see) or holds a live lock file for it. The process that holds a
// pseudo-terminal's master side is its other end, not a rival. A lock file is read only when it is
// a small regular file and no link, and never waits; one naming a PID that no longer lives is stale
// and removed on the way, and nothing else at a lock file's path is ever removed.
[[nodiscard]] PortHolder FindPortHolder(const std::string& devicePath, const PortPlaces& places);

// Our own lock file for the device, in the first lock folder that takes it. Owns the file from a
// successful Take until Release or destruction.
class PortLockFile {
public:
  PortLockFile() = default;
  ~PortLockFile() { Release(); }
  PortLockFile(const PortLockFile&) = delete;
  PortLockFile& operator=(const PortLockFile&) = delete;

  // False when a living process other than this one holds a lock file for the device, or the lock
  // file's path holds anything we cannot read. The file appears with our PID in it, never empty.
  // No lock folder that we may write to is no refusal: the device is then held without a file.
  [[nodiscard]] bool Take(const std::string& devicePath, const PortPlaces& places);
  // Removes the file when it still names this process.
  void Release();
  [[nodiscard]] const std::string& Path() const { return path_; }

private:
  std::string path_;
};

// What the port list says about a device: who holds it, and whether this user may open it at all.
struct PortUse {
  PortHolder holder;
  bool noPermission = false;
  std::string group;  // the device's group, which gives the permission
};
[[nodiscard]] PortUse CheckPortAccess(const std::string& devicePath, const PortPlaces& places = {});
