#pragma once
// Helpers of the logger program's tests: a pseudo-terminal that stands in for
// a serial device, scripted answers to the panel's questions, and waiting on
// the Qt event loop.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUdpSocket>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "controls/testsupport/ScriptedPrompts.h"

namespace hx::testing {

// The master side of a pseudo-terminal; the logger opens the slave as "Comm n".
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name) slave_ = name;
  }
  ~Pty() {
    if (master_ >= 0) ::close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0 && !slave_.empty(); }
  const std::string& slave() const { return slave_; }
  bool Write(const std::string& bytes) {
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // What the other side wrote so far (waits up to ms for the first byte).
  std::string Read(int ms) {
    std::string out;
    pollfd p{master_, POLLIN, 0};
    int wait = ms;
    while (::poll(&p, 1, wait) == 1 && (p.revents & POLLIN)) {
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      wait = 50;
    }
    return out;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

// One application object for every test of the process: widgets need a
// QApplication, on the offscreen platform unless the caller chose one.
inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "loggerapp_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Kept to the end of the process: destroying it after Qt's statics crashes.
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Runs the event loop until pred holds or ms pass; returns pred().
inline bool WaitFor(const std::function<bool()>& pred, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Lets the event loop run for ms.
inline void Spin(int ms) {
  WaitFor([] { return false; }, ms);
}

// A UDP port that nobody uses at this moment, within the panel's 0 to 10000.
inline int FreeUdpPort() {
  for (int i = 0; i < 200; ++i) {
    const int port = 3000 + static_cast<int>((::getpid() * 7919u + static_cast<unsigned>(i) * 104729u) % 7000u);
    QUdpSocket s;
    if (s.bind(QHostAddress::AnyIPv4, static_cast<quint16>(port))) return port;
  }
  return 0;
}

// Answers the panel's questions in order; records what was shown.
using ScriptedDialogs = ScriptedPrompts;

}  // namespace hx::testing
