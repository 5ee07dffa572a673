#include "platform/comm/windows/serial_backend_windows.h"

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <cwctype>
#include <functional>
#include <limits>
#include <thread>
#include <utility>

#include "platform/os/windows/windows_error.h"

namespace {

constexpr std::size_t kReadChunk = 65536;
constexpr std::size_t kWriteChunk = 65536;
// A read in flight that no byte ends gives up after this and the next one starts: drivers that
// count a longer time wrongly stay in their range.
constexpr DWORD kReadWaitMs = 60000;
// The longest that Close and Purge wait for a cancelled operation to end.
constexpr int kCancelWaitMs = 50;
constexpr DWORD kQueueHint = 65536;
constexpr DWORD kErrorNoSuchDevice = 433;  // ERROR_NO_SUCH_DEVICE, which mingw's headers lack

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                      length);
  return result;
}

BYTE StopBitsOf(TVaStopbits stopbits) {
  switch (stopbits) {
    case sb15: return ONE5STOPBITS;
    case sb2: return TWOSTOPBITS;
    case sb1: break;
  }
  return ONESTOPBIT;
}

BYTE ParityOf(TVaParity parity) {
  switch (parity) {
    case paOdd: return ODDPARITY;
    case paEven: return EVENPARITY;
    case paMark: return MARKPARITY;
    case paSpace: return SPACEPARITY;
    case paNone: break;
  }
  return NOPARITY;
}

BYTE ByteSizeOf(TVaDatabits databits) { return static_cast<BYTE>(4 + databits); }

bool SameLine(const DCB& a, const DCB& b) {
  return a.BaudRate == b.BaudRate && a.ByteSize == b.ByteSize && a.Parity == b.Parity &&
         a.StopBits == b.StopBits;
}

// Flow control as asked: RTS/CTS makes RTS the driver's (raised while its input has room) and
// holds our output while CTS is down; XON/XOFF does the same with the two characters.
void SetFlow(DCB& dcb, TVaFlowControl flow) {
  if (flow == fcRtsCts) {
    dcb.fOutxCtsFlow = TRUE;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  } else if (flow == fcXonXoff) {
    dcb.fOutX = TRUE;
    dcb.fInX = TRUE;
    dcb.XonChar = kXonChar;
    dcb.XoffChar = kXoffChar;
  }
}

bool SameFlow(const DCB& a, const DCB& b) {
  return a.fOutxCtsFlow == b.fOutxCtsFlow && a.fRtsControl == b.fRtsControl && a.fOutX == b.fOutX &&
         a.fInX == b.fInX && (!a.fOutX || a.XonChar == b.XonChar) &&
         (!a.fOutX || a.XoffChar == b.XoffChar);
}

SerialFault Fault(SerialStep step, std::error_code error) { return {step, error}; }

// A read that ended because its time ran out, with nothing: drivers say so in one of these ways.
bool ReadTimedOut(DWORD error) { return error == ERROR_SEM_TIMEOUT || error == WAIT_TIMEOUT; }

}  // namespace

// Which form of the read time-outs a port gets, and why there are two. What we need is a read
// that ends as soon as at least one byte has come, with every byte there is, and that waits for
// that byte. Windows documents exactly this for an interval and a multiplier of MAXDWORD with a
// constant between 0 and MAXDWORD (here a minute, after which the next read starts). wine 8 reads
// that form differently: it ends such a read only when the buffer is full. wine instead waits for
// the first byte when the interval alone is MAXDWORD, where Windows' drivers return at once with
// nothing (which would spin). So under wine the interval alone, elsewhere the documented form.
// Writes never time out.
COMMTIMEOUTS PortTimeoutsFor(PortTimeoutsForm form) {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  if (form == PortTimeoutsForm::Windows) {
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = kReadWaitMs;
  }
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = 0;
  return timeouts;
}

PortTimeoutsForm PortTimeoutsFormHere() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  return wine ? PortTimeoutsForm::Wine : PortTimeoutsForm::Windows;
}

