// The serial backend over a POSIX tty: termios2 for the line, ioctls for the modem lines and the
// queues, other holders, lock files, flock and TIOCEXCL for exclusive use, poll and socket
// notifiers for events.
#include "platform/comm/linux/serial_backend_linux.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/comm/linux/termios2.h"

namespace {

// A driver may report the rate it really runs at; a UART receiver tolerates this much.
constexpr double kRateTolerance = 0.02;

constexpr tcflag_t kCflagCompared = CSIZE | CSTOPB | PARENB | CRTSCTS | CLOCAL | CREAD;
constexpr tcflag_t kIflagCleared = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                   IXON | IXOFF | IXANY | INPCK | IUCLC | IMAXBEL;
constexpr tcflag_t kOflagCleared = OPOST;
constexpr tcflag_t kLflagCleared = ECHO | ECHONL | ICANON | ISIG | IEXTEN;

// some requests (TCFLSH) take their argument as an integer in the pointer's place
// NOLINTNEXTLINE(performance-no-int-to-ptr)
void* IntArg(int value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }

bool RateClose(speed_t got, speed_t wanted) {
  const double diff = static_cast<double>(got) - static_cast<double>(wanted);
  return (diff < 0 ? -diff : diff) <= kRateTolerance * wanted;
}

bool LineStateKept(const termios2& wanted, const termios2& got) {
  if ((got.c_cflag & kCflagCompared) != (wanted.c_cflag & kCflagCompared)) return false;
  if ((wanted.c_cflag & PARENB) &&
      (got.c_cflag & (PARODD | CMSPAR)) != (wanted.c_cflag & (PARODD | CMSPAR)))
    return false;
  // of these only the flow control's may be set
  if ((got.c_iflag & kIflagCleared) != (wanted.c_iflag & kIflagCleared)) return false;
  if ((wanted.c_iflag & (IXON | IXOFF)) &&
      (got.c_cc[VSTART] != wanted.c_cc[VSTART] || got.c_cc[VSTOP] != wanted.c_cc[VSTOP]))
    return false;
  if (got.c_oflag & kOflagCleared) return false;
  if (got.c_lflag & kLflagCleared) return false;
  return RateClose(got.c_ospeed, wanted.c_ospeed) && RateClose(got.c_ispeed, wanted.c_ispeed);
}

// The rates that have a speed constant of their own go in with it, so that every tool that reads
// the line the old way (stty, tcgetattr) sees the rate; the others as a plain number (BOTHER).
tcflag_t SpeedBits(speed_t rate) {
  struct Constant {
    speed_t rate;
    tcflag_t bits;
  };
  static constexpr Constant kConstants[] = {
      {110, B110},         {300, B300},         {600, B600},         {1200, B1200},
      {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},
      {38400, B38400},     {57600, B57600},     {115200, B115200},   {230400, B230400},
      {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
      {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
      {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
  };
  for (const Constant& constant : kConstants)
    if (constant.rate == rate) return constant.bits;  // the input rate follows the output's
  return BOTHER | (BOTHER << IBSHIFT);
}

// The termios bits of a flow control: CRTSCTS in c_cflag, or IXON | IXOFF in c_iflag.
struct TermiosFlow {
  tcflag_t cflag = 0;
  tcflag_t iflag = 0;
};

TermiosFlow TermiosFlowOf(TVaFlowControl flow) {
  switch (flow) {
    case fcRtsCts: return {CRTSCTS, 0};
    case fcXonXoff: return {0, IXON | IXOFF};
    case fcNone: break;
  }
  return {};
}

std::error_code Errno(int error) { return {error, std::system_category()}; }
std::error_code LastErrno() { return Errno(errno); }

// An error that means the device has gone away rather than refused something.
bool DeviceGone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

SerialError Failure(int error) { return {Errno(error), DeviceGone(error)}; }

class LinuxSerialBackend final : public SerialBackend {
public:
  LinuxSerialBackend(std::shared_ptr<TtyIo> io, PortPlaces places)
      : io_(std::move(io)), places_(std::move(places)) {}
  ~LinuxSerialBackend() override {
    Close();
    delete readNotifier_;
    delete writeNotifier_;
  }

  SerialFault Open(const std::string& path) override {
    if (fd_ >= 0) return {};
    // another program has it open or a live lock file names it: the port is busy, and is left
    // untouched (opening a UART would raise its modem lines)
    if (FindPortHolder(path, places_)) return {SerialStep::CantOpen, Errno(EBUSY)};
    const int fd = io_->Open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      const bool missing = error == ENOENT || error == ENODEV || error == ENXIO;
      return {missing ? SerialStep::NoSuchDevice : SerialStep::CantOpen, Errno(error)};
    }
    // flock keeps out a second Serivox even when run as root, which TIOCEXCL does not stop
    if (io_->Flock(fd, LOCK_EX | LOCK_NB) != 0 || io_->Ioctl(fd, TIOCEXCL, nullptr) != 0) {
      const int error = errno;
      io_->Close(fd);
      return {SerialStep::CantOpen, Errno(error)};
    }
    // our own lock file, so other serial tools keep out while we hold the port
    if (!lock_.Take(path, places_)) {
      io_->Close(fd);
      return {SerialStep::CantOpen, Errno(EBUSY)};
    }
    fd_ = fd;
    countsAtOpen_ = KernelCounts();
    if (readNotifier_) readNotifier_->setSocket(fd_);
    if (writeNotifier_) writeNotifier_->setSocket(fd_);
    return {};
  }

  bool IsOpen() const override { return fd_ >= 0; }

  SerialFault ApplyLineSettings(const LineSettings& settings) override {
    termios2 before{};
    if (io_->Ioctl(fd_, TCGETS2, &before) != 0) return {SerialStep::ReadingSettings, LastErrno()};
    // Linux has neither 4 data bits nor 1.5 stop bits
    const speed_t rate = static_cast<speed_t>(BaudrateValue(settings.baudrate));
    if (settings.databits == db4 || settings.databits > db8 || settings.stopbits == sb15 ||
        settings.stopbits > sb2 || settings.parity > paSpace || rate == 0)
      return {SerialStep::WritingSettings, Errno(EINVAL)};

    termios2 wanted = before;
    wanted.c_cflag &=
        ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    wanted.c_cflag |= SpeedBits(rate) | CREAD | CLOCAL;
    wanted.c_ispeed = wanted.c_ospeed = rate;
    static constexpr tcflag_t kSizes[] = {CS5, CS5, CS6, CS7, CS8};
    wanted.c_cflag |= kSizes[settings.databits];
    if (settings.stopbits == sb2) wanted.c_cflag |= CSTOPB;
    switch (settings.parity) {
      case paNone: break;
      case paOdd: wanted.c_cflag |= PARENB | PARODD; break;
      case paEven: wanted.c_cflag |= PARENB; break;
      case paMark: wanted.c_cflag |= PARENB | CMSPAR | PARODD; break;
      case paSpace: wanted.c_cflag |= PARENB | CMSPAR; break;
    }
    const TermiosFlow flow = TermiosFlowOf(settings.flow);
    wanted.c_cflag |= flow.cflag;
    wanted.c_iflag &= ~kIflagCleared;
    wanted.c_iflag |= flow.iflag;
    if (flow.iflag != 0) {
      wanted.c_cc[VSTART] = static_cast<cc_t>(kXonChar);
      wanted.c_cc[VSTOP] = static_cast<cc_t>(kXoffChar);
    }
    wanted.c_oflag &= ~kOflagCleared;
    wanted.c_lflag &= ~kLflagCleared;
    wanted.c_cc[VMIN] = 0;  // a read returns at once with what has arrived
    wanted.c_cc[VTIME] = 0;

    if (io_->Ioctl(fd_, TCSETS2, &wanted) != 0) return {SerialStep::WritingSettings, LastErrno()};
    termios2 got{};
    if (io_->Ioctl(fd_, TCGETS2, &got) != 0) return {SerialStep::ReadingSettings, LastErrno()};
    const bool lineKept = LineStateKept(wanted, got);
    const bool timeoutsKept = got.c_cc[VMIN] == 0 && got.c_cc[VTIME] == 0;
    if (!lineKept || !timeoutsKept) {
      // the driver changed what it was given, so it refused it: leave the line as it was
      io_->Ioctl(fd_, TCSETS2, &before);
      return {lineKept ? SerialStep::SettingTimeouts : SerialStep::WritingSettings, Errno(EINVAL)};
    }
    if (flow.cflag & CRTSCTS) {
      // RTS starts raised (we can take bytes), whoever dropped it before; a device without modem
      // lines (a pseudo-terminal) keeps the bit but has no lines to do it with
      int rts = TIOCM_RTS;
      if (io_->Ioctl(fd_, TIOCMBIS, &rts) != 0) {
        const int error = errno;
        io_->Ioctl(fd_, TCSETS2, &before);
        return {SerialStep::WritingSettings, Errno(error)};
      }
    }
    return {};
  }

  std::optional<LineErrorCounts> ErrorCounts() override {
    const std::optional<LineErrorCounts> now = KernelCounts();
    if (!now || !countsAtOpen_) return std::nullopt;
    // the kernel counts since the driver was loaded: what rose since our open is ours
    return *now - *countsAtOpen_;
  }

  std::optional<bool> ModemLineLevel(ModemLine line) override {
    int bits = 0;
    if (fd_ < 0 || io_->Ioctl(fd_, TIOCMGET, &bits) != 0) return std::nullopt;
    return (bits & (line == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS)) != 0;
  }

  SerialFault SetModemLine(ModemLine line, bool on, bool& noModemLines) override {
    int bits = line == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
    noModemLines = false;
    if (io_->Ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return {};
    const int error = errno;
    noModemLines = error == ENOTTY || error == EINVAL;
    return {SerialStep::ModemLine, Errno(error)};
  }

  IoResult ReadSome(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = io_->Read(fd_, buffer, size);
      if (n < 0 && errno == EINTR) continue;
      // with VMIN 0 a read of 0 means "nothing yet"; only poll tells a hang-up apart
      if (n == 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
        return HungUp() ? IoResult{IoResult::Gone, 0, Errno(EIO)} : IoResult{};
      return FromCall(n);
    }
  }

  IoResult WriteSome(const char* data, std::size_t size) override {
    for (;;) {
      const ssize_t n = io_->Write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) return {};
      return FromCall(n);
    }
  }

  SerialError WaitWritable(int timeoutMs, bool& ready) override {
    pollfd wait{fd_, POLLOUT, 0};
    const int result = io_->Poll(&wait, 1, timeoutMs);
    ready = result > 0;  // on a hang-up the next write says what went wrong
    if (result < 0 && errno != EINTR) return Failure(errno);
    return {};
  }

  OutputState OutputPending() override {
    OutputState state;
    int queued = 0;
    if (io_->Ioctl(fd_, TIOCOUTQ, &queued) != 0) {
      state.error = Failure(errno);
      return state;
    }
    state.queued = queued > 0 ? static_cast<std::size_t>(queued) : 0;
    if (state.queued == 0 && !lsrUnsupported_) {
      // the last character may still be in the shift register
      unsigned lsr = 0;
      if (io_->Ioctl(fd_, TIOCSERGETLSR, &lsr) != 0)
        lsrUnsupported_ = true;
      else
        state.transmitterEmpty = (lsr & TIOCSER_TEMT) != 0;
    }
    return state;
  }

  SerialError Purge(PurgeQueues queues) override {
    const int which = queues == PurgeQueues::Input    ? TCIFLUSH
                      : queues == PurgeQueues::Output ? TCOFLUSH
                                                      : TCIOFLUSH;
    return io_->Ioctl(fd_, TCFLSH, IntArg(which)) == 0 ? SerialError{} : Failure(errno);
  }

  SerialFault StartWatching() override {
    pollfd watch{fd_, POLLIN | POLLOUT, 0};
    if (io_->Poll(&watch, 1, 0) < 0) return {SerialStep::Watching, LastErrno()};
    if (watch.revents & POLLNVAL) return {SerialStep::Watching, Errno(EBADF)};
    if (watch.revents & (POLLHUP | POLLERR)) return {SerialStep::Watching, Errno(EIO)};
    lsrUnsupported_ = false;
    return {};
  }

  void Close() override {
    if (fd_ < 0) return;
    WatchReadable(false);
    WatchWritable(false);
    // TIOCEXCL stays on the tty while anyone else holds it open
    io_->Ioctl(fd_, TIOCNXCL, nullptr);
    io_->Close(fd_);
    fd_ = -1;
    lock_.Release();
  }

  void SetWatchers(SerialWatchers watchers) override {
    // a hang-up makes the descriptor readable too: the next ReadSome says Gone
    readNotifier_ = new QSocketNotifier(QSocketNotifier::Read, watchers.owner);
    readNotifier_->setEnabled(false);
    QObject::connect(readNotifier_, &QSocketNotifier::activated, watchers.owner,
                     std::move(watchers.readable));
    writeNotifier_ = new QSocketNotifier(QSocketNotifier::Write, watchers.owner);
    writeNotifier_->setEnabled(false);
    QObject::connect(writeNotifier_, &QSocketNotifier::activated, watchers.owner,
                     std::move(watchers.writable));
  }

  void WatchReadable(bool on) override {
    if (readNotifier_) readNotifier_->setEnabled(on && fd_ >= 0);
  }

  void WatchWritable(bool on) override {
    if (writeNotifier_) writeNotifier_->setEnabled(on && fd_ >= 0);
  }

private:
  // The device has hung up: poll says so once nothing is left to read.
  bool HungUp() {
    pollfd check{fd_, POLLIN, 0};
    return io_->Poll(&check, 1, 0) > 0 && (check.revents & (POLLHUP | POLLERR | POLLNVAL));
  }

  // The driver's counts since it was loaded; none where it keeps none (a pseudo-terminal).
  std::optional<LineErrorCounts> KernelCounts() {
    serial_icounter_struct counts{};
    if (fd_ < 0 || io_->Ioctl(fd_, TIOCGICOUNT, &counts) != 0) return std::nullopt;
    const auto count = [](int value) { return static_cast<std::uint64_t>(std::max(value, 0)); };
    return LineErrorCounts{count(counts.frame), count(counts.parity), count(counts.overrun),
                           count(counts.buf_overrun), count(counts.brk)};
  }

  static IoResult FromCall(ssize_t n) {
    if (n > 0) return {IoResult::Moved, static_cast<std::size_t>(n), {}};
    return {DeviceGone(errno) ? IoResult::Gone : IoResult::Failed, 0, LastErrno()};
  }

  std::shared_ptr<TtyIo> io_;
  PortPlaces places_;
  PortLockFile lock_;
  int fd_ = -1;
  bool lsrUnsupported_ = false;
  std::optional<LineErrorCounts> countsAtOpen_;  // the kernel's counts when we opened
  QSocketNotifier* readNotifier_ = nullptr;      // owned by the parent given to SetWatchers
  QSocketNotifier* writeNotifier_ = nullptr;
};

}  // namespace

std::unique_ptr<SerialBackend> MakeLinuxSerialBackend(std::shared_ptr<TtyIo> io,
                                                      PortPlaces places) {
  return std::make_unique<LinuxSerialBackend>(std::move(io), std::move(places));
}

std::unique_ptr<SerialBackend> MakeLocalSerialBackend() {
  return MakeLinuxSerialBackend(MakeLinuxTtyIo());
}
