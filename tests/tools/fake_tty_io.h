#pragma once
// A serial device in memory for the serial component's tests: it keeps the line state it is given,
// records the modem lines, the flushes and what is written, serves queued input, and fails any call
// with a chosen errno. Its descriptors are real (eventfds), readable while input waits, so the
// component's socket notifiers work on them as on a tty.
#include <linux/serial.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/comm/linux/termios2.h"
#include "platform/comm/linux/tty_io.h"

class FakeTtyIo : public TtyIo {
public:
  FakeTtyIo();
  ~FakeTtyIo() override;

  // Failures: the errno each call gives, 0 for success.
  int openError = 0;
  int flockError = 0;
  int readError = 0;
  int errorWhenDry = 0;  // what a read gives once the input has run out
  int writeError = 0;
  int pollError = 0;
  short pollExtraEvents = 0;                  // e.g. POLLHUP, added to every poll answer
  std::map<unsigned long, int> ioctlErrors;   // request -> errno
  bool hasModemLines = true;                  // false: modem ioctls give ENOTTY like a pty
  std::function<void(termios2&)> alterOnSet;  // a driver that quietly changes what it is given
  bool endlessInput = false;                  // reads never run dry
  std::size_t writeRoom = static_cast<std::size_t>(-1);  // bytes accepted before EAGAIN
  int outQueue = 0;                                      // what TIOCOUTQ answers
  bool hasLineStatus = true;           // false: TIOCSERGETLSR gives ENOTTY like a pty
  unsigned lineStatus = TIOCSER_TEMT;  // what TIOCSERGETLSR answers: the transmitter is empty

  // Records.
  std::string openedPath;
  int openFds = 0;
  termios2 state{};
  int setCount = 0;  // successful TCSETS2 calls
  int modemBits = 0;
  // the driver's error counters (TIOCGICOUNT); none: the device keeps none, as a pty
  std::optional<serial_icounter_struct> errorCounts;
  std::vector<int> flushes;  // TCFLSH arguments in order
  std::string written;

  // Bytes that arrive at the device.
  void Feed(std::string_view bytes);
  std::size_t InputLeft() const { return input_.size() - inputPos_; }

  int Open(const std::string& path, int flags) override;
  int Flock(int fd, int operation) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  ssize_t Read(int fd, void* buffer, size_t count) override;
  ssize_t Write(int fd, const void* buffer, size_t count) override;
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;
  int Close(int fd) override;

private:
  void Signal(bool readable);
  int fd_ = -1;
  std::string input_;
  std::size_t inputPos_ = 0;
  unsigned char endlessNext_ = 0;
};
