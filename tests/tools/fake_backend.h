#pragma once
// A serial device in memory behind a SerialBackend, on any system: no descriptors, no system
// calls; its watchers are queued calls on the owner's thread. The test holds the FakeDevice (the
// far end and the knobs), TVaComm the backend made from it.
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/comm/serial_backend.h"

// The calls a test can make fail.
enum class FakeCall {
  Open,
  ReadSettings,
  WriteSettings,
  ModemLine,
  Read,
  Write,
  WaitWritable,
  OutputPending,
  Purge,
  Watch
};

class FakeBackend;

// Made with std::make_shared: a backend keeps its device alive.
class FakeDevice : public std::enable_shared_from_this<FakeDevice> {
public:
  // Failures: the error each call gives (none: it works).
  std::map<FakeCall, std::error_code> failures;
  std::string name;            // the only name it opens by (empty: any); other names find no device
  bool missing = false;        // Open: no such device
  bool held = false;           // Open: another program has it
  bool hasModemLines = true;   // false: like a pseudo-terminal
  bool lacksOddFrames = true;  // 4 data bits and 1.5 stop bits are refused, as on Linux
  bool endlessInput = false;   // reads never run dry (bytes 0, 1, 2 ... 255, 0 ...)
  std::size_t outputRoom = 4096;  // bytes taken while the far end does not receive
  std::size_t driverQueue = 0;    // what OutputPending says is not yet on the line
  bool transmitterEmpty = true;

  // Records (under the lock when another thread may run).
  int opens = 0;
  int closes = 0;
  int settingsWritten = 0;
  LineSettings line;
  bool dtr = false;
  bool rts = false;
  std::string purges;  // "I", "O", "B" for each purge in order
  std::string openedName;

  // The far end (on the test's thread, but Take).
  void Send(std::string_view bytes);
  // Takes up to count bytes that the device put on the line (any thread).
  std::string Take(std::size_t count);
  // The device goes away, with the error its reads then give; bytes that arrived before are still
  // read first.
  void HangUp(std::error_code error = std::make_error_code(std::errc::io_error));
  [[nodiscard]] std::size_t InputLeft() const;
  [[nodiscard]] bool IsOpen() const;

  // The backend TVaComm gets; one device serves one backend at a time, and refuses a second open.
  [[nodiscard]] std::unique_ptr<SerialBackend> MakeBackend();

private:
  friend class FakeBackend;
  mutable std::mutex mutex_;
  std::condition_variable roomFreed_;
  std::string input_;
  std::size_t inputPos_ = 0;
  unsigned char endlessNext_ = 0;
  std::string sent_;  // on the line, not yet taken by the far end
  bool gone_ = false;
  std::error_code goneError_;
  bool open_ = false;
  FakeBackend* backend_ = nullptr;  // the open one, to wake its watchers
};
