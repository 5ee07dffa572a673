#pragma once
// The Windows serial port over the Win32 communications API: CreateFile for this process alone,
// the line as a DCB, COMMTIMEOUTS that make a read return at once with what has come, an
// overlapped WaitCommEvent for arriving bytes and one overlapped write at a time, whose events
// QWinEventNotifier watches on the owner's thread (no thread of its own), EscapeCommFunction for
// DTR and RTS, PurgeComm, ClearCommError for the queues. Failures carry GetLastError() in
// WindowsCategory().
#include <windows.h>

#include <QPointer>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/comm/serial_backend.h"

class QTimer;
class QWinEventNotifier;

// "COM12", "com12", "\\.\COM12" and "//./COM12" all name \\.\COM12; any other name is kept.
[[nodiscard]] std::string WindowsDevicePath(const std::string& device);

class WindowsSerialBackend : public SerialBackend {
public:
  WindowsSerialBackend();
  ~WindowsSerialBackend() override;
  WindowsSerialBackend(const WindowsSerialBackend&) = delete;
  WindowsSerialBackend& operator=(const WindowsSerialBackend&) = delete;

  SerialFault Open(const std::string& device) override;
  bool IsOpen() const override { return port_ != INVALID_HANDLE_VALUE; }
  SerialFault ApplyLineSettings(const LineSettings& settings) override;
  SerialFault SetModemLine(ModemLine line, bool on, bool& noModemLines) override;
  IoResult ReadSome(char* buffer, std::size_t size) override;
  IoResult WriteSome(const char* data, std::size_t size) override;
  SerialError WaitWritable(int timeoutMs, bool& ready) override;
  OutputState OutputPending() override;
  SerialError Purge(PurgeQueues queues) override;
  SerialFault StartWatching() override;
  void Close() override;

  void SetWatchers(SerialWatchers watchers) override;
  void WatchReadable(bool on) override;
  void WatchWritable(bool on) override;

private:
  void ArmWait();
  void FinishWait();
  void FinishWrite();
  void EndCancelled(bool waitToo);
  void CheckLostWakeUp();
  void UpdateNotifiers();
  IoResult Failure(std::error_code error) const;

  HANDLE port_ = INVALID_HANDLE_VALUE;
  HANDLE claim_ = nullptr;  // the port's named mutex while this backend has it
  OVERLAPPED readOv_{};
  OVERLAPPED waitOv_{};  // WaitCommEvent's; its event is set while bytes may be waiting
  OVERLAPPED writeOv_{};
  DWORD waitMask_ = 0;
  bool waitPending_ = false;
  bool readFailed_ = false;
  std::error_code readError_;
  std::vector<char> txBuffer_;
  bool writePending_ = false;
  bool writeAborted_ = false;  // an output purge cancelled the write: its failure is no error
  std::error_code writeError_;
  bool dtr_ = true;
  bool rts_ = false;
  SerialWatchers watchers_;
  QPointer<QWinEventNotifier> readNotifier_;
  QPointer<QWinEventNotifier> writeNotifier_;
  QPointer<QTimer> wakeGuard_;  // while watching: bytes waiting with no wake-up set wake the reader
  bool watchReadable_ = false;
  bool readSinceCheck_ = false;  // a read since the wake-up check last ran
  bool watchWritable_ = false;
};

// Whether a Windows error means the port has gone away (an adapter pulled out).
[[nodiscard]] bool WindowsDeviceGone(unsigned long error);
