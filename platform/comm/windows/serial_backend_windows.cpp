#include "platform/comm/windows/serial_backend_windows.h"

#include <QObject>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cwctype>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/windows/windows_error.h"

namespace {

constexpr std::size_t kReadChunk = 65536;
constexpr std::size_t kWriteChunk = 65536;
constexpr DWORD kQueueHint = 65536;
// The longest that a purge or a close waits on the owner's thread for the driver to end what they
// cancelled; what ends later ends on the completion thread.
constexpr auto kCancelWait = std::chrono::milliseconds(50);
constexpr ULONG_PTR kQuitKey = 1;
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

SerialFault Fault(SerialStep step, std::error_code error) { return {step, error}; }

}  // namespace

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
    case ERROR_BROKEN_PIPE: return true;
    default: return false;
  }
}

// What the owner's thread and the completion thread share while the port is open. The thread
// holds it too, so that the OVERLAPPED structures and the write's buffer outlive an operation that
// a driver ends only after Close.
struct WindowsSerialBackend::Session {
  explicit Session(HANDLE completionPort) : completions(completionPort) {}
  ~Session() { CloseHandle(completions); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The completion thread: notes each completion once and asks the owner's thread to look.
  void Run() {
    for (;;) {
      DWORD bytes = 0;
      ULONG_PTR key = 0;
      OVERLAPPED* done = nullptr;
      const BOOL ok = GetQueuedCompletionStatus(completions, &bytes, &key, &done, INFINITE);
      const DWORD error = ok ? 0 : GetLastError();
      const std::lock_guard lock(mutex);
      if (done == nullptr) {
        if (ok && key != kQuitKey) continue;
        quitting = true;  // asked to end, or the port itself failed
      } else if (done == &waitOv) {
        waitPending = false;
        if (error == 0) {
          inputSignalled = true;  // bytes came (or a line error, which the next read finds)
        } else if (error != ERROR_OPERATION_ABORTED && !waitError) {
          waitError = WindowsError(error);
        }
        Notify();
      } else if (done == &writeOv) {
        writePending = false;
        if (error != 0) {
          if (!(writeAborted && error == ERROR_OPERATION_ABORTED)) writeError = WindowsError(error);
        } else if (bytes < txBuffer.size() && !writeAborted) {
          writeError = WindowsError(ERROR_WRITE_FAULT);
        }
        writeAborted = false;
        Notify();
      }
      // the completions of ReadSome's reads are its own business: it has their results already
      changed.notify_all();
      if (quitting && !waitPending && !writePending) {
        finished = true;
        changed.notify_all();
        return;
      }
    }
  }

  // One queued call to the owner's thread at a time; the mutex is held.
  void Notify() {
    if (notifyPosted || relay == nullptr) return;
    notifyPosted = true;
    QMetaObject::invokeMethod(relay, deliver, Qt::QueuedConnection);
  }

  HANDLE completions;
  std::mutex mutex;
  std::condition_variable changed;
  OVERLAPPED waitOv{};
  OVERLAPPED writeOv{};
  DWORD waitMask = 0;
  bool waitPending = false;
  bool inputSignalled =
      false;  // the driver said that bytes came; cleared by a read that finds none
  std::error_code waitError;
  std::vector<char> txBuffer;
  bool writePending = false;
  bool writeAborted = false;  // an output purge cancelled the write: its failure is no error
  std::error_code writeError;
  QObject* relay = nullptr;  // null once closed: nothing more reaches the owner
  std::function<void()> deliver;
  bool notifyPosted = false;
  bool quitting = false;
  bool finished = false;
};

WindowsSerialBackend::WindowsSerialBackend() {
  readDone_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

WindowsSerialBackend::~WindowsSerialBackend() {
  Close();
  delete relay_.data();
  CloseHandle(readDone_);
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
    CloseHandle(claim);
    return Fault(SerialStep::CantOpen, WindowsError(ERROR_ACCESS_DENIED));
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
  // the wait's and the write's completions, served by one thread for as long as the port is open
  HANDLE completions = CreateIoCompletionPort(port, nullptr, 0, 1);
  if (completions == nullptr) {
    const std::error_code error = LastWindowsError();
    CloseHandle(port);
    CloseHandle(claim);
    return Fault(SerialStep::CantOpen, error);
  }
  auto session = std::make_shared<Session>(completions);
  session->relay = relay_.data();
  session->deliver = [this] { Deliver(); };
  try {
    std::thread([session] { session->Run(); }).detach();
  } catch (const std::system_error& error) {
    CloseHandle(port);
    CloseHandle(claim);
    return Fault(SerialStep::CantOpen, error.code());
  }
  port_ = port;
  claim_ = claim;
  session_ = std::move(session);
  // every connect starts with DTR on and RTS off
  dtr_ = true;
  rts_ = false;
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
  if (!SetCommState(port_, &dcb)) {
    const std::error_code error = LastWindowsError();
    SetCommState(port_, &old);
    return Fault(SerialStep::WritingSettings, error);
  }
  DCB now{};
  now.DCBlength = sizeof now;
  if (!GetCommState(port_, &now)) return Fault(SerialStep::ReadingSettings, LastWindowsError());
  if (!SameLine(now, dcb)) {
    // the driver took something else than asked: the line goes back as it was
    SetCommState(port_, &old);
    return Fault(SerialStep::WritingSettings, WindowsError(ERROR_INVALID_PARAMETER));
  }
  // A read returns at once with what has arrived (WaitCommEvent tells when there is some); writes
  // never time out.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = 0;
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

// Starts the wait for arriving bytes when none is pending. Bytes that came before it started
// raise no event: they are waiting all the same, and the owner is told so.
void WindowsSerialBackend::ArmWait() {
  Session& io = *session_;
  std::unique_lock lock(io.mutex);
  if (io.waitPending || io.waitError) return;
  io.waitPending = true;
  io.waitMask = 0;
  io.waitOv = OVERLAPPED{};
  lock.unlock();
  // a wait that ends at once still comes through the completion port
  if (!WaitCommEvent(port_, &io.waitMask, &io.waitOv)) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      lock.lock();
      io.waitPending = false;
      io.waitError = WindowsError(error);
      io.Notify();  // the owner's read finds the failure
      return;
    }
  }
  DWORD errors = 0;
  COMSTAT status{};
  const bool waiting = !ClearCommError(port_, &errors, &status) || status.cbInQue > 0;
  if (waiting) {
    lock.lock();
    io.inputSignalled = true;
    io.Notify();
  }
}

IoResult WindowsSerialBackend::ReadSome(char* buffer, std::size_t size) {
  if (!IsOpen()) return Failure(WindowsError(ERROR_INVALID_HANDLE));
  Session& io = *session_;
  // Only what the driver holds is read, so the read ends at once whatever the driver makes of the
  // time-outs.
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(port_, &errors, &status)) return Failure(LastWindowsError());
  DWORD got = 0;
  if (status.cbInQue > 0 && size > 0) {
    OVERLAPPED readOv{};
    readOv.hEvent = readDone_;
    ResetEvent(readDone_);
    const DWORD want = static_cast<DWORD>(
        std::min<std::size_t>({size, kReadChunk, static_cast<std::size_t>(status.cbInQue)}));
    if (!ReadFile(port_, buffer, want, &got, &readOv)) {
      DWORD error = GetLastError();
      if (error == ERROR_IO_PENDING)
        error = GetOverlappedResult(port_, &readOv, &got, TRUE) ? 0 : GetLastError();
      if (error != 0) return Failure(WindowsError(error));
    } else if (!GetOverlappedResult(port_, &readOv, &got, TRUE)) {
      return Failure(LastWindowsError());
    }
  }
  if (got > 0) {
    IoResult result;
    result.kind = IoResult::Moved;
    result.count = got;
    return result;
  }
  // nothing waits: the next wake-up comes from the driver
  {
    const std::lock_guard lock(io.mutex);
    io.inputSignalled = false;
    if (io.waitError) return Failure(io.waitError);
  }
  ArmWait();
  return {};
}

