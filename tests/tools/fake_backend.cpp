/*
 * Plays a serial port in memory: FakeBackend answers the port calls from the state of a
 * FakeDevice, while the test acts as the far end through Send, Take and HangUp. Bytes from Send
 * wait in input_ until ReadSome, and bytes from WriteSome wait in sent_ until Take. mutex_ guards
 * both queues and the hang-up state. Zero-delay timers stand in for descriptor notifiers: Poke
 * starts one when its watch is on and its condition holds, and changes at the far end reach Poke
 * through Wake.
 */
#include "tests/tools/fake_backend.h"

#include <optional>

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

class FakeBackend final : public SerialBackend {
public:
  explicit FakeBackend(std::shared_ptr<FakeDevice> device) : device_(std::move(device)) {}
  // Close clears the device's pointer to this backend under the lock, so Wake can't be called on
  // it later. Deleting readTimer_ then drops queued Poke calls, which have it as their context
  // object.
  ~FakeBackend() override {
    Close();
    delete readTimer_;
    delete writeTimer_;
  }

  SerialFault Open(const std::string& name) override {
    std::lock_guard lock(device_->mutex_);
    device_->openedName = name;
    if (const std::error_code error = Failure(FakeCall::Open)) return {SerialStep::CantOpen, error};
    if (device_->missing || (!device_->name.empty() && name != device_->name))
      return {SerialStep::NoSuchDevice, std::make_error_code(std::errc::no_such_file_or_directory)};
    if (device_->held || device_->open_)
      return {SerialStep::CantOpen, std::make_error_code(std::errc::device_or_resource_busy)};
    device_->open_ = true;
    device_->backend_ = this;
    ++device_->opens;
    open_ = true;
    return {};
  }

  bool IsOpen() const override { return open_; }

  SerialFault ApplyLineSettings(const LineSettings& settings) override {
    if (const std::error_code error = Failure(FakeCall::ReadSettings))
      return {SerialStep::ReadingSettings, error};
    if (const std::error_code error = Failure(FakeCall::WriteSettings))
      return {SerialStep::WritingSettings, error};
    // Refused before line is stored, so the device keeps its last settings and settingsWritten
    // doesn't count the attempt.
    if (device_->lacksOddFrames && (settings.databits == db4 || settings.stopbits == sb15))
      return {SerialStep::WritingSettings, std::make_error_code(std::errc::invalid_argument)};
    device_->line = settings;
    ++device_->settingsWritten;
    return {};
  }

  SerialFault SetModemLine(ModemLine line, bool on, bool& noModemLines) override {
    // Set ahead of the injected failure, so the caller can tell a device without modem lines from
    // a call that failed.
    noModemLines = !device_->hasModemLines;
    if (noModemLines)
      return {SerialStep::ModemLine,
              std::make_error_code(std::errc::inappropriate_io_control_operation)};
    if (const std::error_code error = Failure(FakeCall::ModemLine))
      return {SerialStep::ModemLine, error};
    (line == ModemLine::Dtr ? device_->dtr : device_->rts) = on;
    return {};
  }

  std::optional<bool> ModemLineLevel(ModemLine line) override {
    if (!device_->hasModemLines) return std::nullopt;
    return line == ModemLine::Dtr ? device_->dtr : device_->rts;
  }

  IoResult ReadSome(char* buffer, std::size_t size) override {
    std::lock_guard lock(device_->mutex_);
    if (const std::error_code error = Failure(FakeCall::Read)) return {IoResult::Failed, 0, error};
    if (device_->endlessInput) {
      for (std::size_t i = 0; i < size; ++i) buffer[i] = static_cast<char>(device_->endlessNext_++);
      return {IoResult::Moved, size, {}};
    }
    // Queued bytes go out before a hang-up is told. With 10 bytes waiting and a size of 4, the
    // reads move 4, 4 and 2, and the next one gives Gone or an empty result.
    const std::size_t left = device_->input_.size() - device_->inputPos_;
    if (left > 0) {
      const std::size_t n = std::min(size, left);
      std::copy_n(device_->input_.data() + device_->inputPos_, n, buffer);
      device_->inputPos_ += n;
      return {IoResult::Moved, n, {}};
    }
    if (device_->gone_) return {IoResult::Gone, 0, device_->goneError_};
    return {};
  }

