#pragma once
// Another process that holds a device open, for tests of exclusive use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// A process that holds a path open with a plain open() until it is ended.
class HolderProcess {
public:
  explicit HolderProcess(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // nothing of the parent's, its pseudo-terminal masters least of all
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != ready[1]) ::close(fd);
      const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
      const char ok = fd >= 0 ? 1 : 0;
      [[maybe_unused]] const ssize_t n = ::write(ready[1], &ok, 1);
      for (;;) pause();
    }
    char ok = 0;
    ::close(ready[1]);
    if (::read(ready[0], &ok, 1) != 1 || !ok) ADD_FAILURE() << "the holder could not open " << path;
    ::close(ready[0]);
  }
  ~HolderProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  pid_t Pid() const { return pid_; }

private:
  pid_t pid_ = -1;
};
