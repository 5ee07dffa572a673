// TVaComm: the settings, the queues and the order of events; the OS work is the backend's.
#include "platform/comm/tvacomm.h"

#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <system_error>

namespace {

constexpr const char* kInvalidPort = "Invalid port number (COM%d)";
constexpr const char* kCantOpen = "Can't open device COM%d";
constexpr const char* kReadingDcb = "Error reading dcb (%d), %s";
constexpr const char* kWritingDcb = "Error writing dcb (%d), %s";
constexpr const char* kSettingTimeouts = "Error setting timeouts (%d), %s";
constexpr const char* kInitializingBuffers = "Error initializing buffers (%d), %s";
constexpr const char* kSettingEventMask = " Error setting EventMask (%d), %s";
constexpr const char* kRetrievingStatistics = "Error retrieving statistics (%d), %s";
constexpr const char* kReadError = "Read error (%d), %s";
constexpr const char* kWriteError = "Write error (%d), %s";
constexpr const char* kClearingBuffers = "Error clearing buffers (%d), %s";
constexpr const char* kCommFunction = "Error calling comm function (%d), %s";
constexpr const char* kRtsIsTheFlowControls = "RTS is driven by the RTS/CTS flow control";

// Large enough for everything a tty holds at once (its flip buffers and line discipline), so one
// report empties the kernel.
constexpr std::size_t kInCapacity = std::size_t{1} << 20;
// How long a handler that loops on ReadChar may keep pulling fresh bytes from the kernel in one
// report before the event loop gets its turn.
constexpr auto kRefillBudget = std::chrono::milliseconds(4);
// A write waits on the window's thread at most this long, whatever WriteTimeout says: a peer that
// never reads must not freeze the window.
constexpr int kWriteWaitLimitMs = 5000;

// The message of format with "%d" replaced by number and "%s" by the system's text for error.
std::string CommErrorText(std::string_view format, int number, const std::error_code& error) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
      out += std::to_string(number);
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      out += error.message();
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// Every failure of the component leaves through here.
[[noreturn]] void RaiseCommError(std::string_view format, const std::error_code& error,
                                 int number = std::numeric_limits<int>::min()) {
  const int shown = number == std::numeric_limits<int>::min() ? error.value() : number;
  throw EVaCommError(CommErrorText(format, shown, error), error.value(), error.message());
}

// The number that the open messages show for a "COMn" name: the digits that end it.
int TrailingNumber(const std::string& name, int fallback) {
  std::size_t start = name.size();
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  int value = 0;
  const char* first = name.data() + start;
  const char* last = name.data() + name.size();
  if (first == last || std::from_chars(first, last, value).ec != std::errc{}) return fallback;
  return value;
}

// "COM" and a number: the number, else 0.
int ComNumber(const std::string& name) {
  if (name.size() <= 3 || name.compare(0, 3, "COM") != 0) return 0;
  for (std::size_t i = 3; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return 0;
  int value = 0;
  if (std::from_chars(name.data() + 3, name.data() + name.size(), value).ec != std::errc{})
    return -1;  // a number too large for any machine
  return value;
}

// A failed open names the port: "COMn" by its number, a device given as a path by that path.
[[noreturn]] void RaiseOpenError(const char* format, const std::error_code& error,
                                 const std::string& name, bool comName, int number) {
  constexpr std::string_view kPortText = "COM%d";
  std::string text = format;
  const std::size_t at = text.find(kPortText);
  // a step of the open with a message of its own (a setting a server refused) shows the system's
  // number, never the one that ends the name (a network port's)
  if (at == std::string::npos) RaiseCommError(format, error);
  if (comName) RaiseCommError(format, error, number);
  // the path goes in as it is: a '%' in it is no placeholder
  text.replace(at, kPortText.size(), name);
  throw EVaCommError(text, error.value(), error.message());
}

// The message of a failed backend step.
const char* StepFormat(SerialStep step) {
  switch (step) {
    case SerialStep::NoSuchDevice: return kInvalidPort;
    case SerialStep::CantOpen: return kCantOpen;
    case SerialStep::ReadingSettings: return kReadingDcb;
    case SerialStep::WritingSettings: return kWritingDcb;
    case SerialStep::SettingTimeouts: return kSettingTimeouts;
    case SerialStep::Watching: return kSettingEventMask;
    case SerialStep::ModemLine: return kCommFunction;
    case SerialStep::None: break;
  }
  return kCommFunction;
}

}  // namespace

TVaComm::TVaComm(QObject* parent, std::unique_ptr<SerialBackend> backend)
    : QObject(parent), fixedBackend_(backend != nullptr), ports_(MakePortDirectory()) {
  if (backend) UseBackend(std::move(backend));
  txTimer_ = new QTimer(this);
  txTimer_->setSingleShot(true);
  txTimer_->setTimerType(Qt::PreciseTimer);
  connect(txTimer_, &QTimer::timeout, this, [this] { Report(); });
}

TVaComm::~TVaComm() {
  if (Active()) {
    (void)backend_->Purge(PurgeQueues::Both);
    CloseDevice();
  }
}

void TVaComm::UseBackend(std::unique_ptr<SerialBackend> backend) {
  if (backend_) {
    // an open from inside a report may come through the old one's watcher: it goes once the
    // event loop has its turn again
    retired_.push_back(std::move(backend_));
    QTimer::singleShot(0, this, [this] { retired_.clear(); });
  }
  backend_ = std::move(backend);
  backend_->SetWatchers({this, [this] { Report(); }, [this] { OnWritable(); },
                         [this](const SerialFault& fault) {
                           Deliver([&] { RaiseCommError(StepFormat(fault.step), fault.error); });
                         }});
}

void TVaComm::SetPorts(std::shared_ptr<const PortDirectory> ports) {
  if (ports) ports_ = std::move(ports);
}

void TVaComm::SetBaudrate(TVaBaudrate value) {
  LineSettings line = Line();
  line.baudrate = value;
  SetLineSettings(line);
}

void TVaComm::SetDatabits(TVaDatabits value) {
  LineSettings line = Line();
  line.databits = value;
  SetLineSettings(line);
}

void TVaComm::SetStopbits(TVaStopbits value) {
  LineSettings line = Line();
  line.stopbits = value;
  SetLineSettings(line);
}

void TVaComm::SetParity(TVaParity value) {
  LineSettings line = Line();
  line.parity = value;
  SetLineSettings(line);
}

void TVaComm::SetLineSettings(const LineSettings& settings) {
  const LineSettings before = Line();
  const auto hold = [this](const LineSettings& line) {
    baudrate_ = line.baudrate;
    databits_ = line.databits;
    stopbits_ = line.stopbits;
    parity_ = line.parity;
    FlowControl = line.flow;
  };
  hold(settings);
  if (before == settings || !Active()) return;
  if (const SerialFault fault = backend_->ApplyLineSettings(Line())) {
    hold(before);  // the port refused it and goes on as it was: so does the component
    RaiseCommError(StepFormat(fault.step), fault.error);
  }
  SetStartLines();
}

std::string TVaComm::BuiltDeviceName() const {
  std::string name = DeviceName;
  const std::string number = std::to_string(PortNum);
  for (std::size_t at = name.find("%d"); at != std::string::npos; at = name.find("%d", at)) {
    name.replace(at, 2, number);
    at += number.size();
  }
  return name;
}

std::string TVaComm::DevicePath() const {
  std::string name = BuiltDeviceName();
  const int com = ComNumber(name);
  if (com == 0) return name;
  return ports_->Resolve(com).value_or(std::string());
}

void TVaComm::Open() {
  if (Active()) return;
  const std::string name = BuiltDeviceName();
  const int shown = TrailingNumber(name, PortNum);
  const int com = ComNumber(name);
  std::string device = name;
  if (com != 0) {
    const std::optional<std::string> resolved = ports_->Resolve(com);
    if (!resolved)
      RaiseCommError(kInvalidPort, std::make_error_code(std::errc::no_such_file_or_directory),
                     shown);
    device = *resolved;
  }

  if (connecting_) return;
  if (!fixedBackend_) UseBackend(MakeSerialBackend(device));
  openedName_ = name;
  lastSet_[0] = lastSet_[1] = std::nullopt;
  if (backend_->OpensLater()) {
    connecting_ = true;
    ++generation_;
    const unsigned generation = generation_;
    backend_->StartOpen(device, Line(), DTRControl == dtrEnable, RTSControl == rtsEnable,
                        [this, generation, name, com, shown](const SerialFault& fault) {
                          if (generation == generation_) OpenedLater(fault, name, com != 0, shown);
                        });
    return;
  }
  if (const SerialFault fault = backend_->Open(device))
    RaiseOpenError(StepFormat(fault.step), fault.error, name, com != 0, shown);
  try {
    ApplyLineSettings();
    // start with empty queues, as a freshly opened port does
    if (const SerialError error = backend_->Purge(PurgeQueues::Both))
      RaiseCommError(kInitializingBuffers, error.code);
    if (const SerialFault fault = backend_->StartWatching())
      RaiseCommError(StepFormat(fault.step), fault.error);
  } catch (...) {
    backend_->Close();
    throw;
  }
  Opened();
}

// The open's result from a backend that opens later: the line, DTR, RTS and the empty queues
// are the backend's part of it.
void TVaComm::OpenedLater(const SerialFault& fault, const std::string& name, bool comName,
                          int shown) {
  connecting_ = false;
  std::exception_ptr failure;
  if (fault) {
    backend_->Close();
    try {
      RaiseOpenError(StepFormat(fault.step), fault.error, name, comName, shown);
    } catch (const EVaCommError&) {
      failure = std::current_exception();
    }
  } else if (const SerialFault watching = backend_->StartWatching()) {
    backend_->Close();
    try {
      RaiseCommError(StepFormat(watching.step), watching.error);
    } catch (const EVaCommError&) {
      failure = std::current_exception();
    }
  } else {
    Opened();
  }
  if (OnOpened) {
    const auto handler = OnOpened;
    Deliver([&] { handler(this, failure); });
  }
}

void TVaComm::Opened() {
  ++generation_;
  inBuffer_.resize(kInCapacity);
  inPos_ = inEnd_ = 0;
  rxStalled_ = false;
  outPending_.clear();
  outPos_ = 0;
  txWatch_ = false;
  hangUp_ = false;
  hangUpError_.clear();
  hangUpFormat_ = nullptr;
  writeError_.clear();
  if (!delivering_) Rearm();
}

void TVaComm::ApplyLineSettings() {
  if (const SerialFault fault = backend_->ApplyLineSettings(Line()))
    RaiseCommError(StepFormat(fault.step), fault.error);
  SetStartLines();
}

// DTR and RTS as DTRControl and RTSControl say, after every write of the line; RTS is the
// driver's under RTS/CTS flow control.
void TVaComm::SetStartLines() {
  SetModemLine(ModemLine::Dtr, DTRControl == dtrEnable, true);
  if (FlowControl != fcRtsCts) SetModemLine(ModemLine::Rts, RTSControl == rtsEnable, true);
}

void TVaComm::SetModemLine(ModemLine line, bool on, bool atConnect) {
  bool noModemLines = false;
  const SerialFault fault = backend_->SetModemLine(line, on, noModemLines);
  if (!fault) {
    lastSet_[line == ModemLine::Dtr ? 0 : 1] = on;
    return;
  }
  // a device without modem lines (a pseudo-terminal) still connects
  if (atConnect && noModemLines) return;
  RaiseCommError(atConnect ? kWritingDcb : kCommFunction, fault.error);
}

void TVaComm::Close() {
  if (connecting_) {
    connecting_ = false;
    ++generation_;
    backend_->Close();
    return;
  }
  if (!Active()) return;
  if (const SerialError error = backend_->Purge(PurgeQueues::Both)) {
    // a device that has gone away has nothing left to discard; it must still be closable
    if (!error.gone) RaiseCommError(kClearingBuffers, error.code);
  }
  CloseDevice();
}

void TVaComm::CloseDevice() {
  if (!Active()) return;
  txTimer_->stop();
  backend_->Close();
  ++generation_;
  inPos_ = inEnd_ = 0;
  std::vector<char>().swap(inBuffer_);
  rxStalled_ = false;
  DropPendingOutput();
  txWatch_ = false;
  hangUp_ = false;
  hangUpError_.clear();
  hangUpFormat_ = nullptr;
  writeError_.clear();
}

void TVaComm::Suspend() {
  if (backend_) backend_->WatchReadable(false);
  txTimer_->stop();
}

void TVaComm::Rearm() {
  if (!Active()) return;
  backend_->WatchReadable(!rxStalled_);
  backend_->WatchWritable(outPos_ < outPending_.size());
  if (hangUp_)
    txTimer_->start(0);  // a read inside the handler found the device gone: report it now
  else if (txWatch_ && !txTimer_->isActive())
    txTimer_->start(1);
}

void TVaComm::Deliver(const std::function<void()>& handler) {
  // No report may start while a handler runs, not even from a modal loop inside the guard.
  // The notifier and the timer stay as they are: a report that comes from an event loop inside
  // the handler (an error box) suspends them itself. Switching them off and on around every
  // handler would wake the event loop twice for every arrival.
  const bool outer = !delivering_;
  if (outer) delivering_ = true;
  reportStart_ = Clock::now();
  try {
    if (Guard)
      Guard(handler);
    else
      handler();
  } catch (...) {
    // Qt must never see an exception
  }
  if (outer) {
    delivering_ = false;
    Rearm();
  }
}

void TVaComm::Report() {
  if (!Active()) return;
  if (delivering_) {
    // from an event loop inside a handler: nothing is read until the handler has returned, and
    // the notifier and the timer rest meanwhile rather than call again and again
    Suspend();
    return;
  }
  const unsigned generation = generation_;

  const bool fresh = MoveFromKernel();
  const std::size_t waiting = inEnd_ - inPos_;
  if (fresh && waiting > 0 && OnRxChar) {
    const auto handler = OnRxChar;
    const int count =
        static_cast<int>(std::min<std::size_t>(waiting, std::numeric_limits<int>::max()));
    Deliver([&] { handler(this, count); });
    if (generation != generation_) return;
  }
  if (hangUp_) {
    HangUp();
    return;
  }
  if (writeError_) {
    const std::error_code error = writeError_;
    writeError_.clear();
    Deliver([error] { RaiseCommError(kWriteError, error); });
    if (generation != generation_) return;
  }
  if (!txWatch_) return;
  int nextCheckMs = 1;
  std::exception_ptr failure;
  bool drained = false;
  try {
    drained = TxDrained(nextCheckMs);
  } catch (const EVaCommError&) {
    failure = std::current_exception();
  }
  if (failure) {
    txWatch_ = false;  // once, not on every tick
    Deliver([&] { std::rethrow_exception(failure); });
  } else if (drained) {
    txWatch_ = false;
    if (OnTxEmpty) {
      const auto handler = OnTxEmpty;
      Deliver([&] { handler(this); });
    }
  } else if (!delivering_) {
    txTimer_->start(nextCheckMs);
  }
}

bool TVaComm::MoveFromKernel() {
  if (hangUp_) return false;
  if (inPos_ == inEnd_) {
    inPos_ = inEnd_ = 0;
  } else if (inPos_ > 0) {
    std::memmove(inBuffer_.data(), inBuffer_.data() + inPos_, inEnd_ - inPos_);
    inEnd_ -= inPos_;
    inPos_ = 0;
  }
  if (inEnd_ == inBuffer_.size()) {
    // nothing read until the reader makes room; the notifier would only spin meanwhile
    rxStalled_ = true;
    return false;
  }
  std::size_t moved = 0;
  while (inEnd_ < inBuffer_.size()) {
    const std::size_t room = inBuffer_.size() - inEnd_;
    const IoResult read = backend_->ReadSome(inBuffer_.data() + inEnd_, room);
    if (read.kind == IoResult::Moved) {
      inEnd_ += read.count;
      moved += read.count;
      if (read.count < room) break;  // the kernel had no more
      continue;
    }
    if (read.kind == IoResult::NotReady) break;
    // gone, or failing on every read: either way the port is closed and the user told once
    hangUp_ = true;
    hangUpError_ = read.error;
    break;
  }
  return moved > 0;
}

void TVaComm::HangUp() {
  // a server this end dropped is named, with the reason (and its period: the box adds none
  // after a parenthesis)
  const std::string message = DroppedThePeer(hangUpError_)
                                  ? "Dropped " + openedName_ + ": " + hangUpError_.message() + "."
                                  : CommErrorText(hangUpFormat_ ? hangUpFormat_ : kReadError,
                                                  hangUpError_.value(), hangUpError_);
  CloseDevice();
  if (OnHangUp) {
    const auto handler = OnHangUp;
    Deliver([&] { handler(this, message); });
  }
}

bool TVaComm::ReadChar(char& byte) {
  if (inPos_ < inEnd_) {
    byte = inBuffer_[inPos_++];
    return true;
  }
  return ReadCharSlow(byte);
}

std::size_t TVaComm::ReadChars(char* out, std::size_t max) {
  std::size_t count = 0;
  while (count < max) {
    if (inPos_ == inEnd_) {
      if (count > 0) break;  // the next call refills, so a failure comes after these bytes
      char byte = 0;
      if (!ReadCharSlow(byte)) break;
      out[count++] = byte;
      continue;
    }
    const std::size_t take = std::min(max - count, inEnd_ - inPos_);
    std::memcpy(out + count, inBuffer_.data() + inPos_, take);
    inPos_ += take;
    count += take;
  }
  return count;
}

bool TVaComm::ReadCharSlow(char& byte) {
  if (!Active() || hangUp_) return false;
  if (rxStalled_) {
    rxStalled_ = false;
    if (!delivering_) backend_->WatchReadable(true);
  }
  if (delivering_ && Clock::now() - reportStart_ > kRefillBudget) return false;
  inPos_ = inEnd_ = 0;
  const IoResult read = backend_->ReadSome(inBuffer_.data(), inBuffer_.size());
  if (read.kind == IoResult::Moved) {
    inEnd_ = read.count;
    byte = inBuffer_[inPos_++];
    return true;
  }
  if (read.kind == IoResult::NotReady) return false;
  if (read.kind == IoResult::Failed) RaiseCommError(kReadError, read.error);
  // the next report closes the port and tells OnHangUp
  hangUp_ = true;
  hangUpError_ = read.error;
  if (!delivering_) txTimer_->start(0);
  return false;
}

bool TVaComm::WriteText(std::string_view text) {
  if (!Active()) return false;
  txWatch_ = true;
  if (!delivering_ && !txTimer_->isActive()) txTimer_->start(1);

  // Bytes still waiting from an earlier write go first.
  std::string_view rest = text;
  if (outPos_ < outPending_.size()) {
    outPending_.append(text);
    rest = {};
  }
  const int waitMs =
      WriteTimeout < 0 ? kWriteWaitLimitMs : std::min(WriteTimeout, kWriteWaitLimitMs);
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const bool fromPending = outPos_ < outPending_.size();
    const char* data = fromPending ? outPending_.data() + outPos_ : rest.data();
    const std::size_t size = fromPending ? outPending_.size() - outPos_ : rest.size();
    if (size == 0) break;
    const IoResult wrote = backend_->WriteSome(data, size);
    if (wrote.kind == IoResult::Moved) {
      if (fromPending)
        outPos_ += wrote.count;
      else
        rest.remove_prefix(wrote.count);
      continue;
    }
    if (wrote.kind == IoResult::NotReady) {
      if (!WaitWritable(deadline)) break;
      continue;
    }
    DropPendingOutput();
    if (wrote.kind == IoResult::Gone) {
      // the device went away: the next report closes the port and says so, once
      hangUp_ = true;
      hangUpError_ = wrote.error;
      hangUpFormat_ = kWriteError;
      if (!delivering_) txTimer_->start(0);
      return false;
    }
    RaiseCommError(kWriteError, wrote.error);
  }
  if (outPos_ == outPending_.size()) {
    outPending_.clear();
    outPos_ = 0;
  }
  if (!rest.empty()) outPending_.append(rest);
  if (outPos_ < outPending_.size()) {
    backend_->WatchWritable(true);
    return false;
  }
  return true;
}