std::string WindowsDevicePath(const std::string& device) {
  std::string name = device;
  for (const char* prefix : {"\\\\.\\", "//./"}) {
    if (name.rfind(prefix, 0) == 0) {
      name = name.substr(std::strlen(prefix));
      break;
    }
  }
  const bool com = name.size() > 3 && (name[0] == 'C' || name[0] == 'c') &&
                   (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm') &&
                   std::all_of(name.begin() + 3, name.end(),
                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  if (!com) return device;
  return "\\\\.\\COM" + name.substr(3);
}

bool WindowsDeviceGone(unsigned long error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:  // the handle of a pulled USB adapter
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_READY:
    case ERROR_BAD_COMMAND:  // the driver no longer knows the device
    case ERROR_GEN_FAILURE:  // the device does not function
    case ERROR_DEV_NOT_EXIST:
    case kErrorNoSuchDevice:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_IO_DEVICE:
    case ERROR_BROKEN_PIPE:
    // an operation that the driver ended itself: ours are cancelled only by a close, and a write
    // by an output purge, which FinishWrite tells apart
    case ERROR_OPERATION_ABORTED: return true;
    default: return false;
  }
}

// The memory that the pending read and write fill, and their completion events. A driver that does
// not end a cancelled operation within the time that Close waits keeps it: it is left to the
// driver then, never freed under it.
struct WindowsSerialBackend::PortIo {
  PortIo() {
    readOv.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // no write yet: there is room
    writeOv.hEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  }
  ~PortIo() {
    CloseHandle(readOv.hEvent);
    CloseHandle(writeOv.hEvent);
  }
  PortIo(const PortIo&) = delete;
  PortIo& operator=(const PortIo&) = delete;

  OVERLAPPED readOv{};
  OVERLAPPED writeOv{};
  std::vector<char> rx = std::vector<char>(kReadChunk);
  std::vector<char> tx;
};

// The backend's waiting thread for one open. It waits on the read's and the write's completion
// events while the owner's thread wants to hear of them (Want), and posts each completion once;
// the owner's thread takes it and then says so (Taken), and only then is that event waited on
// again: an event that stays set (bytes not yet read) is posted once per take, as a
// level-triggered watcher fires, never in a flood. The thread touches nothing but these flags
// and its wake event; everything else happens on the owner's thread.
class WindowsSerialBackend::Waiter {
public:
  // post(read) runs on the waiting thread and must only post to the owner's thread.
  Waiter(HANDLE readEvent, HANDLE writeEvent, std::function<void(bool read)> post)
      : events_{readEvent, writeEvent},
        wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        post_(std::move(post)),
        thread_([this] { Run(); }) {}
  ~Waiter() {
    stop_ = true;
    SetEvent(wake_);
    thread_.join();
    CloseHandle(wake_);
  }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  void Want(bool read, bool write) {
    want_[0] = read;
    want_[1] = write;
    SetEvent(wake_);
  }
  void Taken(bool read) {
    posted_[read ? 0 : 1] = false;
    SetEvent(wake_);
  }

private:
  void Run() {
    while (!stop_) {
      HANDLE handles[3] = {wake_, nullptr, nullptr};
      int which[3] = {-1, -1, -1};
      DWORD count = 1;
      for (int i = 0; i < 2; ++i) {
        if (!want_[i] || posted_[i]) continue;
        which[count] = i;
        handles[count++] = events_[i];
      }
      const DWORD result = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
      if (stop_) return;
      if (result <= WAIT_OBJECT_0 || result >= WAIT_OBJECT_0 + count) continue;
      const int i = which[result - WAIT_OBJECT_0];
      posted_[i] = true;
      post_(i == 0);
    }
  }

  HANDLE events_[2];
  HANDLE wake_;
  std::function<void(bool)> post_;
  std::atomic<bool> want_[2] = {false, false};
  std::atomic<bool> posted_[2] = {false, false};
  std::atomic<bool> stop_ = false;
  std::thread thread_;  // last: it starts once everything above is in place
};

WindowsSerialBackend::WindowsSerialBackend() = default;

WindowsSerialBackend::~WindowsSerialBackend() {
  Close();
  delete relay_.data();
}

IoResult WindowsSerialBackend::Failure(std::error_code error) const {
  IoResult result;
  result.kind = WindowsDeviceGone(static_cast<unsigned long>(error.value())) ? IoResult::Gone
                                                                             : IoResult::Failed;
  result.error = error;
  return result;
}

SerialFault WindowsSerialBackend::Open(const std::string& device) {
  if (IsOpen()) return {};
  const std::string devicePath = WindowsDevicePath(device);
  const std::wstring path = Wide(devicePath);
  // Drivers refuse a second open of a port themselves; some virtual ones (and wine) do not, so
  // every program of ours also claims the port's name for the session.
  std::wstring claimName = L"Global\\Serivox.Port.";
  for (const wchar_t c : path) claimName += (c == L'\\') ? L'_' : static_cast<wchar_t>(towupper(c));
  HANDLE claim = CreateMutexW(nullptr, FALSE, claimName.c_str());
  if (claim == nullptr) return Fault(SerialStep::CantOpen, LastWindowsError());
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    // another program of ours has the port: in use, in the system's words for it
    CloseHandle(claim);
    return Fault(SerialStep::CantOpen, WindowsError(ERROR_SHARING_VIOLATION));
  }
  // share mode 0: no other program may have the port while this one does
  HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    CloseHandle(claim);
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
    return Fault(missing ? SerialStep::NoSuchDevice : SerialStep::CantOpen, WindowsError(error));
  }
  if (GetFileType(port) != FILE_TYPE_CHAR) {
    CloseHandle(port);
    CloseHandle(claim);
    return Fault(SerialStep::CantOpen, WindowsError(ERROR_BAD_DEVICE));
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) {
    // no communications device at all (a file, a printer)
    const std::error_code error = LastWindowsError();
    CloseHandle(port);
    CloseHandle(claim);
    return Fault(SerialStep::ReadingSettings, error);
  }
  SetupComm(port, kQueueHint, kQueueHint);  // a hint that drivers may ignore
  port_ = port;
  claim_ = claim;
  io_ = std::make_unique<PortIo>();
  // every connect starts with DTR on and RTS off
  dtr_ = true;
  rts_ = false;
  readPending_ = false;
  rxBegin_ = rxEnd_ = 0;
  readFailed_ = false;
  readError_.clear();
  writePending_ = false;
  writeAborted_ = false;
  writeError_.clear();
  ++generation_;
  // the waiting thread, for as long as the port is open; it waits on nothing until watching starts
  if (relay_) {
    QObject* relay = relay_.data();
    waiter_ = std::make_unique<Waiter>(
        io_->readOv.hEvent, io_->writeOv.hEvent, [this, relay, open = generation_](bool read) {
          QMetaObject::invokeMethod(
              relay, [this, open, read] { Completed(open, read); }, Qt::QueuedConnection);
        });
  }
  return {};
}

