// TVaComm over a POSIX tty, reached only through TtyIo.
#include "platform/comm/tvacomm.h"

#include <fcntl.h>
#include <sys/file.h>

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <limits>

#include "platform/comm/termios2.h"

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

// Large enough for everything a tty holds at once (its flip buffers and line discipline), so one
// report empties the kernel.
constexpr std::size_t kInCapacity = std::size_t{1} << 20;
// How long a handler that loops on ReadChar may keep pulling fresh bytes from the kernel in one
// report before the event loop gets its turn.
constexpr auto kRefillBudget = std::chrono::milliseconds(4);
// A read this large means the stream had filled the tty's buffer (4 KB): more is on its way, so a
// read that then finds nothing waits this long for it rather than going back to the event loop,
// which would cost a wake-up for every block.
constexpr std::size_t kBacklogRead = 2048;
constexpr auto kBacklogWait = std::chrono::microseconds(200);
// A driver may report the rate it really runs at; a UART receiver tolerates this much.
constexpr double kRateTolerance = 0.02;

// The message of format with "%d" replaced by number and "%s" by the system's text for error.
std::string CommErrorText(std::string_view format, int number, int error) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
      out += std::to_string(number);
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      out += std::strerror(error);
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// Every failure of the component leaves through here.
[[noreturn]] void RaiseCommError(std::string_view format, int error,
                                 int number = std::numeric_limits<int>::min()) {
  throw EVaCommError(
      CommErrorText(format, number == std::numeric_limits<int>::min() ? error : number, error),
      error);
}

bool DeviceGone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

// The number that the open messages show: the digits that end the device name.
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

void* IntArg(int value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }

constexpr tcflag_t kCflagCompared = CSIZE | CSTOPB | PARENB | CRTSCTS | CLOCAL | CREAD;
constexpr tcflag_t kIflagCleared =
    IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK |
    IUCLC | IMAXBEL;
constexpr tcflag_t kOflagCleared = OPOST;
constexpr tcflag_t kLflagCleared = ECHO | ECHONL | ICANON | ISIG | IEXTEN;

bool RateClose(speed_t got, speed_t wanted) {
  const double diff = static_cast<double>(got) - static_cast<double>(wanted);
  return (diff < 0 ? -diff : diff) <= kRateTolerance * wanted;
}

bool LineStateKept(const termios2& wanted, const termios2& got) {
  if ((got.c_cflag & kCflagCompared) != (wanted.c_cflag & kCflagCompared)) return false;
  if ((wanted.c_cflag & PARENB) &&
      (got.c_cflag & (PARODD | CMSPAR)) != (wanted.c_cflag & (PARODD | CMSPAR)))
    return false;
  if (got.c_iflag & kIflagCleared) return false;
  if (got.c_oflag & kOflagCleared) return false;
  if (got.c_lflag & kLflagCleared) return false;
  return RateClose(got.c_ospeed, wanted.c_ospeed) && RateClose(got.c_ispeed, wanted.c_ispeed);
}

}  // namespace

TVaComm::TVaComm(QObject* parent, std::shared_ptr<TtyIo> io)
    : QObject(parent), io_(std::move(io)) {
  readNotifier_ = new QSocketNotifier(QSocketNotifier::Read, this);
  readNotifier_->setEnabled(false);
  connect(readNotifier_, &QSocketNotifier::activated, this, [this] { Report(true); });
  writeNotifier_ = new QSocketNotifier(QSocketNotifier::Write, this);
  writeNotifier_->setEnabled(false);
  connect(writeNotifier_, &QSocketNotifier::activated, this, [this] { OnWritable(); });
  txTimer_ = new QTimer(this);
  txTimer_->setSingleShot(true);
  txTimer_->setTimerType(Qt::PreciseTimer);
  connect(txTimer_, &QTimer::timeout, this, [this] { Report(false); });
}

TVaComm::~TVaComm() {
  if (fd_ >= 0) {
    io_->Ioctl(fd_, TCFLSH, IntArg(TCIOFLUSH));
    CloseDevice();
  }
}

