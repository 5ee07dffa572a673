#pragma once
// Reading a file that the user named, for loading: only a regular file is read, and opening never
// waits (a FIFO without a writer would block an ordinary open for good). Writing one safely is
// QSaveFile's job; see the setup save.
#include <cstddef>
#include <optional>
#include <string>

// The first maxBytes bytes of the regular file at path; bytes beyond them are not read.
// Nothing when the file cannot be opened or read, or when it is no regular file (a FIFO, a
// device, a folder, a socket).
[[nodiscard]] std::optional<std::string> ReadRegularFile(const std::string& path,
                                                         std::size_t maxBytes);