SerialFault WindowsSerialBackend::ApplyLineSettings(const LineSettings& settings) {
  DCB old{};
  old.DCBlength = sizeof old;
  if (!GetCommState(port_, &old)) return Fault(SerialStep::ReadingSettings, LastWindowsError());
  DCB dcb = old;
  dcb.BaudRate = static_cast<DWORD>(BaudrateValue(settings.baudrate));
  dcb.ByteSize = ByteSizeOf(settings.databits);
  dcb.Parity = ParityOf(settings.parity);
  dcb.StopBits = StopBitsOf(settings.stopbits);
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;  // no parity checking
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fDtrControl = dtr_ ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  dcb.fRtsControl = rts_ ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  SetFlow(dcb, settings.flow);
  if (!SetCommState(port_, &dcb)) {
    const std::error_code error = LastWindowsError();
    SetCommState(port_, &old);
    return Fault(SerialStep::WritingSettings, error);
  }
  DCB now{};
  now.DCBlength = sizeof now;
  if (!GetCommState(port_, &now)) return Fault(SerialStep::ReadingSettings, LastWindowsError());
  if (!SameLine(now, dcb) || (settings.flow != fcNone && !SameFlow(now, dcb))) {
    // the driver took something else than asked: the line goes back as it was
    SetCommState(port_, &old);
    return Fault(SerialStep::WritingSettings, WindowsError(ERROR_INVALID_PARAMETER));
  }
  // A read ends as soon as one byte has come, with all that has; writes never time out.
  COMMTIMEOUTS timeouts = PortTimeoutsFor(PortTimeoutsFormHere());
  if (!SetCommTimeouts(port_, &timeouts)) {
    const std::error_code error = LastWindowsError();
    SetCommState(port_, &old);
    return Fault(SerialStep::SettingTimeouts, error);
  }
  return {};
}

