#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "platform/os/memory_room.h"

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The number after `key` in a "key value kB" file such as /proc/self/status, in bytes.
std::size_t KilobyteField(const char* path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::istringstream fields(line.substr(key.size()));
    std::uint64_t kb = 0;
    if (fields >> kb) return static_cast<std::size_t>(kb) << 10;
  }
  return kNone;
}

// One number in a file of its own ("max" or anything else unreadable counts as none).
std::size_t NumberIn(const std::string& path) {
  std::ifstream in(path);
  std::uint64_t value = 0;
  if (!(in >> value)) return kNone;
  return static_cast<std::size_t>(value);
}

std::size_t RoomUnder(std::size_t limit, std::size_t used) {
  if (limit == kNone) return kNone;
  if (used == kNone) used = 0;
  return limit > used ? limit - used : 0;
}

// The room left under the memory limit of the control group this process is in, and of each
// group above it (version 2 and version 1 hierarchies).
std::size_t ControlGroupRoom() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  std::size_t room = kNone;
  while (std::getline(in, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string group = line.substr(second + 1);
    std::string root;
    std::string limitFile;
    std::string usageFile;
    if (controllers.empty() && line.compare(0, first, "0") == 0) {
      root = "/sys/fs/cgroup";
      limitFile = "/memory.max";
      usageFile = "/memory.current";
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      root = "/sys/fs/cgroup/memory";
      limitFile = "/memory.limit_in_bytes";
      usageFile = "/memory.usage_in_bytes";
    } else {
      continue;
    }
    // the group's own folder may not be visible here (a namespace shows its root instead)
    for (;;) {
      const std::string folder = root + (group == "/" ? "" : group);
      room = std::min(room, RoomUnder(NumberIn(folder + limitFile), NumberIn(folder + usageFile)));
      if (group.empty() || group == "/") break;
      const std::size_t slash = group.rfind('/');
      group = slash == 0 || slash == std::string::npos ? "/" : group.substr(0, slash);
    }
  }
  return room;
}

}  // namespace

std::size_t MemoryRoom() {
  std::size_t room = KilobyteField("/proc/meminfo", "MemAvailable:");
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    room = std::min(room, RoomUnder(static_cast<std::size_t>(limit.rlim_cur),
                                    KilobyteField("/proc/self/status", "VmSize:")));
  }
  return std::min(room, ControlGroupRoom());
}
