// Windows: the least of the physical memory available, the address space left to this process
// and the room left under the commit limit (a job object's limit shows in the latter).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/os/memory_room.h"

std::size_t MemoryRoom() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status)) return std::numeric_limits<std::size_t>::max();
  const std::uint64_t room =
      std::min({status.ullAvailPhys, status.ullAvailVirtual, status.ullAvailPageFile});
  return room > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max()
                                                        : static_cast<std::size_t>(room);
}
