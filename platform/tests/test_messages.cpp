/*
 * Runs window messages and the single-instance lock between real processes: the test is the sender
 * or the second instance, and a helper program is the other side. Each test works under a
 * temporary prefix, because the endpoint paths and the lock files depend on it. Peer starts the
 * helper and LogHas reads what it did from a log file, so a test waits for "ready" or "primary"
 * before it relies on that helper. The helper is ended with SIGKILL, which also serves as the
 * crash in the tests about leftover sockets and locks.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Messages.h"
#include "platform/Prefix.h"
#include "platform/Processes.h"
#include "platform/SingleInstance.h"
#include "platform/testsupport/TempPrefix.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/testsupport/TestPrograms.h"

using namespace hx;
using Clock = std::chrono::steady_clock;

namespace {


// Reads the whole log again every 10 ms and compares complete lines, so "1135 1 1" does not match
// inside a longer line. The file is read before the deadline is tested, so a timeout of 0 still
// gives one look.
bool LogHas(const std::string& log, const std::string& line, int timeoutMs = 5000) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::istringstream in(hx::testing::ReadFileText(log));
    std::string l;
    while (std::getline(in, l))
      if (l == line) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A peer program started for one test and killed at its end.
class Peer {
 public:
  // A launch that fails is not reported here. The test notices it when the expected first log line
  // does not come.
  explicit Peer(std::vector<std::string> args) {
    DetachedLaunch l = LaunchDetached(hx::testing::TestProgram("hxtestpeer"), args);
    pid_ = l.Pid;
  }
  ~Peer() { Kill(); }
  // SIGKILL leaves the peer no chance to tidy up. The wait of up to 300 x 10 ms makes sure that it
  // has ended before the caller looks at what it left behind.
  void Kill() {
    // The guard matters: kill() with -1 would signal every process this user may signal.
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    for (int i = 0; i < 300 && ProcessIsAlive(pid_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

const char* const kClass = "TfrmTideMain";
const char* const kCaption = "KVXWakrel Control Panel";

}  // namespace

TEST(Messages, PostAndSendBetweenTwoProcesses) {
  hx::testing::TempPrefix p;
  const std::string log = p.path() + "/peer.log";
  Peer peer({"receive", kClass, kCaption, log});
  ASSERT_TRUE(LogHas(log, "ready"));

  WindowHandle h = FindMessageWindow(kClass, kCaption);
  ASSERT_TRUE(h);
  // The handle carries the same path that the names alone give, so a sender and a receiver meet
  // without a registry.
  EXPECT_EQ(h.Endpoint(), MessageEndpointPath(kClass, kCaption));
  EXPECT_EQ(FindMessageWindow(kClass, ""), h);  // an empty caption matches any
  EXPECT_EQ(FindMessageWindow("", kCaption), h);
  // Two empty names match nothing, even while a receiver is live; at least one of them must be
  // given.
  EXPECT_FALSE(FindMessageWindow("", ""));
  EXPECT_FALSE(FindMessageWindow(kClass, "KVX Tide"));
  EXPECT_FALSE(FindMessageWindow("TMainForm", ""));

  auto t0 = Clock::now();
  // A post returns before the message is handled, so its effect is polled for in the log.
  ASSERT_TRUE(PostMessageTo(h, 1135, 1, 1));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 1000);
  EXPECT_TRUE(LogHas(log, "1135 1 1"));

  int64_t result = 0;
  ASSERT_TRUE(SendMessageTo(h, 1136, 7, -2, &result, 3000));
  // The peer's reply is the first parameter times 1000 plus the second, here 6998, so the sign of
  // -2 survived the trip.
  EXPECT_EQ(result, 7 * 1000 - 2);
  EXPECT_TRUE(LogHas(log, "1136 7 -2", 0));  // handled before the send returned
  // A value of 2^40 does not fit in 32 bits. The exact reply shows that parameters and result both
  // travel as 64-bit numbers.
  ASSERT_TRUE(SendMessageTo(h, 1136, int64_t(1) << 40, 5, &result, 3000));
  EXPECT_EQ(result, (int64_t(1) << 40) * 1000 + 5);

  // WM_CLOSE (1, 1): the receiver ends and its window is gone.
  ASSERT_TRUE(PostMessageTo(kClass, kCaption, kMsgClose, 1, 1));
  EXPECT_TRUE(LogHas(log, "16 1 1"));
  // The log line can appear before the peer has closed its socket, so the disappearance gets up to
  // 3 seconds.
  for (int i = 0; i < 300 && FindMessageWindow(kClass, kCaption); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(FindMessageWindow(kClass, kCaption));
  // The old handle still names the endpoint, but posting and sending through it now fail instead
  // of waiting for a new receiver.
  EXPECT_FALSE(PostMessageTo(h, 1135, 1, 1));
  EXPECT_FALSE(SendMessageTo(h, 1135, 1, 1, &result, 500));
}

TEST(Messages, SendToAHungReceiverTimesOut) {
  hx::testing::TempPrefix p;
  const std::string log = p.path() + "/peer.log";
  Peer peer({"hang", "THung", "Hung", log});
  ASSERT_TRUE(LogHas(log, "ready"));
  WindowHandle h = FindMessageWindow("THung", "Hung");
  ASSERT_TRUE(h);  // its socket is live even though nobody serves it

  // A marker value: a send that times out must leave the caller's result as it was.
  int64_t result = 42;
  auto t0 = Clock::now();
  EXPECT_FALSE(SendMessageTo(h, 1135, 1, 1, &result, 300));
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  // The lower bound sits 20 ms under the 300 ms timeout to allow for rounding; the upper one
  // leaves room for a busy machine.
  EXPECT_GE(took, 280);
  EXPECT_LT(took, 2000);
  EXPECT_EQ(result, 42);
  // A post does not wait for the receiver.
  t0 = Clock::now();
  EXPECT_TRUE(PostMessageTo(h, 1135, 1, 1));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 500);
}

TEST(Messages, NothingToFindWithoutAReceiverAndDeadSocketsAreNotLive) {
  hx::testing::TempPrefix p;
  EXPECT_FALSE(FindMessageWindow(kClass, kCaption));
  EXPECT_FALSE(PostMessageTo(kClass, kCaption, 1135, 1, 1));
  int64_t r = 0;
  // A handle built straight from the path skips the lookup, so the send itself has to cope with a
  // socket that does not exist.
  EXPECT_FALSE(SendMessageTo(WindowHandle(MessageEndpointPath(kClass, kCaption)), 1, 0, 0, &r, 200));

  // A receiver that died without closing leaves its socket file behind.
  const std::string log = p.path() + "/peer.log";
  Peer peer({"receive", kClass, kCaption, log});
  ASSERT_TRUE(LogHas(log, "ready"));
  peer.Kill();
  // The socket file alone is no proof of a receiver: it exists here, yet the lookup on the next
  // line must reject it.
  EXPECT_TRUE(std::filesystem::exists(MessageEndpointPath(kClass, kCaption)));
  EXPECT_FALSE(FindMessageWindow(kClass, kCaption));
  // A new receiver takes its place.
  const std::string log2 = p.path() + "/peer2.log";
  // The leftover file lies at the very path the new receiver needs, so opening must replace it
  // rather than fail on it.
  Peer second({"receive", kClass, kCaption, log2});
  EXPECT_TRUE(LogHas(log2, "ready", 5000));
  EXPECT_TRUE(FindMessageWindow(kClass, kCaption));
}

TEST(Messages, EndpointsArePrivateAndBelongToOnePrefix) {
  std::string first, second;
  {
    hx::testing::TempPrefix p;
    first = MessageEndpointPath(kClass, kCaption);
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test.
    EXPECT_EQ(first.rfind(p.path() + "/run/", 0), 0u) << first;
    struct stat st;
    ASSERT_EQ(::stat(RuntimeFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string log = p.path() + "/peer.log";
    // Declared after the prefix, so it is destroyed first and the peer is dead before the prefix
    // goes away.
    Peer peer({"receive", kClass, kCaption, log});
    ASSERT_TRUE(LogHas(log, "ready"));
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // No group or other permission bits may be set, so other users cannot connect through the
    // socket's own mode either.
    EXPECT_EQ(st.st_mode & 077, 0u);

    // The same window name is already taken in this prefix.
    MessageWindow dup(kClass, kCaption, nullptr);
    std::string error;
    // The peer process still holds this name, so opening it from here must fail and say why.
    EXPECT_FALSE(dup.Open(&error));
    EXPECT_FALSE(error.empty());
  }
  {
    hx::testing::TempPrefix p;
    // The names are the same as in the first block, so a different path can come only from the
    // prefix.
    second = MessageEndpointPath(kClass, kCaption);
    EXPECT_FALSE(FindMessageWindow(kClass, kCaption));
  }
  EXPECT_NE(first, second);
}

TEST(Messages, ALongPrefixUsesAPrivateFolderNamedAfterItsHash) {
  hx::testing::TempPrefix base;
  // The two folder names add 122 characters, which alone is more than a Unix socket address can
  // hold.
  std::string longPrefix = base.path() + "/" + std::string(60, 'x') + "/" + std::string(60, 'y');
  std::filesystem::create_directories(longPrefix);
  setenv("HALVORIX_PREFIX", longPrefix.c_str(), 1);
  std::string folder = RuntimeFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.find(PrefixHash()), std::string::npos);
  std::string endpoint = MessageEndpointPath(kClass, kCaption);
  // Linux gives a socket path 108 bytes including the closing zero, so the text must be shorter
  // than that.
  EXPECT_LT(endpoint.size(), 108u);
  struct stat st;
  // lstat does not follow links, so a symbolic link in place of the folder would show its own mode
  // here.
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());

  const std::string log = base.path() + "/peer.log";
  Peer peer({"receive", kClass, kCaption, log});
  ASSERT_TRUE(LogHas(log, "ready"));
  int64_t r = 0;
  // A full round trip proves that the peer, a separate process, works out the same short folder;
  // the reply is 1 * 1000 + 2.
  EXPECT_TRUE(SendMessageTo(FindMessageWindow(kClass, kCaption), 5, 1, 2, &r, 3000));
  EXPECT_EQ(r, 1002);
  peer.Kill();
  // The folder lies outside the long prefix, so it is removed by hand, after the peer that used it
  // is dead.
  std::filesystem::remove_all(folder);
}

TEST(SingleInstance, ASecondInstanceRaisesTheFirstAndEnds) {
  hx::testing::TempPrefix p;
  const std::string log = p.path() + "/single.log";
  Peer first({"single", "halvorix", log});
  ASSERT_TRUE(LogHas(log, "primary"));
  EXPECT_TRUE(std::filesystem::exists(p.path() + "/locks/halvorix.lock"));

  int code = -1;
  // Runs the second instance to its end, unlike Peer, because its exit code is what tells how it
  // decided.
  ASSERT_EQ(RunProcessAndWait({hx::testing::TestProgram("hxtestpeer"), "single", "halvorix", log}, 10000, &code),
            kWaitEnded);
  EXPECT_EQ(code, 3);  // it raised the first and ended
  EXPECT_TRUE(LogHas(log, "raised"));

  // Another program name is not affected.
  const std::string otherLog = p.path() + "/other.log";
  Peer other({"single", "kvxwakrel3d", otherLog});
  EXPECT_TRUE(LogHas(otherLog, "primary"));

  // When the first dies, its lock is taken over by the next one.
  first.Kill();
  // A fresh log is needed: the first one already holds "primary" and would satisfy the check at
  // once.
  const std::string log2 = p.path() + "/single2.log";
  Peer next({"single", "halvorix", log2});
  EXPECT_TRUE(LogHas(log2, "primary"));
}