SerialFault WindowsSerialBackend::SetModemLine(ModemLine line, bool on, bool& noModemLines) {
  noModemLines = false;
  const DWORD function = line == ModemLine::Dtr ? (on ? SETDTR : CLRDTR) : (on ? SETRTS : CLRRTS);
  if (!EscapeCommFunction(port_, function)) {
    const DWORD error = GetLastError();
    // a port without modem lines (a virtual one) refuses the function itself
    noModemLines = error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
                   error == ERROR_INVALID_PARAMETER;
    return Fault(SerialStep::ModemLine, WindowsError(error));
  }
  (line == ModemLine::Dtr ? dtr_ : rts_) = on;
  return {};
}

// One read in flight whenever what the last one brought has been given: the driver fills our
// buffer while the program shows the bytes before. A read that ends at once ends like any other:
// its event is set and TakeRead takes it.
void WindowsSerialBackend::StartRead() {
  if (!IsOpen() || readPending_ || readFailed_ || rxBegin_ < rxEnd_) return;
  rxBegin_ = rxEnd_ = 0;
  OVERLAPPED& ov = io_->readOv;
  ov.Internal = ov.InternalHigh = 0;
  ov.Offset = ov.OffsetHigh = 0;
  if (ReadFile(port_, io_->rx.data(), static_cast<DWORD>(io_->rx.size()), nullptr, &ov)) {
    readPending_ = true;
    return;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_IO_PENDING) {
    readPending_ = true;
    return;
  }
  readFailed_ = true;
  readError_ = WindowsError(error);
  // no completion comes to tell the reader: it is told from the event loop
  if (relay_)
    QMetaObject::invokeMethod(
        relay_, [this] { ReadEnded(); }, Qt::QueuedConnection);
}

// The read in flight, once it has ended: its bytes (or its failure) taken, each completion once.
void WindowsSerialBackend::TakeRead() {
  if (!readPending_) return;
  DWORD got = 0;
  if (GetOverlappedResult(port_, &io_->readOv, &got, FALSE)) {
    readPending_ = false;
    rxBegin_ = 0;
    rxEnd_ = got;
    return;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_IO_INCOMPLETE) return;
  readPending_ = false;
  rxBegin_ = rxEnd_ = 0;
  // a read that found nothing in its time is started again; any other failure stays (one that
  // the driver aborted, too: only Close cancels our read, and it looks no further)
  if (!ReadTimedOut(error)) {
    readFailed_ = true;
    readError_ = WindowsError(error);
  }
}

// The read's event: bytes (or a failure) are told to the reader, level-triggered like a
// descriptor: the event stays set while the bytes wait in our buffer. A read that ended empty
// (its time ran out, or it was cancelled) is started again without a word.
void WindowsSerialBackend::ReadEnded() {
  if (!IsOpen() || !watchReadable_) return;
  TakeRead();
  if (rxBegin_ == rxEnd_ && !readFailed_) {
    StartRead();
    TakeRead();
  }
  if ((rxBegin_ < rxEnd_ || readFailed_) && watchers_.readable) watchers_.readable();
}

