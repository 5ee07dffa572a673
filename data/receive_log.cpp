#include "data/receive_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "platform/ui/qt_text.h"

namespace {
constexpr int kFlushMs = 100;
}

ReceiveLog::ReceiveLog(QString fileName, std::function<void(const std::string&)> report,
                       QObject* parent)
    : QObject(parent),
      fileName_(std::move(fileName)),
      report_(std::move(report)),
      timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  timer_->setInterval(kFlushMs);
  connect(timer_, &QTimer::timeout, this, [this] {
    armed_ = false;
    Flush();
  });
}

ReceiveLog::~ReceiveLog() {
  if (fd_ < 0) return;
  Flush();
  if (fd_ >= 0) ::close(fd_);
}

void ReceiveLog::Start() {
  if (fd_ >= 0 || failed_) return;
  // The log is a regular file, new or appended to. Anything else is refused without opening it:
  // opening a FIFO waits for a reader, and opening a device may act on it.
  const std::string path = EncodeFileName(fileName_);
  struct stat status {};
  const bool special = ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
  if (!special) {
    // O_NONBLOCK: should a FIFO take the file's place meanwhile, the open still returns at once
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                 0666);
  }
  if (fd_ >= 0 && (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode))) {
    ::close(fd_);
    fd_ = -1;
    failed_ = true;
    throw std::runtime_error("Cannot create file " + ShownName() + ": not a regular file");
  }
  if (fd_ < 0) {
    failed_ = true;
    throw std::runtime_error("Cannot create file " + ShownName() +
                             (special ? ": not a regular file" : ""));
  }
}

std::string ReceiveLog::ShownName() const {
  return QDir::toNativeSeparators(fileName_).toStdString();
}

void ReceiveLog::Stop() {
  if (fd_ < 0) return;
  Flush();
  if (fd_ < 0) return;  // the flush failed and has closed it
  timer_->stop();
  armed_ = false;
  if (::close(fd_) != 0 && errno != EINTR) {
    fd_ = -1;
    Fail("Cannot write file " + ShownName() + ": " + std::strerror(errno));
    return;
  }
  fd_ = -1;
}

void ReceiveLog::Arm() {
  armed_ = true;
  timer_->start();
}

void ReceiveLog::Flush() {
  if (fd_ >= 0 && !held_.empty()) {
    // a deleted log takes bytes that nobody will ever read: said once, and the log stops
    struct stat status {};
    if (::fstat(fd_, &status) == 0 && status.st_nlink == 0) {
      ::close(fd_);
      fd_ = -1;
      Fail("Cannot write file " + ShownName() + ": the file has been deleted");
      return;
    }
  }
  std::size_t done = 0;
  while (fd_ >= 0 && done < held_.size()) {
    const ssize_t written = ::write(fd_, held_.data() + done, held_.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      const int error = written < 0 ? errno : ENOSPC;
      ::close(fd_);
      fd_ = -1;
      Fail("Cannot write file " + ShownName() + ": " + std::strerror(error));
    }
  }
  held_.clear();
}

void ReceiveLog::Fail(const std::string& message) {
  failed_ = true;
  held_.clear();
  timer_->stop();
  armed_ = false;
  // the receive loop may be running: the box waits for the event loop
  if (report_) QTimer::singleShot(0, this, [this, message] { report_(message); });
}