void TVaComm::SetBaudrate(TVaBaudrate value) {
  if (value == baudrate_) return;
  baudrate_ = value;
  if (fd_ >= 0) ApplyLineSettings(fd_);
}

void TVaComm::SetDatabits(TVaDatabits value) {
  if (value == databits_) return;
  databits_ = value;
  if (fd_ >= 0) ApplyLineSettings(fd_);
}

void TVaComm::SetStopbits(TVaStopbits value) {
  if (value == stopbits_) return;
  stopbits_ = value;
  if (fd_ >= 0) ApplyLineSettings(fd_);
}

void TVaComm::SetParity(TVaParity value) {
  if (value == parity_) return;
  parity_ = value;
  if (fd_ >= 0) ApplyLineSettings(fd_);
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

void TVaComm::Open() {
  if (fd_ >= 0) return;
  const std::string name = BuiltDeviceName();
  const int shown = TrailingNumber(name, PortNum);
  std::string path = name;
  if (const int com = ComNumber(name); com != 0) {
    const auto ports = ListSerialPorts(SysRoot, DevRoot);
    if (com < 1 || static_cast<std::size_t>(com) > ports.size())
      RaiseCommError(kInvalidPort, ENOENT, shown);
    path = ports[static_cast<std::size_t>(com) - 1].devicePath;
  }

  const int fd = io_->Open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    RaiseCommError(error == ENOENT || error == ENODEV || error == ENXIO ? kInvalidPort : kCantOpen,
                   error, shown);
  }
  bool exclusive = false;
  try {
    // flock keeps out a second Serivox even when run as root, which TIOCEXCL does not stop
    if (io_->Flock(fd, LOCK_EX | LOCK_NB) != 0) RaiseCommError(kCantOpen, errno, shown);
    if (io_->Ioctl(fd, TIOCEXCL, nullptr) != 0) RaiseCommError(kCantOpen, errno, shown);
    exclusive = true;
    ApplyLineSettings(fd);
    // start with empty queues, as a freshly opened port does
    if (io_->Ioctl(fd, TCFLSH, IntArg(TCIOFLUSH)) != 0) RaiseCommError(kInitializingBuffers, errno);
    pollfd watch{fd, POLLIN | POLLOUT, 0};
    if (io_->Poll(&watch, 1, 0) < 0) RaiseCommError(kSettingEventMask, errno);
    if (watch.revents & POLLNVAL) RaiseCommError(kSettingEventMask, EBADF);
    if (watch.revents & (POLLHUP | POLLERR)) RaiseCommError(kSettingEventMask, EIO);
  } catch (...) {
    if (exclusive) io_->Ioctl(fd, TIOCNXCL, nullptr);
    io_->Close(fd);
    throw;
  }

  fd_ = fd;
  ++generation_;
  inBuffer_.resize(kInCapacity);
  inPos_ = inEnd_ = 0;
  lastRead_ = 0;
  rxStalled_ = false;
  outPending_.clear();
  outPos_ = 0;
  txWatch_ = false;
  lsrUnsupported_ = false;
  hangUpError_ = 0;
  writeError_ = 0;
  readNotifier_->setSocket(fd_);
  writeNotifier_->setSocket(fd_);
  if (!delivering_) Rearm();
}

