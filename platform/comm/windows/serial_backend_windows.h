#pragma once
// The Windows serial port over the Win32 communications API: CreateFile for this process alone,
// the line as a DCB, one overlapped read always in flight into a buffer of the backend's own
// (COMMTIMEOUTS that end it as soon as one byte has come) and one overlapped write at a time,
// each completion's event watched by a QWinEventNotifier on the owner's thread (no thread of its
// own) and taken once, EscapeCommFunction for DTR and RTS, PurgeComm, ClearCommError for the
// queues. Failures carry GetLastError() in WindowsCategory().
#include <windows.h>

#include <QPointer>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/comm/serial_backend.h"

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
  struct PortIo;

  void StartRead();
  void TakeRead();
  void ReadEnded();
  void FinishWrite();
  bool EndCancelled(bool readToo);
  void UpdateNotifiers();
  IoResult Failure(std::error_code error) const;

  HANDLE port_ = INVALID_HANDLE_VALUE;
  HANDLE claim_ = nullptr;      // the port's named mutex while this backend has it
  std::unique_ptr<PortIo> io_;  // while open: what the pending read and write fill and tell
  bool readPending_ = false;    // the read in flight has not been taken yet
  std::size_t rxBegin_ = 0;     // what the last read brought and ReadSome has not given yet
  std::size_t rxEnd_ = 0;
  bool readFailed_ = false;
  std::error_code readError_;
  bool writePending_ = false;
  bool writeAborted_ = false;  // an output purge cancelled the write: its failure is no error
  std::error_code writeError_;
  bool dtr_ = true;
  bool rts_ = false;
  SerialWatchers watchers_;
  QPointer<QWinEventNotifier> readNotifier_;
  QPointer<QWinEventNotifier> writeNotifier_;
  bool watchReadable_ = false;
  bool watchWritable_ = false;
};

// Whether a Windows error means the port has gone away (an adapter pulled out).
[[nodiscard]] bool WindowsDeviceGone(unsigned long error);
