#pragma once
// How much more memory this process may really use, read from the operating system.
#include <cstddef>

// The least of: the address space left under the process's limit, the room left under the memory
// limit of its control group (and of each group above it), and the memory the system has
// available. A limit that cannot be read counts as none; with none at all, the largest size.
[[nodiscard]] std::size_t MemoryRoom();