bool TVaComm::WaitWritable(Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    const int timeoutMs = static_cast<int>(left);
    bool ready = false;
    if (const SerialError error = backend_->WaitWritable(timeoutMs, ready))
      RaiseCommError(kWriteError, error.code);
    if (ready) return true;
  }
}

void TVaComm::OnWritable() {
  if (!Active()) return;
  while (outPos_ < outPending_.size()) {
    const IoResult wrote =
        backend_->WriteSome(outPending_.data() + outPos_, outPending_.size() - outPos_);
    if (wrote.kind == IoResult::Moved) {
      outPos_ += wrote.count;
      continue;
    }
    if (wrote.kind == IoResult::NotReady) return;
    // a device that went away is reported by the read side
    if (wrote.kind == IoResult::Failed) writeError_ = wrote.error;
    break;
  }
  DropPendingOutput();
  backend_->WatchWritable(false);
}

void TVaComm::DropPendingOutput() {
  outPending_.clear();
  outPending_.shrink_to_fit();
  outPos_ = 0;
}

bool TVaComm::TxDrained(int& nextCheckMs) {
  nextCheckMs = 1;
  if (outPos_ < outPending_.size()) {
    nextCheckMs = 5;
    return false;
  }
  const OutputState output = backend_->OutputPending();
  if (output.error) RaiseCommError(kRetrievingStatistics, output.error.code);
  if (output.queued > 0) {
    // wake about when the queue should have gone out: ten bits a character
    const long long ms =
        10LL * static_cast<long long>(output.queued) * 1000 / std::max(BaudrateValue(baudrate_), 1);
    nextCheckMs = static_cast<int>(std::clamp<long long>(ms, 1, 50));
    return false;
  }
  return output.transmitterEmpty;
}

