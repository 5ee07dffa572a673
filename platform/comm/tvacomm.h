#pragma once
// TVaComm: one serial port, its settings, and its events on the UI thread.
//
// Does: open/close with the settings it holds, line settings applied at once to an open port when
// they change, read one byte, write text with a time-out, purges, DTR and RTS by hand, OnRxChar and
// OnTxEmpty reports one at a time on the thread that owns it (a QSocketNotifier and a QTimer; no
// threads), hang-up detection reported once through OnHangUp after the port has closed itself.
// Flow control (none, RTS/CTS, XON/XOFF) is the driver's, as FlowControl asks it.
// Does not: parity checking, or anything with the data beyond moving bytes.
// Failures throw EVaCommError with the user-facing message.
#include <QObject>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/line_tables.h"
#include "platform/comm/port_directory.h"
#include "platform/comm/serial_backend.h"
#include "platform/comm/va_comm_error.h"

class QTimer;

enum TVaDTRControl : std::uint8_t { dtrDisable, dtrEnable };
enum TVaRTSControl : std::uint8_t { rtsDisable, rtsEnable };
enum TVaCommOption : unsigned {
  coContinueOnXOff = 1,
  coErrorChar = 2,
  coNullStrip = 4,
  coParityCheck = 8,
  coDsrSensitivity = 16
};
enum TVaCommEvent : unsigned { ceRxChar = 1, ceRxFlag = 2, ceTxEmpty = 4 };
enum TThreadPriority : std::uint8_t { tpNormal };

class TVaComm : public QObject {
  Q_OBJECT
public:
  // backend: one backend for every device (tests); null: each open takes the backend that serves
  // the device (MakeSerialBackend).
  explicit TVaComm(QObject* parent = nullptr, std::unique_ptr<SerialBackend> backend = nullptr);
  ~TVaComm() override;  // closes an open port

  // Settings, with their starting values. Writing these four to an open port applies the whole
  // line state at once when the value differs from the stored one; one that the port refuses
  // throws and leaves the stored value, like the port, as it was.
  TVaBaudrate Baudrate() const { return baudrate_; }
  void SetBaudrate(TVaBaudrate value);
  TVaDatabits Databits() const { return databits_; }
  void SetDatabits(TVaDatabits value);
  TVaStopbits Stopbits() const { return stopbits_; }
  void SetStopbits(TVaStopbits value);
  TVaParity Parity() const { return parity_; }
  void SetParity(TVaParity value);
  // All four at once: an open port is rewritten once when any differs, so a refusal says so once.
  void SetLineSettings(const LineSettings& settings);
  [[nodiscard]] LineSettings Line() const {
    return {baudrate_, databits_, stopbits_, parity_, FlowControl};
  }

  std::string DeviceName = "COM%d";  // "%d" stands for PortNum
  int PortNum = 1;
  int ReadTimeout = 0;  // ms; reads never wait (they take what has arrived), so it has no effect
  int WriteTimeout = 1000;  // ms; negative: no limit of its own, 0: no wait (see WriteText)
  TVaDTRControl DTRControl = dtrEnable;
  TVaRTSControl RTSControl = rtsDisable;
  // Written with the line at every open and line change. With fcRtsCts the RTS line is the
  // driver's: RTSControl has no effect and SetRTS refuses.
  TVaFlowControl FlowControl = fcNone;

  // Settings that the program's window sets up with these values and nothing here reads: the
  // queues grow as needed, the XON and XOFF limits are the driver's, there is never parity
  // checking, events are always the received bytes and the empty transmit queue, there is no
  // watcher thread, and the port opens only when asked. They are kept so the component's starting
  // state reads as designed.
  int ReadBufSize = 4096;
  int WriteBufSize = 2048;
  unsigned Options = 0;
  int XonLim = 1024;
  int XoffLim = 1024;
  unsigned MonitorEvents = ceRxChar | ceTxEmpty | ceRxFlag;
  TThreadPriority Priority = tpNormal;
  bool AutoOpen = false;

  // DeviceName with PortNum in place of "%d".
  [[nodiscard]] std::string BuiltDeviceName() const;

  // Where "COMn" is looked up; this system's own directory unless set (tests, --root).
  [[nodiscard]] const PortDirectory& Ports() const { return *ports_; }
  void SetPorts(std::shared_ptr<const PortDirectory> ports);

  // The path the next Open opens: BuiltDeviceName(), "COMn" looked up; empty when there is no
  // port n.
  [[nodiscard]] std::string DevicePath() const;

  // Opens BuiltDeviceName(): "COMn" is what the port directory resolves it to, any other name is
  // given to the backend as it is. Does nothing when already open or opening. A failed open leaves
  // the port closed. A port on another machine opens later: Open returns with Connecting() true,
  // and OnOpened tells the result.
  void Open();
  // An open is under way (a port on another machine); Close ends it.
  [[nodiscard]] bool Connecting() const { return connecting_; }
  // No answer of the device to what was asked is still due (a network server's to a setting).
  [[nodiscard]] bool Settled() const { return !connecting_ && (!Active() || backend_->Settled()); }
  // Discards both queues and closes; no event arrives after it returns, also when called from
  // inside a handler.
  void Close();
  [[nodiscard]] bool Active() const { return backend_ && backend_->IsOpen(); }

