#pragma once
// The loopback test over an open port: the pattern goes out at the line's own pace, what comes
// back (through a loopback plug or a device that echoes) is checked, round trips are timed, and
// the port's error counters are read at the end. It takes over the port's received-bytes event
// while it runs and gives it back when it ends; everything happens on the port's thread, driven by
// a timer and the port's reports.
#include <QElapsedTimer>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>

#include "core/link_pattern.h"
#include "core/link_report.h"

class QTimer;
class TVaComm;

class LinkTest : public QObject {
  Q_OBJECT
public:
  // comm: open, with the line to test. seconds: how long the pattern goes out.
  LinkTest(TVaComm& comm, double seconds, QObject* parent = nullptr);
  ~LinkTest() override;

  void Start();
  [[nodiscard]] bool Running() const { return running_; }
  // What has been found so far; once finished, the whole result.
  [[nodiscard]] LinkFigures Figures() const;
  [[nodiscard]] const PatternChecker& Checker() const { return checker_; }

  std::function<void()> OnFinished;

private:
  void Tick();
  void Received();
  void Finish();
  // The port's error counts' rise since Start; none when it cannot count them.
  [[nodiscard]] std::optional<LineErrorCounts> RiseSinceStart() const;

  TVaComm& comm_;
  double seconds_;
  double lineBytesPerSecond_;
  QTimer* timer_;
  QElapsedTimer clock_;
  PatternChecker checker_;
  std::uint64_t sent_ = 0;
  struct Sent {
    std::uint64_t position;
    qint64 atNs;
  };
  std::deque<Sent> inFlight_;  // the first position of each write, until it came back
  std::vector<double> latenciesMs_;
  qint64 firstNs_ = -1;
  qint64 lastNs_ = -1;  // when the last byte came back
  qint64 endNs_ = 0;    // when sending stopped
  std::optional<LineErrorCounts> errorsAtStart_;
  std::optional<LineErrorCounts> errors_;
  std::function<void(QObject*, int)> previousRx_;
  bool running_ = false;
};