IoResult WindowsSerialBackend::WriteSome(const char* data, std::size_t size) {
  if (!IsOpen()) return Failure(WindowsError(ERROR_INVALID_HANDLE));
  Session& io = *session_;
  std::unique_lock lock(io.mutex);
  if (io.writeError) {
    const std::error_code error = io.writeError;
    io.writeError.clear();
    return Failure(error);
  }
  if (io.writePending) return {};  // one write at a time: the watcher says when it is done
  if (size == 0) {
    IoResult none;
    none.kind = IoResult::Moved;
    return none;
  }
  const std::size_t count = std::min(size, kWriteChunk);
  io.txBuffer.assign(data, data + count);
  io.writeOv = OVERLAPPED{};
  io.writePending = true;
  lock.unlock();
  // a write that ends at once still comes through the completion port
  if (!WriteFile(port_, io.txBuffer.data(), static_cast<DWORD>(count), nullptr, &io.writeOv)) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      lock.lock();
      io.writePending = false;
      return Failure(WindowsError(error));
    }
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
  Session& io = *session_;
  std::unique_lock lock(io.mutex);
  const auto done = [&io] { return !io.writePending; };
  if (timeoutMs < 0)
    io.changed.wait(lock, done);
  else
    io.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
  ready = !io.writePending;
  return {};
}