  // True and the byte when one could be read; false when none waits or the port is closed. Inside
  // a handler it refills from the kernel only for a few milliseconds per report, so a stream
  // faster than its reader still returns to the event loop; the rest comes with the next report.
  [[nodiscard]] bool ReadChar(char& byte);
  // What ReadChar would give called up to max times in a row, into out: the count read, 0 when
  // none was. A failure after some bytes is thrown by the next call.
  [[nodiscard]] std::size_t ReadChars(char* out, std::size_t max);
  // Hands every byte to the port; true when all were accepted within WriteTimeout, waiting at most
  // 5 s whatever WriteTimeout says (negative: no limit but that one). Bytes not accepted in time
  // are still sent, in order, after it returns. A device that goes away meanwhile is reported
  // once, as a hang-up. Every call is followed by one
  // OnTxEmpty once the output has drained.
  bool WriteText(std::string_view text);
  void PurgeRead();
  void PurgeWrite();
  void SetDTR(bool on);
  // Under RTS/CTS flow control an open port refuses: the line is the driver's.
  void SetRTS(bool on);
  // Whether DTR or RTS is raised now, read from the device; none while closed or when the device
  // cannot tell.
  [[nodiscard]] std::optional<bool> LineLevel(ModemLine line) const;
  // The line's errors since the connect: framing, parity, overruns and breaks; none while closed
  // or when the port cannot count them.
  [[nodiscard]] std::optional<LineErrorCounts> ErrorCounts() const;
  // The level this component last set DTR or RTS to on the open port (at the connect or by hand);
  // none while closed, or while no set has succeeded since the connect (a device without modem
  // lines).
  [[nodiscard]] std::optional<bool> LineLastSet(ModemLine line) const;

  // Events. Each report runs through Guard (when set), which must catch what the handler throws;
  // without a Guard the component catches and drops it.
  std::function<void(QObject* sender, int count)> OnRxChar;
  std::function<void(QObject* sender)> OnTxEmpty;
  // The device went away: the port is already closed; message says why ("Read error (5), ...").
  std::function<void(QObject* sender, const std::string& message)> OnHangUp;
  std::function<void(const std::function<void()>& handler)> Guard;
  // An open that ended later: failure is null when the port is open now, else the EVaCommError
  // that Open would have thrown (the port is closed).
  std::function<void(QObject* sender, const std::exception_ptr& failure)> OnOpened;

private:
  using Clock = std::chrono::steady_clock;

  void ApplyLineSettings();
  void SetStartLines();
  void Opened();
  void OpenedLater(const SerialFault& fault, const std::string& name, bool comName, int shown);
  void SetModemLine(ModemLine line, bool on, bool atConnect);
  void UseBackend(std::unique_ptr<SerialBackend> backend);
  void CloseDevice();
  void Suspend();
  void Rearm();
  void Report();
  void Deliver(const std::function<void()>& handler);
  void HangUp();
  bool MoveFromKernel();
  bool ReadCharSlow(char& byte);
  bool TxDrained(int& nextCheckMs);
  void OnWritable();
  bool WaitWritable(Clock::time_point deadline);
  void DropPendingOutput();

  std::unique_ptr<SerialBackend> backend_;
  std::vector<std::unique_ptr<SerialBackend>> retired_;  // replaced, closed, not yet deleted
  bool fixedBackend_ = false;
  bool connecting_ = false;
  std::string openedName_;  // the name of the device open, as the user gave it
  std::shared_ptr<const PortDirectory> ports_;
  unsigned generation_ = 0;  // bumped by every open and close, so a report notices either
  TVaBaudrate baudrate_ = br9600;
  TVaDatabits databits_ = db8;
  TVaStopbits stopbits_ = sb1;
  TVaParity parity_ = paNone;
  QTimer* txTimer_ = nullptr;
  std::vector<char> inBuffer_;
  std::size_t inPos_ = 0;
  std::size_t inEnd_ = 0;
  std::optional<bool> lastSet_[2];  // DTR and RTS as last set on the open port
  bool rxStalled_ = false;          // input buffer full: wait for the reader before taking more
  std::string outPending_;          // accepted by WriteText, not yet by the kernel
  std::size_t outPos_ = 0;
  bool delivering_ = false;
  bool txWatch_ = false;
  bool hangUp_ = false;  // the device has gone: the next report closes the port and says so
  std::error_code hangUpError_;
  const char* hangUpFormat_ = nullptr;  // the message of a hang-up that a write found; null: a read
  std::error_code writeError_;  // failure of a background write, reported with the next report
  Clock::time_point reportStart_{};
};