  IoResult WriteSome(const char* data, std::size_t size) override {
    std::lock_guard lock(device_->mutex_);
    if (const std::error_code error = Failure(FakeCall::Write)) return {IoResult::Failed, 0, error};
    if (device_->gone_) return {IoResult::Gone, 0, device_->goneError_};
    const std::size_t room = Room();
    if (room == 0) return {};
    // A write may be cut short: with outputRoom 4096 and 4000 bytes in sent_, a write of 200 moves
    // 96 and the caller must offer the rest again.
    const std::size_t n = std::min(size, room);
    device_->sent_.append(data, n);
    return {IoResult::Moved, n, {}};
  }

  SerialError WaitWritable(int timeoutMs, bool& ready) override {
    std::unique_lock lock(device_->mutex_);
    if (const std::error_code error = Failure(FakeCall::WaitWritable)) return {error, false};
    // A hang-up ends the wait as well, so a writer isn't left asleep on a dead device. The wait
    // gives up mutex_ while asleep, which lets Take on another thread make room.
    const auto canWrite = [this] { return device_->gone_ || Room() > 0; };
    if (timeoutMs < 0)
      device_->roomFreed_.wait(lock, canWrite);
    else
      device_->roomFreed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), canWrite);
    ready = canWrite();
    return {};
  }

  OutputState OutputPending() override {
    std::lock_guard lock(device_->mutex_);
    OutputState state;
    if (const std::error_code error = Failure(FakeCall::OutputPending)) {
      state.error = {error, device_->gone_};
      return state;
    }
    state.queued = device_->driverQueue;
    state.transmitterEmpty = device_->transmitterEmpty;
    return state;
  }

  SerialError Purge(PurgeQueues queues) override {
    std::lock_guard lock(device_->mutex_);
    if (const std::error_code error = Failure(FakeCall::Purge)) return {error, device_->gone_};
    device_->purges += queues == PurgeQueues::Input    ? "I"
                       : queues == PurgeQueues::Output ? "O"
                                                       : "B";
    if (queues != PurgeQueues::Output) {
      device_->input_.clear();
      device_->inputPos_ = 0;
    }
    if (queues != PurgeQueues::Input) {
      device_->sent_.clear();
      device_->roomFreed_.notify_all();
    }
    return {};
  }

  SerialFault StartWatching() override {
    std::lock_guard lock(device_->mutex_);
    if (const std::error_code error = Failure(FakeCall::Watch))
      return {SerialStep::Watching, error};
    if (device_->gone_) return {SerialStep::Watching, device_->goneError_};
    return {};
  }

  void Close() override {
    // A backend that isn't open must not touch the device: another backend may hold it, and its
    // open_ and backend_ would be wiped.
    if (!open_) return;
    open_ = false;
    readOn_ = writeOn_ = false;
    if (readTimer_) readTimer_->stop();
    if (writeTimer_) writeTimer_->stop();
    std::lock_guard lock(device_->mutex_);
    device_->open_ = false;
    device_->backend_ = nullptr;
    ++device_->closes;
  }

  void SetWatchers(SerialWatchers watchers) override {
    readTimer_ = new QTimer(watchers.owner);
    readTimer_->setSingleShot(true);
    QObject::connect(readTimer_, &QTimer::timeout, readTimer_,
                     [this, readable = std::move(watchers.readable)] {
                       // The timer may fire after the watch was switched off or the bytes were
                       // purged, so both are checked anew.
                       if (!readOn_ || !Readable()) return;
                       readable();
                       Poke();  // level-triggered: again while something waits
                     });
    writeTimer_ = new QTimer(watchers.owner);
    writeTimer_->setSingleShot(true);
    QObject::connect(writeTimer_, &QTimer::timeout, writeTimer_,
                     [this, writable = std::move(watchers.writable)] {
                       if (!writeOn_ || !Writable()) return;
                       writable();
                       Poke();
                     });
  }

  void WatchReadable(bool on) override {
    readOn_ = on && open_;
    Poke();
  }

  void WatchWritable(bool on) override {
    writeOn_ = on && open_;
    Poke();
  }

  // From any thread, under the device's lock: look again on the owner's thread.
  void Wake() {
    // Queued and not called directly: the caller holds mutex_, which Readable and Writable lock
    // again, and one thread can't lock a std::mutex twice. One call serves both timers, as Poke
    // looks at each.
    if (readTimer_)
      QMetaObject::invokeMethod(
          readTimer_, [this] { Poke(); }, Qt::QueuedConnection);
  }

