#pragma once
// A child process for tests that need a second real process: the child runs a
// function and exits with its result; parent and child wait for each other
// over a socket pair with one-byte signals.
#include <chrono>
#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hx::testing {

class ForkedChild;

// The child's side of the link.
class ChildLink {
 public:
  explicit ChildLink(int fd) : fd_(fd) {}
  // Tells the parent that a step is done.
  void Signal() const {
    char c = 1;
    (void)!send(fd_, &c, 1, MSG_NOSIGNAL);
  }
  // Waits for the parent's go-ahead; false when the parent went away.
  bool Wait() const {
    char c;
    return recv(fd_, &c, 1, 0) == 1;
  }

 private:
  int fd_;
};

class ForkedChild {
 public:
  // Forks; the child runs fn and exits with its result (uncaught exceptions
  // exit with 99). Nothing of the test framework runs in the child.
  explicit ForkedChild(const std::function<int(const ChildLink&)>& fn) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(sv[0]);
      int rc = 99;
      try {
        rc = fn(ChildLink(sv[1]));
      } catch (...) {
      }
      _exit(rc);
    }
    close(sv[1]);
    if (pid_ < 0) {
      close(sv[0]);
      return;
    }
    fd_ = sv[0];
  }
  ~ForkedChild() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Waits for the child's next Signal(); false on time-out or child exit.
  bool WaitForSignal(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    pollfd p {fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) != 1) return false;
    char c;
    return recv(fd_, &c, 1, 0) == 1;
  }
  // Lets the child's Wait() return.
  void Signal() {
    char c = 1;
    (void)!send(fd_, &c, 1, MSG_NOSIGNAL);
  }
  // Kills the child at once (SIGKILL) and reaps it.
  void Kill() {
    if (pid_ <= 0 || reaped_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    reaped_ = true;
  }
  // Waits for the child to end; its exit code, or -1 when it did not exit normally.
  int Join() {
    if (pid_ <= 0) return -1;
    if (!reaped_) {
      waitpid(pid_, &status_, 0);
      reaped_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

}  // namespace hx::testing
