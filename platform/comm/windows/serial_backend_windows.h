#pragma once
// The Windows serial port over the Win32 communications API: CreateFile for this process alone,
// the line as a DCB, COMMTIMEOUTS that make a read return at once with what has come, an
// overlapped WaitCommEvent for arriving bytes and one overlapped write at a time,
// EscapeCommFunction for DTR and RTS, PurgeComm, ClearCommError for the queues. Failures carry
// GetLastError() in WindowsCategory().
//
// The wait and the write end on an I/O completion port, which one thread of the backend's own
// serves while the port is open (started at Open, never one per operation): each completion is
// taken once, noted, and told to the owner's thread by one queued call, so no wake-up can be lost
// between the driver and the reader. No call on the owner's thread waits on the driver for long:
// a purge or a close that the driver does not end at once is left to end on that thread.
#include <windows.h>

#include <QPointer>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/comm/serial_backend.h"

class QObject;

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

  struct Session;  // what the completion thread shares with the owner's thread while open

private:
  void ArmWait();
  void Deliver();
  IoResult Failure(std::error_code error) const;

  HANDLE port_ = INVALID_HANDLE_VALUE;
  HANDLE claim_ = nullptr;     // the port's named mutex while this backend has it
  HANDLE readDone_ = nullptr;  // the event of the read in ReadSome, which ends at once
  std::shared_ptr<Session> session_;
  bool dtr_ = true;
  bool rts_ = false;
  SerialWatchers watchers_;
  QPointer<QObject> relay_;  // on the owner's thread: where the completion thread's calls land
  bool watchReadable_ = false;
  bool watchWritable_ = false;
};

// Whether a Windows error means the port has gone away (an adapter pulled out).
[[nodiscard]] bool WindowsDeviceGone(unsigned long error);