IoResult WindowsSerialBackend::ReadSome(char* buffer, std::size_t size) {
  if (!IsOpen()) return Failure(WindowsError(ERROR_INVALID_HANDLE));
  // twice at most: a read started here may end at once with bytes that were waiting
  for (int round = 0; round < 2; ++round) {
    TakeRead();
    if (rxBegin_ < rxEnd_) {
      const std::size_t count = std::min(size, rxEnd_ - rxBegin_);
      std::memcpy(buffer, io_->rx.data() + rxBegin_, count);
      rxBegin_ += count;
      StartRead();
      IoResult result;
      result.kind = IoResult::Moved;
      result.count = count;
      return result;
    }
    if (readFailed_) return Failure(readError_);
    if (readPending_) break;
    StartRead();
  }
  return {};
}

void WindowsSerialBackend::FinishWrite() {
  if (!writePending_) return;
  DWORD done = 0;
  if (GetOverlappedResult(port_, &io_->writeOv, &done, FALSE)) {
    writePending_ = false;
    if (done < io_->tx.size() && !writeAborted_) writeError_ = WindowsError(ERROR_WRITE_FAULT);
    writeAborted_ = false;
    return;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_IO_INCOMPLETE) return;
  writePending_ = false;
  if (!(writeAborted_ && error == ERROR_OPERATION_ABORTED)) writeError_ = WindowsError(error);
  writeAborted_ = false;
}

// Waits up to kCancelWaitMs for the cancelled write (and read) to end: a driver that never ends
// one must not hold the program. Whether they have ended.
bool WindowsSerialBackend::EndCancelled(bool readToo) {
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(kCancelWaitMs);
  for (;;) {
    if (readToo) TakeRead();
    FinishWrite();
    if (!(readToo && readPending_) && !writePending_) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= until) return false;
    HANDLE events[2];
    DWORD count = 0;
    if (readToo && readPending_) events[count++] = io_->readOv.hEvent;
    if (writePending_) events[count++] = io_->writeOv.hEvent;
    WaitForMultipleObjects(count, events, FALSE, static_cast<DWORD>(until - now));
  }
}

IoResult WindowsSerialBackend::WriteSome(const char* data, std::size_t size) {
  if (!IsOpen()) return Failure(WindowsError(ERROR_INVALID_HANDLE));
  FinishWrite();
  if (writeError_) {
    const std::error_code error = writeError_;
    writeError_.clear();
    return Failure(error);
  }
  if (writePending_) return {};  // one write at a time: the watcher says when it is done
  if (size == 0) {
    IoResult none;
    none.kind = IoResult::Moved;
    return none;
  }
  const std::size_t count = std::min(size, kWriteChunk);
  io_->tx.assign(data, data + count);
  OVERLAPPED& ov = io_->writeOv;
  ov.Internal = ov.InternalHigh = 0;
  ov.Offset = ov.OffsetHigh = 0;
  writePending_ = true;
  if (!WriteFile(port_, io_->tx.data(), static_cast<DWORD>(count), nullptr, &ov)) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      writePending_ = false;
      SetEvent(ov.hEvent);  // no write in flight: there is room
      return Failure(WindowsError(error));
    }
  } else {
    FinishWrite();
  }
  // the driver has the bytes (queued behind the pending write when it has not finished)
  IoResult result;
  result.kind = IoResult::Moved;
  result.count = count;
  return result;
}

SerialError WindowsSerialBackend::WaitWritable(int timeoutMs, bool& ready) {
  ready = false;
  if (!IsOpen()) return {WindowsError(ERROR_INVALID_HANDLE), true};
  FinishWrite();
  if (!writePending_) {
    ready = true;
    return {};
  }
  const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  const DWORD result = WaitForSingleObject(io_->writeOv.hEvent, wait);
  if (result == WAIT_FAILED) {
    const std::error_code error = LastWindowsError();
    return {error, false};
  }
  FinishWrite();
  ready = !writePending_;
  return {};
}

