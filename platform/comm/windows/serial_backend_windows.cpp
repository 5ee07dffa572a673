#include "platform/comm/windows/serial_backend_windows.h"

#include <QTimer>
#include <QWinEventNotifier>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwctype>
#include <limits>

#include "platform/os/windows/windows_error.h"

namespace {

constexpr std::size_t kReadChunk = 65536;
constexpr std::size_t kWriteChunk = 65536;
// How often, while the port is watched, waiting bytes that woke nobody are looked for.
constexpr int kWakeGuardMs = 100;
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

WindowsSerialBackend::WindowsSerialBackend() {
  readOv_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  waitOv_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // no write yet: there is room
  writeOv_.hEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

WindowsSerialBackend::~WindowsSerialBackend() {
  Close();
  delete readNotifier_.data();
  delete writeNotifier_.data();
  delete wakeGuard_.data();
  CloseHandle(readOv_.hEvent);
  CloseHandle(waitOv_.hEvent);
  CloseHandle(writeOv_.hEvent);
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
  port_ = port;
  claim_ = claim;
  // every connect starts with DTR on and RTS off
  dtr_ = true;
  rts_ = false;
  waitPending_ = false;
  readFailed_ = false;
  readError_.clear();
  writePending_ = false;
  writeAborted_ = false;
  writeError_.clear();
  SetEvent(writeOv_.hEvent);
  ResetEvent(waitOv_.hEvent);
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

void WindowsSerialBackend::ArmWait() {
  if (waitPending_ || readFailed_) return;
  ResetEvent(waitOv_.hEvent);
  waitMask_ = 0;
  if (!WaitCommEvent(port_, &waitMask_, &waitOv_)) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      readFailed_ = true;
      readError_ = WindowsError(error);
      SetEvent(waitOv_.hEvent);  // the watcher tells the component, whose read finds the failure
      return;
    }
    waitPending_ = true;
  }
  // Bytes that came before the wait started raise no event: they are waiting all the same.
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(port_, &errors, &status) || status.cbInQue > 0) SetEvent(waitOv_.hEvent);
}

void WindowsSerialBackend::FinishWait() {
  if (!waitPending_) return;
  DWORD ignored = 0;
  if (GetOverlappedResult(port_, &waitOv_, &ignored, FALSE)) {
    waitPending_ = false;
    return;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_IO_INCOMPLETE) return;
  waitPending_ = false;
  if (error != ERROR_OPERATION_ABORTED && !readFailed_) {
    readFailed_ = true;
    readError_ = WindowsError(error);
  }
}

IoResult WindowsSerialBackend::ReadSome(char* buffer, std::size_t size) {
  if (!IsOpen()) return Failure(WindowsError(ERROR_INVALID_HANDLE));
  readSinceCheck_ = true;
  if (readFailed_) return Failure(readError_);
  // Only what the driver holds is read, so the read ends at once whatever the driver makes of the
  // time-outs.
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(port_, &errors, &status)) {
    readFailed_ = true;
    readError_ = LastWindowsError();
    return Failure(readError_);
  }
  DWORD got = 0;
  if (status.cbInQue > 0) {
    readOv_.Offset = readOv_.OffsetHigh = 0;
    ResetEvent(readOv_.hEvent);
    const DWORD want = static_cast<DWORD>(
        std::min<std::size_t>({size, kReadChunk, static_cast<std::size_t>(status.cbInQue)}));
    if (!ReadFile(port_, buffer, want, &got, &readOv_)) {
      DWORD error = GetLastError();
      if (error == ERROR_IO_PENDING)
        error = GetOverlappedResult(port_, &readOv_, &got, TRUE) ? 0 : GetLastError();
      if (error != 0) {
        readFailed_ = true;
        readError_ = WindowsError(error);
        return Failure(readError_);
      }
    }
  }
  if (got > 0) {
    IoResult result;
    result.kind = IoResult::Moved;
    result.count = got;
    return result;
  }
  // nothing waits: the watcher sleeps until the driver says that bytes have come
  FinishWait();
  if (readFailed_) return Failure(readError_);
  if (waitPending_) {
    ResetEvent(waitOv_.hEvent);
    if (!ClearCommError(port_, &errors, &status) || status.cbInQue > 0) SetEvent(waitOv_.hEvent);
  } else {
    ArmWait();
  }
  return {};
}

void WindowsSerialBackend::FinishWrite() {
  if (!writePending_) return;
  DWORD done = 0;
  if (GetOverlappedResult(port_, &writeOv_, &done, FALSE)) {
    writePending_ = false;
    if (done < txBuffer_.size() && !writeAborted_) writeError_ = WindowsError(ERROR_WRITE_FAULT);
    writeAborted_ = false;
    return;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_IO_INCOMPLETE) return;
  writePending_ = false;
  if (!(writeAborted_ && error == ERROR_OPERATION_ABORTED)) writeError_ = WindowsError(error);
  writeAborted_ = false;
  SetEvent(writeOv_.hEvent);
}

// Waits a second at most for the cancelled write (and wait) to end: a driver that never ends one
// must not hold the program.
void WindowsSerialBackend::EndCancelled(bool waitToo) {
  for (int i = 0; i < 100; ++i) {
    if (waitToo) FinishWait();
    FinishWrite();
    if (!writePending_ && !(waitToo && waitPending_)) return;
    Sleep(10);
  }
}

