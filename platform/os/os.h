#pragma once
// What the program needs from the operating system besides the serial line, each one small
// function or class. One file per system implements all of them (platform/os/posix/os_posix.cpp);
// no folder above platform/ includes a system header. A path is the name as the system takes it:
// the bytes that EncodeFileName (platform/ui/qt_text.h) makes of the name the user gave.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>

class QObject;

// Calls end on context's thread, once, when the system asks the program to end: SIGTERM, SIGINT
// and SIGHUP on POSIX. Set once, at start.
void CallOnEndRequest(QObject* context, std::function<void()> end);

// Makes text for the user printed before any window (--help, --version, --list-ports, a command
// line error) reach the console the program was started from. On Windows the program has a window
// of its own and no console: where its standard output or error leads nowhere, it goes to the
// console of the program that started it (cmd, PowerShell), if there is one; output sent to a file
// or a pipe stays there. Nothing to do on POSIX.
void UseParentConsole();

// Whether standard error leads to a terminal (where progress may be drawn over itself).
[[nodiscard]] bool StandardErrorIsTerminal();

// The system's own code page for 8-bit text (GetACP on Windows); 0 where the locale's name tells
// it instead (POSIX).
[[nodiscard]] unsigned SystemAnsiCodePage();

// How the command line names a serial port of this machine, for --help: "a path under /dev ..." on
// POSIX, the COM names on Windows.
[[nodiscard]] const char* LocalDeviceHelp();

// Whether path names a device rather than a file: a path under /dev, or any character device
// wherever it lives (a pseudo-terminal's link), on POSIX.
[[nodiscard]] bool IsDevicePath(const std::string& path);
// Whether path names a regular file (links followed).
[[nodiscard]] bool IsRegularFile(const std::string& path);

// Reading a file that the user named, for loading: only a regular file is read, and opening never
// waits (a FIFO without a writer would block an ordinary open for good).
// The first maxBytes bytes of the regular file at path; bytes beyond them are not read. Nothing
// when the file cannot be opened or read, or when it is no regular file (a FIFO, a device, a
// folder, a socket).
[[nodiscard]] std::optional<std::string> ReadRegularFile(const std::string& path,
                                                         std::size_t maxBytes);

// Memory for big blocks that live long (the receive window's store): size bytes, a multiple of
// 2 MB, aligned to 2 MB and asked to be backed by large pages where the system has them, so that a
// block costs one page fault rather than hundreds. Null when there is no memory.
// ReleaseBlockMemory gives back what AllocateBlockMemory gave, with the same size.
[[nodiscard]] void* AllocateBlockMemory(std::size_t size);
void ReleaseBlockMemory(void* block, std::size_t size);

// Why a file was refused, besides the system's own errors.
enum class FileRefusal { NotRegular = 1, Deleted, ForeignLink };
[[nodiscard]] std::error_code make_error_code(FileRefusal refusal);
template <>
struct std::is_error_code_enum<FileRefusal> : std::true_type {};

// Every file the program writes under a name the user gave (a log, a setup, a plot's CSV or
// picture) is reached the same way. A symbolic link at that name (a reparse point on Windows) is
// followed only when it belongs to the user running the program (root's own links for root): a
// link that another user planted, say in a folder that everybody may write to, would otherwise
// lead the bytes, which whoever drives the far end of the line chooses, into a file of that
// user's choosing. Such a link is refused, ForeignLink, and nothing is written. A new file is
// created exclusively, so that no link or file can be slipped in between the look and the open.

// A regular file that bytes are appended to, written straight through (no buffer of its own),
// created when missing. Anything else at the path (a FIFO, a device) is refused without being
// opened, as opening a FIFO waits for a reader and opening a device may act on it: NotRegular.
// A file deleted while open takes bytes that nobody will ever read: the next Write says Deleted.
// Other errors are the system's own.
class AppendFile {
public:
  AppendFile() = default;
  ~AppendFile();  // closes, ignoring a failure
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  [[nodiscard]] std::error_code Open(const std::string& path);
  [[nodiscard]] bool IsOpen() const { return handle_ >= 0; }
  // Writes all of data; on failure the file is closed.
  [[nodiscard]] std::error_code Write(const char* data, std::size_t size);
  [[nodiscard]] std::error_code Close();

private:
  std::intptr_t handle_ = -1;  // the system's descriptor or handle
};

// A file written whole, which replaces what was at its name only once every byte is on disk: the
// bytes go to a new file beside it, which Commit renames over the old one. A save that fails, or is
// never committed, leaves the old file as it was and no new file behind. Where the folder takes no
// new file, writeInPlace lets an existing file that may be written be emptied and written in place
// (the caller has every byte ready before Open, so the file is empty only for a moment).
// Something other than a regular file at the name is refused (NotRegular), as is another user's
// link (ForeignLink); other errors are the system's own.
class SaveFile {
public:
  SaveFile() = default;
  ~SaveFile();  // an uncommitted new file is removed
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;

  [[nodiscard]] std::error_code Open(const std::string& path, bool writeInPlace = false);
  // Writes all of data; after a failure, Commit fails too and the old file stays.
  [[nodiscard]] std::error_code Write(const char* data, std::size_t size);
  // Puts every byte on disk and the new file in the old one's place.
  [[nodiscard]] std::error_code Commit();

private:
  void Discard();
  std::intptr_t handle_ = -1;  // the system's descriptor or handle
  std::string final_;          // where the file ends up, links followed
  std::string temporary_;      // the new file beside it; empty when written in place
  std::error_code failed_;
};