OutputState WindowsSerialBackend::OutputPending() {
  OutputState state;
  if (!IsOpen()) {
    state.error = {WindowsError(ERROR_INVALID_HANDLE), true};
    return state;
  }
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(port_, &errors, &status)) {
    const DWORD error = GetLastError();
    state.error = {WindowsError(error), WindowsDeviceGone(error)};
    return state;
  }
  Session& io = *session_;
  const std::lock_guard lock(io.mutex);
  // A pending write counts whole: a driver that counts it in its queue shows no more than it.
  state.queued = std::max<std::size_t>(status.cbOutQue, io.writePending ? io.txBuffer.size() : 0);
  state.transmitterEmpty = true;  // Windows does not tell
  return state;
}

SerialError WindowsSerialBackend::Purge(PurgeQueues queues) {
  if (!IsOpen()) return {WindowsError(ERROR_INVALID_HANDLE), true};
  Session& io = *session_;
  DWORD flags = 0;
  if (queues != PurgeQueues::Output) flags |= PURGE_RXCLEAR;
  const bool output = queues != PurgeQueues::Input;
  if (output) flags |= PURGE_TXCLEAR | PURGE_TXABORT;
  {
    const std::lock_guard lock(io.mutex);
    if (output && io.writePending) io.writeAborted = true;
  }
  if (!PurgeComm(port_, flags)) {
    const DWORD error = GetLastError();
    const std::lock_guard lock(io.mutex);
    io.writeAborted = false;
    return {WindowsError(error), WindowsDeviceGone(error)};
  }
  if (output) {
    std::unique_lock lock(io.mutex);
    // a driver that lets the purge pass by a pending write (wine) has it cancelled; one that takes
    // longer to end it than the owner may wait ends it on the completion thread
    if (io.writePending) {
      lock.unlock();
      CancelIoEx(port_, &io.writeOv);
      lock.lock();
      io.changed.wait_for(lock, kCancelWait, [&io] { return !io.writePending; });
    }
    io.writeError.clear();
  }
  return {};
}

SerialFault WindowsSerialBackend::StartWatching() {
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(port_, &errors, &status))
    return Fault(SerialStep::Watching, LastWindowsError());
  if (!SetCommMask(port_, EV_RXCHAR | EV_ERR))
    return Fault(SerialStep::Watching, LastWindowsError());
  ArmWait();
  const std::lock_guard lock(session_->mutex);
  if (session_->waitError) return Fault(SerialStep::Watching, session_->waitError);
  return {};
}

void WindowsSerialBackend::Close() {
  if (!IsOpen()) return;
  watchReadable_ = watchWritable_ = false;
  std::shared_ptr<Session> io = std::move(session_);
  {
    const std::lock_guard lock(io->mutex);
    io->relay = nullptr;  // no watcher fires after Close
  }
  SetCommMask(port_, 0);  // ends a pending WaitCommEvent
  CancelIoEx(port_, nullptr);
  CloseHandle(port_);  // what is still pending ends with the handle
  port_ = INVALID_HANDLE_VALUE;
  CloseHandle(claim_);
  claim_ = nullptr;
  PostQueuedCompletionStatus(io->completions, 0, kQuitKey, nullptr);
  std::unique_lock lock(io->mutex);
  io->changed.wait_for(lock, kCancelWait, [&io] { return io->finished; });
}

void WindowsSerialBackend::SetWatchers(SerialWatchers watchers) {
  watchers_ = std::move(watchers);
  delete relay_.data();
  relay_ = new QObject(watchers_.owner);
}

// On the owner's thread: what the completion thread noted, told to the watchers. Readable stays
// signalled until a read finds nothing, so a reader that stops early is called again.
void WindowsSerialBackend::Deliver() {
  if (!IsOpen()) return;
  bool readable = false;
  bool writable = false;
  {
    const std::lock_guard lock(session_->mutex);
    session_->notifyPosted = false;
    readable = session_->inputSignalled || session_->waitError;
    writable = !session_->writePending;
  }
  if (readable && watchReadable_ && watchers_.readable) watchers_.readable();
  if (!IsOpen()) return;
  if (writable && watchWritable_ && watchers_.writable) watchers_.writable();
  if (!IsOpen() || !watchReadable_) return;
  const std::lock_guard lock(session_->mutex);
  if (session_->inputSignalled) session_->Notify();
}

void WindowsSerialBackend::WatchReadable(bool on) {
  watchReadable_ = on;
  if (!on || !IsOpen()) return;
  const std::lock_guard lock(session_->mutex);
  if (session_->inputSignalled || session_->waitError) session_->Notify();
}

void WindowsSerialBackend::WatchWritable(bool on) {
  watchWritable_ = on;
  if (!on || !IsOpen()) return;
  const std::lock_guard lock(session_->mutex);
  if (!session_->writePending) session_->Notify();
}

std::unique_ptr<SerialBackend> MakeLocalSerialBackend() {
  return std::make_unique<WindowsSerialBackend>();
}
