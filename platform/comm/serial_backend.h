#pragma once
// What TVaComm asks of a serial line: one open device, named operations on it, and every failure as
// the step that failed plus the error the system gave. TVaComm keeps everything no system knows
// (its settings, its input and output buffers, the order and delivery of its events, the refill
// budget, the message texts); a backend keeps every system call.
//
// Errors are std::error_code in the category of the system that made them (std::system_category()
// for an errno on POSIX and for GetLastError() on Windows), so TVaComm shows value() and message()
// as that system's programs show them: on Linux the errno number and its strerror text.
//
// Every backend must, on any system (tests/comm/backend_contract.* checks it):
// - Open: open the device for this process alone, without waiting and without making it a
//   controlling terminal; refuse a device that another program holds (CantOpen) and leave it
//   untouched then; tell a device that does not exist (NoSuchDevice) from one that exists and
//   cannot be had (CantOpen). A failed Open leaves nothing open and nothing locked.
// - ApplyLineSettings: rate, data bits, stop bits, parity and flow control at once; raw (no echo,
//   no line editing, no translation, no flow control but the one asked for); reads that return at
//   once with what has arrived. Refuse a setting the device lacks (WritingSettings, or
//   SettingTimeouts for the read time-outs), also one that the driver silently changed, and leave
//   the line as it was then. RTS/CTS flow control needs modem lines: a device without them refuses
//   it. With it the RTS line is the driver's (raised while it can take bytes): TVaComm never sets
//   RTS then.
// - SetModemLine: raise or drop DTR or RTS; say when the device has no modem lines at all (then
//   TVaComm still connects and only the switches report the fault).
// - ReadSome / WriteSome: move what is ready without waiting, bytes in order. Once the device has
//   gone away (the line hung up, the adapter was pulled, the connection ended) they return Gone:
//   ReadSome only after every byte that arrived before has been read, so nothing is lost.
// - WaitWritable: wait at most the given time for room to write.
// - OutputPending: the bytes not yet on the line, and whether the transmitter has sent its last
//   bit (true when the device cannot tell).
// - Purge: discard the driver's input, output or both queues.
// - StartWatching: check once, after opening, that the device can be watched and is still there.
// - Close: give the device and its lock back; no watcher fires after it. Closing twice is harmless.
// - An open that needs the event loop (a port on another machine) says so (OpensLater) and runs
//   as StartOpen: the line, DTR and RTS set and both queues purged before done is called, once,
//   from the event loop; never after Close. Such a backend sends later settings without waiting
//   and reports a refusal through the `failed` watcher; Settled says whether one is still due.
// - Watchers: call back on the thread that owns TVaComm (never another), level-triggered while
//   enabled: `readable` while input waits or the device has gone away, `writable` while there is
//   room to write. A QSocketNotifier on a descriptor (POSIX), a thread of the backend's own that
//   waits on the overlapped events and posts to the owner's thread (Windows), a QTcpSocket's
//   signals (network).
// A hang-up is a result of its own (IoResult::Gone, SerialError::gone), never a number for TVaComm
// to compare: the backend decides what "gone" means on its system. A server that this end drops
// (it takes none of our replies) is a hang-up whose error is in a DroppedPeerCategory: the message
// names the server and says why.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "core/line_errors.h"
#include "core/line_tables.h"

class QObject;

struct LineSettings {
  TVaBaudrate baudrate = br9600;
  TVaDatabits databits = db8;
  TVaStopbits stopbits = sb1;
  TVaParity parity = paNone;
  TVaFlowControl flow = fcNone;
  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// The step that failed, in the component's terms: each has its own message.
enum class SerialStep {
  None,
  NoSuchDevice,     // open: the device does not exist
  CantOpen,         // open: it exists but this process cannot have it (held, no permission)
  ReadingSettings,  // the line state could not be read
  WritingSettings,  // the line state was refused
  SettingTimeouts,  // the read time-outs were refused
  Watching,         // the device cannot be watched for events, or has gone at once
  ModemLine,        // a modem line could not be set
};

struct SerialFault {
  SerialStep step = SerialStep::None;
  std::error_code error;
  explicit operator bool() const { return step != SerialStep::None; }
};

// A failed operation that has no step of its own: the system's error, and whether it means that
// the device has gone away (then TVaComm still closes the port without a message of its own).
struct SerialError {
  std::error_code code;
  bool gone = false;
  explicit operator bool() const { return static_cast<bool>(code); }
};

// What a read or write did.
struct IoResult {
  enum Kind {
    Moved,     // count bytes moved
    NotReady,  // nothing now; the watcher says when
    Gone,      // the device has gone away: TVaComm closes the port and reports a hang-up once
    Failed,    // any other failure: TVaComm reports it and keeps the port
  } kind = NotReady;
  std::size_t count = 0;
  std::error_code error;  // Gone, Failed: the system's error (Gone: what the message shows)
};

// A hang-up that this end made: the backend dropped the far end (a server that takes none of our
// replies). The error's category derives from this one and its message says why; TVaComm names
// the device before those words. Each backend that drops a peer words its own reasons.
class DroppedPeerCategory : public std::error_category {};
[[nodiscard]] inline bool DroppedThePeer(const std::error_code& error) {
  return dynamic_cast<const DroppedPeerCategory*>(&error.category()) != nullptr;
}

struct OutputState {
  SerialError error;             // the queue could not be asked
  std::size_t queued = 0;        // bytes not yet on the line
  bool transmitterEmpty = true;  // the last character has left the shift register (or unknown)
};

enum class ModemLine { Dtr, Rts };
enum class PurgeQueues { Input, Output, Both };

// Where a backend's watchers call back; see "Watchers" above.
struct SerialWatchers {
  QObject* owner = nullptr;  // lives on TVaComm's thread; parents what a backend makes to watch
  std::function<void()> readable;
  std::function<void()> writable;
  // A step that failed after it returned (a network server's later refusal of a setting).
  std::function<void(const SerialFault&)> failed;
};

class SerialBackend {
public:
  virtual ~SerialBackend() = default;  // closes an open device; deletes what it made to watch

