// Feeds 10 MB through a pseudo-terminal into an open TVaComm whose OnRxChar reads every byte
// with ReadChar, as the receive handler does, and checks that all arrived in order.
// Usage: comm_throughput [--mb N]
#include <QCoreApplication>
#include <QTimer>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "platform/comm/tvacomm.h"
#include "tests/tools/pty_pair.h"

namespace {

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Not periodic at any short length, so a dropped or repeated block shows.
unsigned char Expected(std::size_t i) { return static_cast<unsigned char>((i * 131) ^ (i >> 9)); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::size_t megabytes = 10;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--mb") == 0) megabytes = std::strtoul(argv[i + 1], nullptr, 10);
  const std::size_t total = megabytes * 1000 * 1000;

  PtyPair pty;
  TVaComm comm;
  comm.DeviceName = pty.SlavePath();
  comm.SetBaudrate(br256000);

  std::size_t received = 0;
  std::size_t outOfOrder = 0;
  std::size_t reports = 0;
  comm.OnRxChar = [&](QObject*, int) {
    ++reports;
    char byte = 0;
    while (comm.ReadChar(byte)) {
      if (static_cast<unsigned char>(byte) != Expected(received)) ++outOfOrder;
      ++received;
    }
    if (received >= total) app.quit();
  };
  comm.Open();

  std::string feed(total, '\0');
  for (std::size_t i = 0; i < total; ++i) feed[i] = static_cast<char>(Expected(i));

  const double cpuStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const double uiCpuStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  const auto wallStart = std::chrono::steady_clock::now();
  std::thread writer([&] {
    constexpr std::size_t kChunk = 64 * 1024;
    for (std::size_t at = 0; at < total; at += kChunk)
      pty.PeerWrite(std::string_view(feed).substr(at, kChunk));
  });
  QTimer::singleShot(120000, &app, &QCoreApplication::quit);  // give up rather than hang
  app.exec();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double uiCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - uiCpuStart;
  const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
  comm.Close();
  if (received < total) pty.HangUpPeer();  // frees a writer stuck on a full pty
  writer.join();

  const double mb = static_cast<double>(received) / 1e6;
  std::printf("bytes %zu of %zu\n", received, total);
  std::printf("reports %zu\n", reports);
  std::printf("out_of_order_bytes %zu\n", outOfOrder);
  std::printf("wall_s %.3f\n", wall);
  std::printf("ui_thread_cpu_s_per_MB %.5f\n", mb > 0 ? uiCpu / mb : 0.0);
  std::printf("rx_MBps %.1f\n", wall > 0 ? mb / wall : 0.0);
  std::printf("cpu_s_per_MB %.5f\n", mb > 0 ? cpu / mb : 0.0);
  std::printf("lost_bytes %zu\n", total - received);
  return received == total && outOfOrder == 0 ? 0 : 1;
}
