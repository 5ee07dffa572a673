#pragma once
// The Windows serial port over the Win32 communications API: CreateFile for this process alone,
// the line as a DCB, one overlapped read always in flight into a buffer of the backend's own
// (COMMTIMEOUTS that end it as soon as one byte has come) and one overlapped write at a time,
// each completion taken once on the owner's thread, EscapeCommFunction for DTR and RTS, PurgeComm,
// ClearCommError for the queues. Failures carry GetLastError() in WindowsCategory().
//
// Completions: one waiting thread of the backend's own, started at open and ended at close, waits
// on the read's and the write's events and posts each completion to the owner's thread, which
// takes it there. A thread per completion (the thread pool behind QWinEventNotifier: one wait
// registered per event, a worker started for many of them under wine) cost a trickle of short
// lines ten threads a second; completion routines (ReadFileEx) run only in an alertable wait,
// which the system's own dialogs and the window's move loop never make, so the port would not be
// read while a file dialog is open.
#include <windows.h>

#include <QObject>
#include <QPointer>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/comm/serial_backend.h"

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
  class Waiter;

  void StartRead();
  void TakeRead();
  void ReadEnded();
  void FinishWrite();
  bool EndCancelled(bool readToo);
  void UpdateWaits();
  void Completed(unsigned generation, bool read);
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
  QPointer<QObject> relay_;         // on the owner's thread: where the waiter posts completions
  std::unique_ptr<Waiter> waiter_;  // while open
  unsigned generation_ = 0;         // of the open: a completion posted before a close is dropped
  bool watchReadable_ = false;
  bool watchWritable_ = false;
};

// The port's time-outs, in one of two forms: Windows' drivers take the documented one, wine 8 only
// the other (PortTimeoutsFor says why). A read ends as soon as a byte has come.
enum class PortTimeoutsForm { Windows, Wine };
[[nodiscard]] COMMTIMEOUTS PortTimeoutsFor(PortTimeoutsForm form);
// The form for the system this program runs on.
[[nodiscard]] PortTimeoutsForm PortTimeoutsFormHere();

// Whether a Windows error means the port has gone away (an adapter pulled out).
[[nodiscard]] bool WindowsDeviceGone(unsigned long error);
