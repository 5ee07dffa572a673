#include "data/receive_log.h"

#include <QDir>
#include <QTimer>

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
  if (!file_.IsOpen()) return;
  Flush();
  (void)file_.Close();
}

void ReceiveLog::Start() {
  if (file_.IsOpen() || failed_) return;
  // The log is a regular file, new or appended to; anything else is refused without opening it.
  if (const std::error_code error = file_.Open(EncodeFileName(fileName_))) {
    failed_ = true;
    const char* why = error == FileRefusal::NotRegular ? ": not a regular file"
                      : error == FileRefusal::ForeignLink
                          ? ": the log is a link that another user owns"
                          : "";
    throw std::runtime_error("Cannot create file " + ShownName() + why);
  }
}

std::string ReceiveLog::ShownName() const {
  return QDir::toNativeSeparators(fileName_).toStdString();
}

void ReceiveLog::Stop() {
  if (!file_.IsOpen()) return;
  Flush();
  if (!file_.IsOpen()) return;  // the flush failed and has closed it
  timer_->stop();
  armed_ = false;
  if (const std::error_code error = file_.Close())
    Fail("Cannot write file " + ShownName() + ": " + error.message());
}

void ReceiveLog::Arm() {
  armed_ = true;
  timer_->start();
}

void ReceiveLog::Flush() {
  // a deleted log takes bytes that nobody will ever read: said once, and the log stops
  if (const std::error_code error = file_.Write(held_.data(), held_.size()))
    Fail("Cannot write file " + ShownName() + ": " + error.message());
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