  // device: a path, or what the port directory resolved "COMn" to, or a name such as
  // "tcp://host:port" that MakeSerialBackend gave to this backend.
  [[nodiscard]] virtual SerialFault Open(const std::string& device) = 0;
  // Whether opening needs the event loop: then TVaComm calls StartOpen instead of Open.
  [[nodiscard]] virtual bool OpensLater() const { return false; }
  // Opens device with the line, DTR and RTS as given and both queues empty; done gets the
  // result once, later, unless Close comes first. IsOpen is false until then.
  // a backend that opens later keeps done: it is taken by value
  // NOLINTBEGIN(performance-unnecessary-value-param)
  virtual void StartOpen(const std::string& device, const LineSettings& /*line*/, bool /*dtr*/,
                         bool /*rts*/, std::function<void(const SerialFault&)> done) {
    done(Open(device));
  }
  // NOLINTEND(performance-unnecessary-value-param)
  // No answer from the device is still due to what was asked (always, for a local port).
  [[nodiscard]] virtual bool Settled() const { return true; }
  [[nodiscard]] virtual bool IsOpen() const = 0;
  // Only while open. A failed call leaves the line as it was.
  [[nodiscard]] virtual SerialFault ApplyLineSettings(const LineSettings& settings) = 0;
  // noModemLines is set when the device has none (a pseudo-terminal), and the fault then says so.
  [[nodiscard]] virtual SerialFault SetModemLine(ModemLine line, bool on, bool& noModemLines) = 0;
  // Whether the line is raised now, as the device reports it; none when it cannot tell (a
  // pseudo-terminal, a backend without a way to ask).
  [[nodiscard]] virtual std::optional<bool> ModemLineLevel(ModemLine) { return std::nullopt; }
  // The line's errors since the open; none when the port cannot count them (a pseudo-terminal,
  // a backend without a way to ask): never a count of 0 that was not counted.
  [[nodiscard]] virtual std::optional<LineErrorCounts> ErrorCounts() { return std::nullopt; }
  [[nodiscard]] virtual IoResult ReadSome(char* buffer, std::size_t size) = 0;
  [[nodiscard]] virtual IoResult WriteSome(const char* data, std::size_t size) = 0;
  // Waits up to timeoutMs (negative: no limit) for room to write; ready says whether there is
  // room (false: the time ran out). A device that went away is ready: the next write says so.
  [[nodiscard]] virtual SerialError WaitWritable(int timeoutMs, bool& ready) = 0;
  [[nodiscard]] virtual OutputState OutputPending() = 0;
  [[nodiscard]] virtual SerialError Purge(PurgeQueues queues) = 0;
  [[nodiscard]] virtual SerialFault StartWatching() = 0;
  virtual void Close() = 0;

  // Set once, before the first Open.
  virtual void SetWatchers(SerialWatchers watchers) = 0;
  virtual void WatchReadable(bool on) = 0;
  virtual void WatchWritable(bool on) = 0;
};

// The backend that serves device: a backend whose scheme starts the name ("rfc2217://host:port",
// "tcp://host:port") when this build has one, else this system's own serial ports. Defined once,
// in platform/comm/backend_choice.cpp, from the table of the backends that this build has.
[[nodiscard]] std::unique_ptr<SerialBackend> MakeSerialBackend(const std::string& device);

// This system's own serial ports: defined by the one local backend that the build picks
// (platform/comm/linux/, platform/comm/windows/ ...).
[[nodiscard]] std::unique_ptr<SerialBackend> MakeLocalSerialBackend();
