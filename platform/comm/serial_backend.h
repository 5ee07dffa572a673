#pragma once
// What TVaComm asks of an operating system's serial port: one open device, named operations on it,
// and a failure as the step that failed plus the OS error number. TVaComm keeps everything no OS
// knows (its settings, its input and output buffers, the order and delivery of its events, the
// refill budget, the message texts); a backend keeps every system call.
//
// A backend must provide, on any OS:
// - Open: open the named device for this process alone, without waiting and without becoming its
//   controlling terminal; say whether the device does not exist or exists and cannot be had.
// - ApplyLineSettings: rate, data bits, stop bits and parity at once, raw (no echo, no line
//   editing, no translation, no flow control), reads that return at once with what has arrived;
//   read the state back and refuse what the driver silently changed, leaving the line as it was.
// - SetModemLine: raise or drop DTR or RTS; say when the device has no modem lines at all.
// - ReadSome / WriteSome: move what is ready without waiting; a device that went away is told
//   apart from other failures. WaitWritable waits at most the given time for room.
// - OutputPending: the bytes still queued for the line, and whether the transmitter has sent its
//   last bit (when the driver can tell).
// - Purge: discard the input, the output or both queues of the driver.
// - HungUp: whether the device has gone away (a pulled USB adapter).
// - Close: give the device and its lock back. Afterwards no notification arrives.
// - WatchReadable / WatchWritable: call back on the thread that owns the component when input
//   waits or output room appears, while enabled (a QSocketNotifier on a descriptor here, a
//   QWinEventNotifier on an overlapped event on Windows, where the Win32 comm API gives the rest:
//   CreateFile, DCB, COMMTIMEOUTS, SetupComm, EscapeCommFunction, ClearCommError, PurgeComm).
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/line_tables.h"

class QObject;

struct LineSettings {
  TVaBaudrate baudrate = br9600;
  TVaDatabits databits = db8;
  TVaStopbits stopbits = sb1;
  TVaParity parity = paNone;
};

// The step that failed, in the component's terms; error is the OS error number.
enum class SerialStep {
  None,
  NoSuchDevice,     // open: the device does not exist
  CantOpen,         // open: it exists but this process cannot have it
  ReadingSettings,  // the line state could not be read
  WritingSettings,  // the line state was refused
  SettingTimeouts,  // the read time-outs were refused
  Watching,         // the device cannot be watched for events
  ModemLine,        // a modem line could not be set
};

struct SerialFault {
  SerialStep step = SerialStep::None;
  int error = 0;
  explicit operator bool() const { return step != SerialStep::None; }
};

// What a read or write did.
struct IoResult {
  enum Kind { Moved, NotReady, Gone, Failed } kind = NotReady;
  std::size_t count = 0;  // Moved: bytes moved
  int error = 0;          // Gone, Failed: the OS error number
};

struct OutputState {
  int error = 0;                 // the queue could not be asked
  std::size_t queued = 0;        // bytes not yet on the line
  bool transmitterEmpty = true;  // the last character has left the shift register (or unknown)
};

enum class ModemLine { Dtr, Rts };
enum class PurgeQueues { Input, Output, Both };

class SerialBackend {
public:
  virtual ~SerialBackend() = default;

  [[nodiscard]] virtual SerialFault Open(const std::string& path) = 0;
  [[nodiscard]] virtual bool IsOpen() const = 0;
  // Only while open. A failed call leaves the line as it was.
  [[nodiscard]] virtual SerialFault ApplyLineSettings(const LineSettings& settings) = 0;
  // noModemLines is set when the device has none (a pseudo-terminal), and the fault then says so.
  [[nodiscard]] virtual SerialFault SetModemLine(ModemLine line, bool on, bool& noModemLines) = 0;
  // Whether the line is raised now, as the device reports it; none when it cannot tell (a
  // pseudo-terminal, a backend without a way to ask).
  [[nodiscard]] virtual std::optional<bool> ModemLineLevel(ModemLine) { return std::nullopt; }
  [[nodiscard]] virtual IoResult ReadSome(char* buffer, std::size_t size) = 0;
  [[nodiscard]] virtual IoResult WriteSome(const char* data, std::size_t size) = 0;
  // Waits up to timeoutMs (negative: no limit) for room to write; 0 when there is room or the
  // time ran out (ready says which), else the OS error number.
  [[nodiscard]] virtual int WaitWritable(int timeoutMs, bool& ready) = 0;
  [[nodiscard]] virtual OutputState OutputPending() = 0;
  // 0, or the OS error number.
  [[nodiscard]] virtual int Purge(PurgeQueues queues) = 0;
  [[nodiscard]] virtual bool HungUp() = 0;
  // Checks once after opening that the device can be watched and has not hung up already.
  [[nodiscard]] virtual SerialFault StartWatching() = 0;
  virtual void Close() = 0;

  // Set once, before the first Open; parent owns whatever the backend creates to watch.
  virtual void SetWatchers(QObject* parent, std::function<void()> onReadable,
                           std::function<void()> onWritable) = 0;
  virtual void WatchReadable(bool on) = 0;
  virtual void WatchWritable(bool on) = 0;
};

// A device error that means the device has gone away rather than refused something.
[[nodiscard]] bool DeviceGone(int error);

// The backend of the OS this program was built for.
[[nodiscard]] std::unique_ptr<SerialBackend> MakeSerialBackend();