void TVaComm::PurgeRead() {
  if (!Active()) return;
  inPos_ = inEnd_ = 0;
  if (rxStalled_) {
    rxStalled_ = false;
    if (!delivering_) backend_->WatchReadable(true);
  }
  if (const SerialError error = backend_->Purge(PurgeQueues::Input))
    RaiseCommError(kClearingBuffers, error.code);
}

void TVaComm::PurgeWrite() {
  if (!Active()) return;
  DropPendingOutput();
  backend_->WatchWritable(false);
  writeError_.clear();
  if (const SerialError error = backend_->Purge(PurgeQueues::Output))
    RaiseCommError(kClearingBuffers, error.code);
}

void TVaComm::SetDTR(bool on) {
  if (Active()) SetModemLine(ModemLine::Dtr, on, false);
}

void TVaComm::SetRTS(bool on) {
  if (!Active()) return;
  // the driver raises and drops RTS as its input fills: a change by hand would stop the far end
  // for good or let it overrun us
  if (FlowControl == fcRtsCts) throw EVaCommError(kRtsIsTheFlowControls, 0);
  SetModemLine(ModemLine::Rts, on, false);
}

std::optional<bool> TVaComm::LineLevel(ModemLine line) const {
  return Active() ? backend_->ModemLineLevel(line) : std::nullopt;
}

std::optional<LineErrorCounts> TVaComm::ErrorCounts() const {
  return Active() ? backend_->ErrorCounts() : std::nullopt;
}

std::optional<bool> TVaComm::LineLastSet(ModemLine line) const {
  return Active() ? lastSet_[line == ModemLine::Dtr ? 0 : 1] : std::nullopt;
}
