#pragma once
// The receive log: every byte as it comes off the port, appended raw to one file while connected.
// Bytes collect in memory and reach the file at least every 100 ms, at disconnect, hang-up and
// exit. A failure to open or write the file, or the file's deletion, is reported once, and the log
// then stays off; receiving is not disturbed.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/os/os.h"

class QTimer;

class ReceiveLog : public QObject {
  Q_OBJECT
public:
  // report shows a failure to the user; it runs from the event loop, never inside Add.
  ReceiveLog(QString fileName, std::function<void(const std::string&)> report,
             QObject* parent = nullptr);
  ~ReceiveLog() override;  // what is still held goes to the file

  // Opens the file for appending (the port has just connected); throws "Cannot create file %s"
  // when it cannot, when something other than a regular file is there (a FIFO, a device), or
  // when the name is a link that another user owns.
  void Start();
  // Writes what is held and closes the file (disconnect, hang-up, exit).
  void Stop();
  void Add(std::string_view bytes) {
    if (!file_.IsOpen()) return;
    logged_ += bytes.size();
    held_.append(bytes);
    if (held_.size() >= kChunk)
      Flush();
    else if (!armed_)
      Arm();
  }
  [[nodiscard]] bool Failed() const { return failed_; }
  [[nodiscard]] std::uint64_t Logged() const { return logged_; }  // bytes taken by this log
  [[nodiscard]] const QString& FileName() const { return fileName_; }

private:
  static constexpr std::size_t kChunk = 1 << 16;
  void Arm();
  void Flush();
  void Fail(const std::string& message);
  [[nodiscard]] std::string ShownName() const;

  QString fileName_;
  std::function<void(const std::string&)> report_;
  QTimer* timer_;
  std::string held_;
  AppendFile file_;
  bool armed_ = false;
  bool failed_ = false;
  std::uint64_t logged_ = 0;
};
