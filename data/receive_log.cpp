#include "data/receive_log.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <cstring>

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
  fd_ = ::open(QFile::encodeName(fileName_).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
               0666);
  if (fd_ < 0) {
    failed_ = true;
    throw std::runtime_error("Cannot create file " +
                             QDir::toNativeSeparators(fileName_).toStdString());
  }
}

void ReceiveLog::Stop() {
  if (fd_ < 0) return;
  Flush();
  if (fd_ < 0) return;  // the flush failed and has closed it
  timer_->stop();
  armed_ = false;
  if (::close(fd_) != 0 && errno != EINTR) {
    fd_ = -1;
    Fail(std::string("Cannot write file ") + QDir::toNativeSeparators(fileName_).toStdString() +
         ": " + std::strerror(errno));
    return;
  }
  fd_ = -1;
}

void ReceiveLog::Arm() {
  armed_ = true;
  timer_->start();
}

void ReceiveLog::Flush() {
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
      Fail("Cannot write file " + QDir::toNativeSeparators(fileName_).toStdString() + ": " +
           std::strerror(error));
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