private:
  // Under the device's lock.
  std::error_code Failure(FakeCall call) const {
    const auto it = device_->failures.find(call);
    return it == device_->failures.end() ? std::error_code{} : it->second;
  }
  std::size_t Room() const {
    // outputRoom may be set below what sent_ already holds; the comparison keeps the unsigned
    // subtraction from wrapping. With a room of 10 and 25 bytes in sent_ the result is 0.
    return device_->sent_.size() < device_->outputRoom ? device_->outputRoom - device_->sent_.size()
                                                       : 0;
  }
  bool Readable() const {
    std::lock_guard lock(device_->mutex_);
    // A hang-up counts as readable, so that the watcher runs and its read finds Gone once the
    // input is used up.
    return device_->endlessInput || device_->inputPos_ < device_->input_.size() || device_->gone_;
  }
  bool Writable() const {
    std::lock_guard lock(device_->mutex_);
    return device_->gone_ || Room() > 0;
  }
  void Poke() {
    // A timer already running is left alone. start(0) fires from the event loop, so a callback
    // never runs inside the call that switched its watch on.
    if (readTimer_ && readOn_ && !readTimer_->isActive() && Readable()) readTimer_->start(0);
    if (writeTimer_ && writeOn_ && !writeTimer_->isActive() && Writable()) writeTimer_->start(0);
  }

  std::shared_ptr<FakeDevice> device_;
  bool open_ = false;
  bool readOn_ = false;
  bool writeOn_ = false;
  QTimer* readTimer_ = nullptr;  // parented to the owner; deleted here first
  QTimer* writeTimer_ = nullptr;
};

void FakeDevice::Send(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  input_.append(bytes);
  // Done under the lock, so that Close can't clear backend_ between the check and the call.
  if (backend_) backend_->Wake();
}

std::string FakeDevice::Take(std::size_t count) {
  std::lock_guard lock(mutex_);
  const std::size_t n = std::min(count, sent_.size());
  std::string taken = sent_.substr(0, n);
  sent_.erase(0, n);
  if (n > 0) {
    roomFreed_.notify_all();
    if (backend_) backend_->Wake();
  }
  return taken;
}

void FakeDevice::HangUp(std::error_code error) {
  std::lock_guard lock(mutex_);
  gone_ = true;
  goneError_ = error;
  roomFreed_.notify_all();
  if (backend_) backend_->Wake();
}

std::size_t FakeDevice::InputLeft() const {
  std::lock_guard lock(mutex_);
  return input_.size() - inputPos_;
}

bool FakeDevice::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::unique_ptr<SerialBackend> FakeDevice::MakeBackend() {
  // shared_from_this needs a shared_ptr that already owns the device, else it throws
  // std::bad_weak_ptr.
  return std::make_unique<FakeBackend>(shared_from_this());
}