// A driver may lose a wait's wake-up (wine did, now and then, right after a write): bytes wait
// and nobody is told, so receiving would stop for good. While the port is watched, bytes found
// waiting with no wake-up set end that wait and wake the reader, whose drain starts a new one;
// a wake-up set for a whole round with no read since is delivered here.
void WindowsSerialBackend::CheckLostWakeUp() {
  if (!IsOpen() || !watchReadable_ || readFailed_) return;
  const bool readSince = readSinceCheck_;
  readSinceCheck_ = false;
  if (WaitForSingleObject(waitOv_.hEvent, 0) == WAIT_OBJECT_0) {
    if (!readSince && watchers_.readable) watchers_.readable();
    return;
  }
  DWORD errors = 0;
  COMSTAT status{};
  if (ClearCommError(port_, &errors, &status) && status.cbInQue == 0) return;
  if (waitPending_) {
    CancelIoEx(port_, &waitOv_);
    FinishWait();
  }
  SetEvent(waitOv_.hEvent);  // the read finds the bytes, or the failure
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
  txBuffer_.assign(data, data + count);
  writeOv_.Offset = writeOv_.OffsetHigh = 0;
  ResetEvent(writeOv_.hEvent);
  DWORD done = 0;
  writePending_ = true;
  if (!WriteFile(port_, txBuffer_.data(), static_cast<DWORD>(count), &done, &writeOv_)) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      writePending_ = false;
      SetEvent(writeOv_.hEvent);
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
  const DWORD result = WaitForSingleObject(writeOv_.hEvent, wait);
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
  state.queued = std::max<std::size_t>(status.cbOutQue, writePending_ ? txBuffer_.size() : 0);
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
  if (queues != PurgeQueues::Input) {
    // a driver that lets the purge pass by a pending write (wine) has it cancelled
    FinishWrite();
    if (writePending_) CancelIoEx(port_, &writeOv_);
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
  if (!SetCommMask(port_, EV_RXCHAR | EV_ERR))
    return Fault(SerialStep::Watching, LastWindowsError());
  ArmWait();
  if (readFailed_) return Fault(SerialStep::Watching, readError_);
  UpdateNotifiers();
  return {};
}

void WindowsSerialBackend::Close() {
  if (!IsOpen()) return;
  watchReadable_ = watchWritable_ = false;
  UpdateNotifiers();
  // the buffers belong to the pending operations until they have ended
  SetCommMask(port_, 0);  // ends a pending WaitCommEvent
  CancelIo(port_);
  EndCancelled(true);  // what is still pending then ends with the handle
  CloseHandle(port_);
  port_ = INVALID_HANDLE_VALUE;
  CloseHandle(claim_);
  claim_ = nullptr;
  waitPending_ = false;
  readFailed_ = false;
  writePending_ = false;
  writeError_.clear();
  readError_.clear();
  ResetEvent(waitOv_.hEvent);
  SetEvent(writeOv_.hEvent);
}

void WindowsSerialBackend::SetWatchers(SerialWatchers watchers) {
  watchers_ = std::move(watchers);
  delete readNotifier_.data();
  delete writeNotifier_.data();
  delete wakeGuard_.data();
  readNotifier_ = new QWinEventNotifier(waitOv_.hEvent, watchers_.owner);
  writeNotifier_ = new QWinEventNotifier(writeOv_.hEvent, watchers_.owner);
  wakeGuard_ = new QTimer(watchers_.owner);
  wakeGuard_->setInterval(kWakeGuardMs);
  QObject::connect(wakeGuard_, &QTimer::timeout, wakeGuard_, [this] { CheckLostWakeUp(); });
  readNotifier_->setEnabled(false);
  writeNotifier_->setEnabled(false);
  QObject::connect(readNotifier_, &QWinEventNotifier::activated, readNotifier_, [this] {
    if (IsOpen() && watchReadable_ && watchers_.readable) watchers_.readable();
  });
  QObject::connect(writeNotifier_, &QWinEventNotifier::activated, writeNotifier_, [this] {
    if (!IsOpen() || !watchWritable_) return;
    FinishWrite();
    if (!writePending_ && watchers_.writable) watchers_.writable();
  });
}

void WindowsSerialBackend::WatchReadable(bool on) {
  watchReadable_ = on;
  UpdateNotifiers();
}

void WindowsSerialBackend::WatchWritable(bool on) {
  watchWritable_ = on;
  UpdateNotifiers();
}

void WindowsSerialBackend::UpdateNotifiers() {
  if (readNotifier_) readNotifier_->setEnabled(IsOpen() && watchReadable_);
  if (wakeGuard_ && (IsOpen() && watchReadable_) != wakeGuard_->isActive()) {
    if (IsOpen() && watchReadable_)
      wakeGuard_->start();
    else
      wakeGuard_->stop();
  }
  if (writeNotifier_) writeNotifier_->setEnabled(IsOpen() && watchWritable_);
}

std::unique_ptr<SerialBackend> MakeLocalSerialBackend() {
  return std::make_unique<WindowsSerialBackend>();
}