void TVaComm::ApplyLineSettings(int fd) {
  termios2 before{};
  if (io_->Ioctl(fd, TCGETS2, &before) != 0) RaiseCommError(kReadingDcb, errno);
  // Linux has neither 4 data bits nor 1.5 stop bits
  const speed_t rate = static_cast<speed_t>(BaudrateValue(baudrate_));
  if (databits_ == db4 || databits_ > db8 || stopbits_ == sb15 || stopbits_ > sb2 ||
      parity_ > paSpace || rate == 0)
    RaiseCommError(kWritingDcb, EINVAL);

  termios2 wanted = before;
  wanted.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR |
                      CRTSCTS);
  wanted.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | CREAD | CLOCAL;
  wanted.c_ispeed = wanted.c_ospeed = rate;
  static constexpr tcflag_t kSizes[] = {CS5, CS5, CS6, CS7, CS8};
  wanted.c_cflag |= kSizes[databits_];
  if (stopbits_ == sb2) wanted.c_cflag |= CSTOPB;
  switch (parity_) {
    case paNone: break;
    case paOdd: wanted.c_cflag |= PARENB | PARODD; break;
    case paEven: wanted.c_cflag |= PARENB; break;
    case paMark: wanted.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case paSpace: wanted.c_cflag |= PARENB | CMSPAR; break;
  }
  wanted.c_iflag &= ~kIflagCleared;
  wanted.c_oflag &= ~kOflagCleared;
  wanted.c_lflag &= ~kLflagCleared;
  wanted.c_cc[VMIN] = 0;  // a read returns at once with what has arrived
  wanted.c_cc[VTIME] = 0;

  if (io_->Ioctl(fd, TCSETS2, &wanted) != 0) RaiseCommError(kWritingDcb, errno);
  termios2 got{};
  if (io_->Ioctl(fd, TCGETS2, &got) != 0) RaiseCommError(kReadingDcb, errno);
  const bool lineKept = LineStateKept(wanted, got);
  const bool timeoutsKept = got.c_cc[VMIN] == 0 && got.c_cc[VTIME] == 0;
  if (!lineKept || !timeoutsKept) {
    // the driver changed what it was given, so it refused it: leave the line as it was
    io_->Ioctl(fd, TCSETS2, &before);
    RaiseCommError(lineKept ? kSettingTimeouts : kWritingDcb, EINVAL);
  }
  SetModemLine(fd, TIOCM_DTR, DTRControl == dtrEnable, true);
  SetModemLine(fd, TIOCM_RTS, RTSControl == rtsEnable, true);
}

