// Feeds 10 MB through a pseudo-terminal into an open TVaComm whose OnRxChar reads every byte
// with ReadChar, as the receive handler does, and checks that all arrived in order.
#include <sys/resource.h>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_clock.h"
#include "platform/comm/tvacomm.h"
#include "tests/tools/pty_pair.h"

namespace {

// Not periodic at any short length, so a dropped or repeated block shows.
unsigned char Expected(std::size_t i) { return static_cast<unsigned char>((i * 131) ^ (i >> 9)); }

struct Round {
  double mbps = 0;
  double cpuPerMb = 0;
  double uiCpuPerMb = 0;
  std::size_t reports = 0;
  std::size_t lost = 0;
  std::size_t outOfOrder = 0;
};

// One pass of total bytes from the peer into an open TVaComm.
Round RunRound(QCoreApplication& app, std::size_t total, const std::string& feed) {
  PtyPair pty;
  TVaComm comm;
  comm.DeviceName = pty.SlavePath();
  comm.SetBaudrate(br256000);

  Round round;
  std::size_t received = 0;
  comm.OnRxChar = [&](QObject*, int) {
    ++round.reports;
    char byte = 0;
    while (comm.ReadChar(byte)) {
      if (static_cast<unsigned char>(byte) != Expected(received)) ++round.outOfOrder;
      ++received;
    }
    if (received >= total) app.quit();
  };
  comm.Open();

  const double cpuStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const double uiCpuStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  const auto wallStart = std::chrono::steady_clock::now();
  std::thread writer([&] {
    constexpr std::size_t kChunk = std::size_t{64} * 1024;
    for (std::size_t at = 0; at < total; at += kChunk)
      pty.PeerWrite(std::string_view(feed).substr(at, kChunk));
  });
  QTimer giveUp;  // rather than hang when bytes go missing
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, &app, &QCoreApplication::quit);
  giveUp.start(60000);
  app.exec();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double uiCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - uiCpuStart;
  const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
  comm.Close();
  if (received < total) pty.HangUpPeer();  // frees a writer stuck on a full pty
  writer.join();

  const double mb = static_cast<double>(received) / 1e6;
  round.mbps = wall > 0 ? mb / wall : 0.0;
  round.cpuPerMb = mb > 0 ? cpu / mb : 0.0;
  round.uiCpuPerMb = mb > 0 ? uiCpu / mb : 0.0;
  round.lost = total - std::min(received, total);
  return round;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

// Usage: comm_throughput [--mb N] [--rounds R]; the figures are the median of the rounds, since
// one pass takes a few tens of milliseconds and the scheduler's mood shows in a single one.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::size_t megabytes = 10;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--mb") == 0) megabytes = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::size_t total = megabytes * 1000 * 1000;
  std::string feed(total, '\0');
  for (std::size_t i = 0; i < total; ++i) feed[i] = static_cast<char>(Expected(i));

  std::vector<double> mbps, cpuPerMb, uiCpuPerMb;
  std::size_t lost = 0;
  std::size_t outOfOrder = 0;
  for (int r = 0; r < rounds; ++r) {
    const Round round = RunRound(app, total, feed);
    std::printf(
        "round %d: rx_MBps %.1f cpu_s_per_MB %.5f ui_thread_cpu_s_per_MB %.5f reports %zu\n", r + 1,
        round.mbps, round.cpuPerMb, round.uiCpuPerMb, round.reports);
    mbps.push_back(round.mbps);
    cpuPerMb.push_back(round.cpuPerMb);
    uiCpuPerMb.push_back(round.uiCpuPerMb);
    lost += round.lost;
    outOfOrder += round.outOfOrder;
  }
  std::printf("bytes_per_round %zu\n", total);
  std::printf("out_of_order_bytes %zu\n", outOfOrder);
  std::printf("ui_thread_cpu_s_per_MB %.5f\n", Median(uiCpuPerMb));
  std::printf("rx_MBps %.1f\n", Median(mbps));
  std::printf("cpu_s_per_MB %.5f\n", Median(cpuPerMb));
  std::printf("lost_bytes %zu\n", lost);
  return lost == 0 && outOfOrder == 0 ? 0 : 1;
}
