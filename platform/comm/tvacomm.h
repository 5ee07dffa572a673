#pragma once
// TVaComm: one serial port, its settings, and its events on the UI thread.
//
// Does: open/close with the settings it holds, line settings applied at once to an open port when
// they change, read one byte, write text with a time-out, purges, DTR and RTS by hand, OnRxChar and
// OnTxEmpty reports one at a time on the thread that owns it (a QSocketNotifier and a QTimer; no
// threads), hang-up detection reported once through OnHangUp after the port has closed itself.
// Does not: flow control, parity checking, or anything with the data beyond moving bytes.
// Failures throw EVaCommError with the user-facing message.
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/comm/tty_io.h"
#include "platform/comm/va_comm_error.h"

class QSocketNotifier;
class QTimer;

enum TVaBaudrate : std::uint8_t {
  br110, br300, br600, br1200, br2400, br4800, br9600, br14400, br19200, br38400, br56000,
  br57600, br115200, br128000, br256000
};
enum TVaDatabits : std::uint8_t { db4, db5, db6, db7, db8 };
enum TVaStopbits : std::uint8_t { sb1, sb15, sb2 };
enum TVaParity : std::uint8_t { paNone, paOdd, paEven, paMark, paSpace };
enum TVaFlowControl : std::uint8_t { fcNone };
enum TVaDTRControl : std::uint8_t { dtrDisable, dtrEnable };
enum TVaRTSControl : std::uint8_t { rtsDisable, rtsEnable };
enum TVaCommOption : unsigned {
  coContinueOnXOff = 1, coErrorChar = 2, coNullStrip = 4, coParityCheck = 8, coDsrSensitivity = 16
};
enum TVaCommEvent : unsigned { ceRxChar = 1, ceRxFlag = 2, ceTxEmpty = 4 };
enum TThreadPriority : std::uint8_t { tpNormal };

// Bits per second of a TVaBaudrate.
[[nodiscard]] int BaudrateValue(TVaBaudrate rate);

class TVaComm : public QObject {
  Q_OBJECT
public:
  explicit TVaComm(QObject* parent = nullptr, std::shared_ptr<TtyIo> io = MakePosixTtyIo());
  ~TVaComm() override;  // closes an open port

  // Settings, with their starting values. Writing these four to an open port applies the whole
  // line state at once when the value differs from the stored one.
  TVaBaudrate Baudrate() const { return baudrate_; }
  void SetBaudrate(TVaBaudrate value);
  TVaDatabits Databits() const { return databits_; }
  void SetDatabits(TVaDatabits value);
  TVaStopbits Stopbits() const { return stopbits_; }
  void SetStopbits(TVaStopbits value);
  TVaParity Parity() const { return parity_; }
  void SetParity(TVaParity value);

  std::string DeviceName = "COM%d";  // "%d" stands for PortNum
  int PortNum = 1;
  int ReadTimeout = 0;     // ms; negative: no limit
  int WriteTimeout = 1000; // ms; negative: no limit, 0: no wait
  int ReadBufSize = 4096;
  int WriteBufSize = 2048;
  TVaFlowControl FlowControl = fcNone;
  TVaDTRControl DTRControl = dtrEnable;
  TVaRTSControl RTSControl = rtsDisable;
  unsigned Options = 0;
  int XonLim = 1024;
  int XoffLim = 1024;
  unsigned MonitorEvents = ceRxChar | ceTxEmpty | ceRxFlag;
  TThreadPriority Priority = tpNormal;
  bool AutoOpen = false;

  // DeviceName with PortNum in place of "%d".
  [[nodiscard]] std::string BuiltDeviceName() const;

  void Open();
  void Close();
  [[nodiscard]] bool Active() const { return fd_ >= 0; }

  // True and the byte when one could be read; false when none waits or the port is closed.
  [[nodiscard]] bool ReadChar(char& byte);
  // Hands every byte to the port; true when all were written within WriteTimeout.
  bool WriteText(std::string_view text);
  void PurgeRead();
  void PurgeWrite();
  void SetDTR(bool on);
  void SetRTS(bool on);

  // Events. Each report runs through Guard (when set), which must catch what the handler throws;
  // without a Guard the component catches and drops it.
  std::function<void(QObject* sender, int count)> OnRxChar;
  std::function<void(QObject* sender)> OnTxEmpty;
  // The device went away: the port is already closed; message says why ("Read error (5), ...").
  std::function<void(QObject* sender, const std::string& message)> OnHangUp;
  std::function<void(const std::function<void()>& handler)> Guard;

private:
  // implementation details are the backend's
  void ApplyLineSettings();
  void CloseDevice();
  void OnReadable();
  void OnTxPoll();
  void Deliver(const std::function<void()>& handler);
  void HangUp(int error);
  bool FillFromKernel();

  std::shared_ptr<TtyIo> io_;
  int fd_ = -1;
  TVaBaudrate baudrate_ = br9600;
  TVaDatabits databits_ = db8;
  TVaStopbits stopbits_ = sb1;
  TVaParity parity_ = paNone;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* txTimer_ = nullptr;
  std::vector<char> inBuffer_;
  std::size_t inPos_ = 0;
  bool delivering_ = false;
};

// One serial port of the machine, as the port list shows it.
struct SerialPortInfo {
  std::string comName;      // "COM1", "COM2", ... in the order of resolution
  std::string devicePath;   // "/dev/ttyS0", "/dev/ttyUSB0", ...
  std::string description;  // adapter's description from sysfs, empty when there is none
};

// The machine's serial ports in COM order: real UARTs (type not 0) by number, then USB and ACM
// adapters by name; a console port is left out. sysRoot and devRoot let tests use a fake tree.
[[nodiscard]] std::vector<SerialPortInfo> ListSerialPorts(const std::string& sysRoot = "/sys",
                                                          const std::string& devRoot = "/dev");
