#include "data/link_test.h"

#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/comm/tvacomm.h"

namespace {

constexpr int kTickMs = 10;
// At most this long of the line's bytes is on its way at once: round trips are timed from a
// queue that stays short, and a device that echoes more slowly is not flooded.
constexpr double kInFlightSeconds = 0.05;
constexpr std::uint64_t kLeastInFlight = 64;
// How long the last bytes may take to come back once sending has stopped.
constexpr qint64 kTailNs = 1'000'000'000;

double LineBytesPerSecond(const TVaComm& comm) {
  const LineSettings line = comm.Line();
  const int data = 4 + static_cast<int>(line.databits);  // db4 is the first
  const bool parity = line.parity != paNone;
  const double stop = line.stopbits == sb1 ? 1 : line.stopbits == sb15 ? 1.5 : 2;
  return BaudrateValue(line.baudrate) / BitsPerCharacter(data, parity, stop);
}

}  // namespace

LinkTest::LinkTest(TVaComm& comm, double seconds, QObject* parent)
    : QObject(parent),
      comm_(comm),
      seconds_(seconds),
      lineBytesPerSecond_(LineBytesPerSecond(comm)),
      timer_(new QTimer(this)) {
  timer_->setInterval(kTickMs);
  connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
}

LinkTest::~LinkTest() {
  if (running_) comm_.OnRxChar = previousRx_;
}

void LinkTest::Start() {
  running_ = true;
  previousRx_ = comm_.OnRxChar;
  comm_.OnRxChar = [this](QObject*, int) { Received(); };
  errorsAtStart_ = comm_.ErrorCounts();
  clock_.start();
  endNs_ = static_cast<qint64>(seconds_ * 1e9);
  timer_->start();
  Tick();
}

void LinkTest::Tick() {
  if (!running_) return;
  const qint64 now = clock_.nsecsElapsed();
  if (now >= endNs_) {
    // sent all: the rest comes back, or is lost once the tail's time is up
    if (checker_.Position() >= sent_ || now >= endNs_ + kTailNs || !comm_.Active()) Finish();
    return;
  }
  // the pattern at the line's pace: what the line could have carried by now, less what went
  const auto due =
      static_cast<std::uint64_t>(static_cast<double>(now) * 1e-9 * lineBytesPerSecond_);
  const std::uint64_t window =
      std::max(kLeastInFlight, static_cast<std::uint64_t>(lineBytesPerSecond_ * kInFlightSeconds));
  const std::uint64_t inFlight = sent_ - std::min(sent_, checker_.Position());
  if (due <= sent_ || inFlight >= window) return;
  const std::uint64_t count = std::min(due - sent_, window - inFlight);
  inFlight_.push_back({sent_, now});
  if (firstNs_ < 0) firstNs_ = now;
  (void)comm_.WriteText(PatternBytes(sent_, static_cast<std::size_t>(count)));
  sent_ += count;
}

void LinkTest::Received() {
  std::array<char, 4096> bytes;
  for (;;) {
    const std::size_t read = comm_.ReadChars(bytes.data(), bytes.size());
    if (read == 0) break;
    checker_.Feed(std::string_view(bytes.data(), read));
    lastNs_ = clock_.nsecsElapsed();
    // a write whose first byte is back, in its place, is a round trip
    while (!inFlight_.empty() && inFlight_.front().position < checker_.Position()) {
      if (checker_.InStep())
        latenciesMs_.push_back(static_cast<double>(lastNs_ - inFlight_.front().atNs) / 1e6);
      inFlight_.pop_front();
    }
  }
  if (running_ && clock_.nsecsElapsed() >= endNs_ && checker_.Position() >= sent_) Finish();
}

void LinkTest::Finish() {
  if (!running_) return;
  running_ = false;
  timer_->stop();
  checker_.Finish(sent_);
  errors_ = RiseSinceStart();
  comm_.OnRxChar = previousRx_;
  if (OnFinished) OnFinished();
}

std::optional<LineErrorCounts> LinkTest::RiseSinceStart() const {
  const std::optional<LineErrorCounts> now = comm_.ErrorCounts();
  if (!now || !errorsAtStart_) return std::nullopt;
  return *now - *errorsAtStart_;
}

LinkFigures LinkTest::Figures() const {
  LinkFigures figures;
  figures.sent = sent_;
  figures.counts = checker_.Counts();
  figures.latenciesMs = latenciesMs_;
  if (firstNs_ >= 0 && lastNs_ > firstNs_)
    figures.seconds = static_cast<double>(lastNs_ - firstNs_) / 1e9;
  figures.lineBytesPerSecond = lineBytesPerSecond_;
  figures.errors = running_ ? RiseSinceStart() : errors_;
  return figures;
}