OutputState WindowsSerialBackend::OutputPending() {
  OutputState state;
  if (!IsOpen()) {
    state.error = {WindowsError(ERROR_INVALID_HANDLE), true};
    return state;
  }
  FinishWrite();
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(port_, &errors, &status)) {
    const DWORD error = GetLastError();
    state.error = {WindowsError(error), WindowsDeviceGone(error)};
    return state;
  }
  // A pending write counts whole: a driver that counts it in its queue shows no more than it.
  state.queued = std::max<std::size_t>(status.cbOutQue, writePending_ ? io_->tx.size() : 0);
  state.transmitterEmpty = true;  // Windows does not tell
  return state;
}

SerialError WindowsSerialBackend::Purge(PurgeQueues queues) {
  if (!IsOpen()) return {WindowsError(ERROR_INVALID_HANDLE), true};
  DWORD flags = 0;
  if (queues != PurgeQueues::Output) flags |= PURGE_RXCLEAR;
  if (queues != PurgeQueues::Input) flags |= PURGE_TXCLEAR | PURGE_TXABORT;
  if (queues != PurgeQueues::Input && writePending_) writeAborted_ = true;
  if (!PurgeComm(port_, flags)) {
    const DWORD error = GetLastError();
    writeAborted_ = false;
    return {WindowsError(error), WindowsDeviceGone(error)};
  }
  if (queues != PurgeQueues::Output) {
    // what the read in flight has already taken from the driver goes too; the read goes on
    TakeRead();
    rxBegin_ = rxEnd_ = 0;
    StartRead();
  }
  if (queues != PurgeQueues::Input) {
    // a driver that lets the purge pass by a pending write (wine) has it cancelled
    FinishWrite();
    if (writePending_) CancelIoEx(port_, &io_->writeOv);
    EndCancelled(false);
    writeError_.clear();
  }
  return {};
}

SerialFault WindowsSerialBackend::StartWatching() {
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(port_, &errors, &status))
    return Fault(SerialStep::Watching, LastWindowsError());
  StartRead();
  if (readFailed_) return Fault(SerialStep::Watching, readError_);
  UpdateWaits();
  return {};
}

void WindowsSerialBackend::Close() {
  if (!IsOpen()) return;
  // no watcher fires after this (a notifier that is told to stop waits for what it runs)
  watchReadable_ = watchWritable_ = false;
  waiter_.reset();  // before the events it waits on go
  CancelIoEx(port_, nullptr);
  const bool ended = EndCancelled(true);
  CloseHandle(port_);
  port_ = INVALID_HANDLE_VALUE;
  CloseHandle(claim_);
  claim_ = nullptr;
  // A driver that still holds the read or the write writes into their memory when it ends them:
  // that memory is left to it.
  if (!ended) static_cast<void>(io_.release());  // NOLINT(bugprone-unused-return-value)
  io_.reset();
  readPending_ = false;
  rxBegin_ = rxEnd_ = 0;
  readFailed_ = false;
  readError_.clear();
  writePending_ = false;
  writeError_.clear();
}

void WindowsSerialBackend::SetWatchers(SerialWatchers watchers) {
  watchers_ = std::move(watchers);
  delete relay_.data();
  relay_ = new QObject(watchers_.owner);
}

// A completion that the waiting thread posted, on the owner's thread. One of an earlier open, or
// one whose watcher is off, is dropped.
void WindowsSerialBackend::Completed(unsigned generation, bool read) {
  if (generation != generation_ || !waiter_) return;
  if (read) {
    ReadEnded();
  } else if (IsOpen() && watchWritable_) {
    FinishWrite();
    if (!writePending_ && watchers_.writable) watchers_.writable();
  }
  // (the watcher may have closed the port, or closed and opened it again)
  if (generation == generation_ && waiter_) waiter_->Taken(read);
}

void WindowsSerialBackend::WatchReadable(bool on) {
  watchReadable_ = on;
  UpdateWaits();
}

void WindowsSerialBackend::WatchWritable(bool on) {
  watchWritable_ = on;
  UpdateWaits();
}

void WindowsSerialBackend::UpdateWaits() {
  if (waiter_) waiter_->Want(IsOpen() && watchReadable_, IsOpen() && watchWritable_);
}

std::unique_ptr<SerialBackend> MakeLocalSerialBackend() {
  return std::make_unique<WindowsSerialBackend>();
}
