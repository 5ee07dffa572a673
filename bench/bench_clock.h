#pragma once
// The figures every benchmark prints: CPU seconds of the process or of the calling thread, and the
// peak resident memory.
#include <sys/resource.h>
#include <time.h>

// CLOCK_PROCESS_CPUTIME_ID for the whole process, CLOCK_THREAD_CPUTIME_ID for the calling thread.
inline double CpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The calling thread's user and system CPU seconds, and how often it slept and was preempted.
struct ThreadUsage {
  double user = 0;
  double system = 0;
  long sleeps = 0;
  long preempted = 0;
};

inline ThreadUsage ThreadCpu() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
}

inline double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}