void TVaComm::SetModemLine(int fd, int line, bool on, bool atConnect) {
  int bits = line;
  if (io_->Ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return;
  const int error = errno;
  // a device without modem lines (a pseudo-terminal) still connects
  if (atConnect && (error == ENOTTY || error == EINVAL)) return;
  RaiseCommError(atConnect ? kWritingDcb : kCommFunction, error);
}

void TVaComm::Close() {
  if (fd_ < 0) return;
  if (io_->Ioctl(fd_, TCFLSH, IntArg(TCIOFLUSH)) != 0) {
    const int error = errno;
    // a device that has gone away has nothing left to discard; it must still be closable
    if (!DeviceGone(error)) RaiseCommError(kClearingBuffers, error);
  }
  CloseDevice();
}

void TVaComm::CloseDevice() {
  if (fd_ < 0) return;
  readNotifier_->setEnabled(false);
  writeNotifier_->setEnabled(false);
  txTimer_->stop();
  // TIOCEXCL stays on the tty while anyone else holds it open
  io_->Ioctl(fd_, TIOCNXCL, nullptr);
  io_->Close(fd_);
  fd_ = -1;
  ++generation_;
  inPos_ = inEnd_ = 0;
  lastRead_ = 0;
  std::vector<char>().swap(inBuffer_);
  rxStalled_ = false;
  DropPendingOutput();
  txWatch_ = false;
  hangUpError_ = 0;
  writeError_ = 0;
}

void TVaComm::Suspend() {
  readNotifier_->setEnabled(false);
  txTimer_->stop();
}

void TVaComm::Rearm() {
  if (fd_ < 0) return;
  readNotifier_->setEnabled(!rxStalled_);
  writeNotifier_->setEnabled(outPos_ < outPending_.size());
  if (hangUpError_ != 0)
    txTimer_->start(0);  // a read inside the handler found the device gone: report it now
  else if (txWatch_ && !txTimer_->isActive())
    txTimer_->start(1);
}

void TVaComm::Deliver(const std::function<void()>& handler) {
  // No report may start while a handler runs, not even from a modal loop inside the guard.
  const bool outer = !delivering_;
  if (outer) {
    delivering_ = true;
    Suspend();
  }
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

void TVaComm::Report(bool fromNotifier) {
  if (delivering_ || fd_ < 0) return;
  const unsigned generation = generation_;

  const bool fresh = MoveFromKernel(fromNotifier);
  const std::size_t waiting = inEnd_ - inPos_;
  if (fresh && waiting > 0 && OnRxChar) {
    const auto handler = OnRxChar;
    const int count =
        static_cast<int>(std::min<std::size_t>(waiting, std::numeric_limits<int>::max()));
    Deliver([&] { handler(this, count); });
    if (generation != generation_) return;
  }
  if (hangUpError_ != 0) {
    HangUp();
    return;
  }
  if (writeError_ != 0) {
    const int error = writeError_;
    writeError_ = 0;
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

bool TVaComm::MoveFromKernel(bool fromNotifier) {
  if (hangUpError_ != 0) return false;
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
  bool dry = false;
  while (inEnd_ < inBuffer_.size()) {
    const std::size_t room = inBuffer_.size() - inEnd_;
    const ssize_t n = io_->Read(fd_, inBuffer_.data() + inEnd_, room);
    if (n > 0) {
      inEnd_ += static_cast<std::size_t>(n);
      moved += static_cast<std::size_t>(n);
      lastRead_ = static_cast<std::size_t>(n);
      if (static_cast<std::size_t>(n) < room) break;  // the kernel had no more
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      dry = true;
      break;
    }
    hangUpError_ = errno;
    break;
  }
  // A woken watcher with nothing to read, or a read of 0 (which with VMIN 0 also means "nothing
  // yet"): only poll tells a hang-up apart.
  if (moved == 0 && hangUpError_ == 0 && (dry || fromNotifier) && HungUp()) hangUpError_ = EIO;
  return moved > 0;
}

void TVaComm::HangUp() {
  const std::string message = CommErrorText(kReadError, hangUpError_, hangUpError_);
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

bool TVaComm::ReadCharSlow(char& byte) {
  if (fd_ < 0 || hangUpError_ != 0) return false;
  if (rxStalled_) {
    rxStalled_ = false;
    if (!delivering_) readNotifier_->setEnabled(true);
  }
  if (delivering_ && Clock::now() - reportStart_ > kRefillBudget) return false;
  inPos_ = inEnd_ = 0;
  Clock::time_point waitUntil{};
  for (;;) {
    const ssize_t n = io_->Read(fd_, inBuffer_.data(), inBuffer_.size());
    if (n > 0) {
      inEnd_ = static_cast<std::size_t>(n);
      lastRead_ = inEnd_;
      byte = inBuffer_[inPos_++];
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    int error = 0;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      if (delivering_ && lastRead_ >= kBacklogRead) {
        const auto now = Clock::now();
        if (waitUntil == Clock::time_point{}) waitUntil = now + kBacklogWait;
        if (now < waitUntil && now - reportStart_ < kRefillBudget) continue;
      }
      lastRead_ = 0;
      if (!HungUp()) return false;
      error = EIO;
    } else {
      error = errno;
      if (!DeviceGone(error)) RaiseCommError(kReadError, error);
    }
    // the next report closes the port and tells OnHangUp
    hangUpError_ = error;
    if (!delivering_) txTimer_->start(0);
    return false;
  }
}

bool TVaComm::HungUp() {
  pollfd check{fd_, POLLIN, 0};
  return io_->Poll(&check, 1, 0) > 0 && (check.revents & (POLLHUP | POLLERR | POLLNVAL));
}

bool TVaComm::WriteText(std::string_view text) {
  if (fd_ < 0) return false;
  txWatch_ = true;
  if (!delivering_ && !txTimer_->isActive()) txTimer_->start(1);

  // Bytes still waiting from an earlier write go first.
  std::string_view rest = text;
  if (outPos_ < outPending_.size()) {
    outPending_.append(text);
    rest = {};
  }
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(WriteTimeout > 0 ? WriteTimeout : 0);
  for (;;) {
    const bool fromPending = outPos_ < outPending_.size();
    const char* data = fromPending ? outPending_.data() + outPos_ : rest.data();
    const std::size_t size = fromPending ? outPending_.size() - outPos_ : rest.size();
    if (size == 0) break;
    const ssize_t n = io_->Write(fd_, data, size);
    if (n > 0) {
      if (fromPending)
        outPos_ += static_cast<std::size_t>(n);
      else
        rest.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitWritable(deadline)) break;
      continue;
    }
    const int error = errno;
    DropPendingOutput();
    RaiseCommError(kWriteError, error);
  }
  if (outPos_ == outPending_.size()) {
    outPending_.clear();
    outPos_ = 0;
  }
  if (!rest.empty()) outPending_.append(rest);
  if (outPos_ < outPending_.size()) {
    writeNotifier_->setEnabled(true);
    return false;
  }
  return true;
}

bool TVaComm::WaitWritable(Clock::time_point deadline) {
  for (;;) {
    int timeoutMs = -1;
    if (WriteTimeout >= 0) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      timeoutMs = static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max()));
    }
    pollfd wait{fd_, POLLOUT, 0};
    const int ready = io_->Poll(&wait, 1, timeoutMs);
    if (ready > 0) return true;  // on a hang-up the next write says what went wrong
    if (ready < 0 && errno != EINTR) RaiseCommError(kWriteError, errno);
  }
}

void TVaComm::OnWritable() {
  if (fd_ < 0) return;
  while (outPos_ < outPending_.size()) {
    const ssize_t n = io_->Write(fd_, outPending_.data() + outPos_, outPending_.size() - outPos_);
    if (n > 0) {
      outPos_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return;
    // a device that went away is reported by the read side
    if (!DeviceGone(errno)) writeError_ = errno;
    break;
  }
  DropPendingOutput();
  writeNotifier_->setEnabled(false);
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
  int queued = 0;
  if (io_->Ioctl(fd_, TIOCOUTQ, &queued) != 0) RaiseCommError(kRetrievingStatistics, errno);
  if (queued > 0) {
    // wake about when the queue should have gone out: ten bits a character
    const long long ms = 10LL * queued * 1000 / std::max(BaudrateValue(baudrate_), 1);
    nextCheckMs = static_cast<int>(std::clamp<long long>(ms, 1, 50));
    return false;
  }
  if (!lsrUnsupported_) {
    // the last character may still be in the shift register
    unsigned lsr = 0;
    if (io_->Ioctl(fd_, TIOCSERGETLSR, &lsr) != 0)
      lsrUnsupported_ = true;
    else if (!(lsr & TIOCSER_TEMT))
      return false;
  }
  return true;
}

void TVaComm::PurgeRead() {
  if (fd_ < 0) return;
  inPos_ = inEnd_ = 0;
  if (rxStalled_) {
    rxStalled_ = false;
    if (!delivering_) readNotifier_->setEnabled(true);
  }
  if (io_->Ioctl(fd_, TCFLSH, IntArg(TCIFLUSH)) != 0) RaiseCommError(kClearingBuffers, errno);
}

void TVaComm::PurgeWrite() {
  if (fd_ < 0) return;
  DropPendingOutput();
  writeNotifier_->setEnabled(false);
  writeError_ = 0;
  if (io_->Ioctl(fd_, TCFLSH, IntArg(TCOFLUSH)) != 0) RaiseCommError(kClearingBuffers, errno);
}

void TVaComm::SetDTR(bool on) {
  if (fd_ >= 0) SetModemLine(fd_, TIOCM_DTR, on, false);
}

void TVaComm::SetRTS(bool on) {
  if (fd_ >= 0) SetModemLine(fd_, TIOCM_RTS, on, false);
}
