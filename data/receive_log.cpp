#include "data/receive_log.h"

#include <QDir>
#include <QTimer>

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
  if (!file_.IsOpen()) return;
  Flush();
  (void)file_.Close();
}

void ReceiveLog::Start() {
  if (file_.IsOpen() || failed_) return;
  if (file_.Open(fileName_)) {
    failed_ = true;
    throw std::runtime_error("Cannot create file " +
                             QDir::toNativeSeparators(fileName_).toStdString());
  }
}

void ReceiveLog::Stop() {
  if (!file_.IsOpen()) return;
  Flush();
  if (!file_.IsOpen()) return;  // the flush failed and has closed it
  timer_->stop();
  armed_ = false;
  if (const std::error_code error = file_.Close())
    Fail("Cannot write file " + QDir::toNativeSeparators(fileName_).toStdString() + ": " +
         error.message());
}

void ReceiveLog::Arm() {
  armed_ = true;
  timer_->start();
}

void ReceiveLog::Flush() {
  if (const std::error_code error = file_.Write(held_.data(), held_.size()))
    Fail("Cannot write file " + QDir::toNativeSeparators(fileName_).toStdString() + ": " +
         error.message());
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
