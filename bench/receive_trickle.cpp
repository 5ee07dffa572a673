// What a slow device costs: lines of 45 bytes at a steady rate through a pseudo-terminal into the
// real program (build/serivox), its window 1280x800 in an X server of its own (Xvfb), and the
// program's CPU seconds (user + system, all its threads) while they come. A row per rate, then a
// row for a quiet spell while connected, where the program should not run at all.
// Beside it, one fed after the other, bare_window: the same work in the least a Qt window can do,
// this machine's floor for the figure.
// Usage: receive_trickle [--rates 200,2000,20000] [--seconds 30] [--idle 60] [--binary PATH]
//                        [--floor PATH|none]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/pty_pair.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kLineBytes = 45;

// A child process, ended (and waited for) when this goes.
struct Child {
  pid_t pid = -1;
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 50 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  [[nodiscard]] bool Alive() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
};

// keepFd stays open in the child; quiet sends its output nowhere.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            int keepFd = -1, bool quiet = false) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (quiet) {
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, 1);
    dup2(nowhere, 2);
  }
  for (const std::string& setting : env) putenv(strdup(setting.c_str()));
  if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(strdup(arg.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// A program under measure, fed through a pseudo-terminal of its own.
struct Subject {
  std::string name;
  PtyPair pty;
  Child child;  // ends before the terminal closes
};

struct Usage {
  double cpu = 0;     // user + system seconds, the threads that ended included
  long switches = 0;  // times a thread of the program was switched out (woken and run)
};

Usage UsageOf(pid_t pid) {
  Usage usage;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // the fields after the command's closing parenthesis; utime and stime are the 12th and 13th
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i)
    if (i >= 12) ticks += std::stol(field);
  usage.cpu = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream status(task.path() / "status");
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        usage.switches += std::stol(line.substr(line.find(':') + 1));
  }
  return usage;
}

bool HoldsDevice(pid_t pid, const std::string& device) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    if (fs::read_symlink(fd.path(), error) == device) return true;
  return false;
}

// The line numbered n: a counter and filler to 44 characters, then LF.
std::string Line(std::size_t n) {
  char text[kLineBytes + 1];
  std::snprintf(text, sizeof text, "%08zu the quick brown fox jumps over a dog", n);
  std::string line(text);
  line.resize(kLineBytes - 1, '.');
  return line + '\n';
}

fs::path BenchFolder() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> rates = {200, 2000, 20000};
  double seconds = 30;
  double idleSeconds = 60;
  std::string program = (BenchFolder().parent_path() / "serivox").string();
  std::string floor = (BenchFolder() / "bare_window").string();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rates")) {
      rates.clear();
      std::istringstream list(argv[i + 1]);
      for (std::string rate; std::getline(list, rate, ',');) rates.push_back(std::stol(rate));
    }
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--idle")) idleSeconds = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--binary")) program = argv[i + 1];
    if (!std::strcmp(argv[i], "--floor"))
      floor = std::strcmp(argv[i + 1], "none") ? argv[i + 1] : "";
  }
  for (const std::string& path : {program, floor}) {
    if (!path.empty() && access(path.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "no program at %s (build it, or name it with --binary or --floor)\n",
                   path.c_str());
      return 1;
    }
  }

  // an X server of its own, which says its display number on a pipe once it is ready
  int displayPipe[2];
  if (pipe(displayPipe) != 0) return 1;
  Child xserver;
  xserver.pid = Spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0",
                       "1280x800x24", "-nolisten", "tcp"},
                      {}, displayPipe[1], true);
  close(displayPipe[1]);
  char number[32] = {};
  const ssize_t got = read(displayPipe[0], number, sizeof number - 1);
  close(displayPipe[0]);
  if (got <= 0) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  const std::string display = ":" + std::string(number, std::strcspn(number, "\n"));

  // its settings in a folder of its own, so a user's are neither read nor changed
  struct TempDir {
    char path[32] = "/tmp/receive-trickle-XXXXXX";
    bool made = mkdtemp(path) != nullptr;
    ~TempDir() {
      std::error_code error;
      if (made) fs::remove_all(path, error);
    }
  } folder;  // removed after the program has ended
  if (!folder.made) return 1;
  const std::string home = folder.path;
  std::vector<std::unique_ptr<Subject>> subjects;
  for (const auto& [name, path] :
       {std::pair{"serivox", program}, std::pair{"bare_window", floor}}) {
    if (path.empty()) continue;
    auto& subject = *subjects.emplace_back(std::make_unique<Subject>());
    subject.name = name;
    subject.child.pid =
        Spawn({path, "--connect", "-qwindowgeometry", "1280x800+0+0", subject.pty.SlavePath()},
              {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "HOME=" + home,
               "XDG_CONFIG_HOME=" + home + "/config", "XDG_RUNTIME_DIR=" + home});
    const auto connectBy = Clock::now() + std::chrono::seconds(20);
    while (subject.child.Alive() && !HoldsDevice(subject.child.pid, subject.pty.SlavePath()) &&
           Clock::now() < connectBy)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!subject.child.Alive() || !HoldsDevice(subject.child.pid, subject.pty.SlavePath())) {
      std::fprintf(stderr, "%s did not open %s\n", path.c_str(), subject.pty.SlavePath().c_str());
      return 1;
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the windows shown and settled

  std::printf(
      "%zu-byte lines for %.0f s each into a 1280x800 window; CPU s of each program,\n"
      "one fed at a time (bare_window: any Qt window that reads and scrolls, the floor)\n",
      kLineBytes, seconds);
  std::printf("%-12s %10s %8s %10s %14s %12s\n", "program", "B/s", "cpu_s", "arrivals",
              "cpu_us/line", "switches");
  std::fflush(stdout);
  std::size_t lineNumber = 0;
  for (const long rate : rates) {
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(kLineBytes) / static_cast<double>(rate)));
    const auto lines = static_cast<std::size_t>(seconds * static_cast<double>(rate) /
                                                static_cast<double>(kLineBytes));
    for (const auto& subject : subjects) {
      const Usage before = UsageOf(subject->child.pid);
      const auto start = Clock::now();
      for (std::size_t i = 0; i < lines; ++i) {
        std::this_thread::sleep_until(start + period * static_cast<long>(i));
        subject->pty.PeerWrite(Line(lineNumber++));
      }
      // the last lines shown
      std::this_thread::sleep_until(start + period * static_cast<long>(lines) +
                                    std::chrono::milliseconds(200));
      const Usage after = UsageOf(subject->child.pid);
      const double cpu = after.cpu - before.cpu;
      std::printf("%-12s %10ld %8.2f %10zu %14.1f %12ld\n", subject->name.c_str(), rate, cpu, lines,
                  lines ? cpu * 1e6 / static_cast<double>(lines) : 0.0,
                  after.switches - before.switches);
      std::fflush(stdout);
    }
  }
  Subject& serivox = *subjects.front();
  if (idleSeconds > 0) {
    const Usage before = UsageOf(serivox.child.pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
    const Usage after = UsageOf(serivox.child.pid);
    std::printf("idle %.0f s connected: cpu_s %.2f switches %ld\n", idleSeconds,
                after.cpu - before.cpu, after.switches - before.switches);
  }
  const bool alive = serivox.child.Alive();
  if (!alive) std::fprintf(stderr, "the program ended while receiving\n");
  return alive ? 0 : 1;
}
