/*
 * Checks named shared memory blocks and the mutexes that go with them, within one process and
 * between a parent and its forked children. The fixture gives a test its own prefix, and because
 * the prefix's hash is part of the object names, a plain name such as BLOCK cannot meet the
 * objects of another prefix. The parent creates an object before it forks, and the child opens it
 * by name. A child reports through its exit code, where a non-zero value tells which check failed,
 * and the parent reads that code with Join().
 */
#include "platform/SharedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <regex>
#include <sys/stat.h>

#include "platform/Prefix.h"
#include "platform/testsupport/ForkedChild.h"
#include "platform/testsupport/TempPrefix.h"

namespace {

using hx::SharedBlock;
using hx::SharedMutex;
using hx::testing::ChildLink;
using hx::testing::ForkedChild;
using Clock = std::chrono::steady_clock;

class SharedMemoryTest : public ::testing::Test {
 protected:
  // Runs while prefix_ still exists, so the names resolve to this test's own objects. Those live
  // under /dev/shm, outside the prefix folder, and removing the folder would leave them behind.
  // The results are ignored because a test may not have created both names.
  void TearDown() override {
    for (const char* name : {"BLOCK", "OTHER"}) {
      hx::UnlinkSharedBlock(name);
      hx::UnlinkSharedMutex(name);
    }
  }
  hx::testing::TempPrefix prefix_;
};

TEST_F(SharedMemoryTest, ObjectNamesComeFromThePrefixHash) {
  const std::string hash = hx::PrefixHash();
  EXPECT_TRUE(std::regex_match(hash, std::regex("[0-9a-f]{16}")));
  EXPECT_EQ(hx::SharedBlockObjectName("KVXWAKREL_DATA"), "/hx-" + hash + "-KVXWAKREL_DATA");
  // The suffix keeps the two apart, so a block and a mutex can both be created as "BLOCK".
  EXPECT_EQ(hx::SharedMutexObjectName("KVXWAKREL_DATA"), "/hx-" + hash + "-KVXWAKREL_DATA_SMMutex");
}

TEST_F(SharedMemoryTest, CreatedObjectsAreZeroFilledAndOwnerOnly) {
  SharedBlock block;
  ASSERT_TRUE(block.Create("BLOCK", 1000)) << block.ObjectName();
  SharedMutex mutex;
  ASSERT_TRUE(mutex.Create("BLOCK"));
  EXPECT_EQ(block.ObjectSize(), 1000u);

  auto* p = static_cast<unsigned char*>(block.Map(0, true));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_TRUE(hx::UnmapSharedView(p));

  // Object names begin with a slash, so appending one to /dev/shm gives the path under which Linux
  // shows the object as a file.
  for (const std::string& name : {hx::SharedBlockObjectName("BLOCK"), hx::SharedMutexObjectName("BLOCK")}) {
    struct stat st {};
    ASSERT_EQ(stat(("/dev/shm" + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST_F(SharedMemoryTest, CreateRefusesAnExistingBlockAndMutex) {
  SharedBlock a, b;
  ASSERT_TRUE(a.Create("BLOCK", 64));
  hx::ShmResult r = b.Create("BLOCK", 64);
  EXPECT_EQ(r.error, EEXIST);
  EXPECT_NE(r.text.find(std::strerror(EEXIST)), std::string::npos) << r.text;
  EXPECT_FALSE(b.IsOpen());

  SharedMutex m1, m2;
  ASSERT_TRUE(m1.Create("BLOCK"));
  EXPECT_EQ(m2.Create("BLOCK").error, EEXIST);
  // A refused Create must leave the object reusable, so that the caller can fall back to opening
  // the existing mutex.
  EXPECT_TRUE(m2.Open("BLOCK"));
}

TEST_F(SharedMemoryTest, OpenOfAMissingBlockReportsENOENT) {
  SharedBlock block;
  hx::ShmResult r = block.Open("BLOCK");
  EXPECT_EQ(r.error, ENOENT);
  EXPECT_FALSE(r.text.empty());
  SharedMutex mutex;
  EXPECT_EQ(mutex.Open("BLOCK").error, ENOENT);
}

TEST_F(SharedMemoryTest, BadNamesAreRefused) {
  SharedBlock block;
  EXPECT_EQ(block.Create("", 10).error, EINVAL);
  EXPECT_EQ(block.Create("a/b", 10).error, EINVAL);
  SharedMutex mutex;
  EXPECT_EQ(mutex.Create("a/b").error, EINVAL);
}

TEST_F(SharedMemoryTest, MapRefusesToReachPastTheObjectAndWritesToReadOnlyBlocks) {
  SharedBlock block;
  ASSERT_TRUE(block.Create("BLOCK", 100, /*readOnly=*/true));
  hx::ShmResult r;
  // The size check comes first: 200 bytes of a 100-byte block give EINVAL even for a read-only
  // view. The next call fits but asks to write, which gives EACCES.
  EXPECT_EQ(block.Map(200, true, &r), nullptr);
  EXPECT_EQ(r.error, EINVAL);
  EXPECT_EQ(block.Map(100, false, &r), nullptr);
  EXPECT_EQ(r.error, EACCES);
  void* view = block.Map(100, true, &r);
  ASSERT_NE(view, nullptr) << r.text;
  EXPECT_TRUE(hx::UnmapSharedView(view));
  // The address no longer belongs to a view, so a second unmap must report an error.
  EXPECT_EQ(hx::UnmapSharedView(view).error, EINVAL);
}

TEST_F(SharedMemoryTest, AnotherProcessSeesTheBytesAndViewsOutliveClose) {
  SharedBlock block;
  ASSERT_TRUE(block.Create("BLOCK", 4096));
  auto* p = static_cast<char*>(block.Map(4096, false));
  ASSERT_NE(p, nullptr);
  // Close gives up the handle but neither the view nor the name: the parent goes on writing
  // through p, and the child can still open BLOCK.
  block.Close();
  std::strcpy(p + 100, "from the parent");

  ForkedChild child([](const ChildLink&) {
    SharedBlock b;
    if (!b.Open("BLOCK")) return 1;
    auto* q = static_cast<char*>(b.Map(0, false));
    if (!q) return 2;
    if (std::strcmp(q + 100, "from the parent") != 0) return 3;
    // Offset 2000 is clear of the parent's text at 100, so both strings stay readable in the 4096
    // bytes.
    std::strcpy(q + 2000, "from the child");
    return 0;
  });
  ASSERT_EQ(child.Join(), 0);
  EXPECT_STREQ(p + 2000, "from the child");
  EXPECT_TRUE(hx::UnmapSharedView(p));
}

TEST_F(SharedMemoryTest, LockIsRecursiveAndUnlockNeedsALock) {
  SharedMutex mutex;
  ASSERT_TRUE(mutex.Create("BLOCK"));
  EXPECT_EQ(mutex.Unlock().error, EPERM);
  ASSERT_TRUE(mutex.Lock(0));
  // The same owner gets the lock again at once and the depth becomes 2, so two unlocks are needed
  // and a third fails with EPERM.
  ASSERT_TRUE(mutex.Lock(5000));
  EXPECT_EQ(mutex.LockDepth(), 2);
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_EQ(mutex.Unlock().error, EPERM);
  EXPECT_FALSE(mutex.OwnerDied());
}

TEST_F(SharedMemoryTest, LockHeldByAnotherProcessTimesOut) {
  SharedMutex mutex;
  ASSERT_TRUE(mutex.Create("BLOCK"));
  ForkedChild child([](const ChildLink& link) {
    SharedMutex m;
    if (!m.Open("BLOCK") || !m.Lock(1000)) return 1;
    // Signalling only after the lock is taken, and then waiting, makes sure that the parent's
    // timed attempt falls entirely within the time the child holds the mutex.
    link.Signal();
    link.Wait();
    return m.Unlock() ? 0 : 2;
  });
  ASSERT_TRUE(child.WaitForSignal());

  auto t0 = Clock::now();
  hx::ShmResult r = mutex.Lock(300);
  auto waited = Clock::now() - t0;
  EXPECT_EQ(r.error, ETIMEDOUT);
  EXPECT_NE(r.text.find("300 ms"), std::string::npos) << r.text;
  // The lower bound is 20 ms short of the requested 300 to allow for timer granularity.
  EXPECT_GE(waited, std::chrono::milliseconds(280));
  EXPECT_EQ(mutex.LockDepth(), 0);

  child.Signal();
  EXPECT_EQ(child.Join(), 0);
  // The child has unlocked and ended by now, so a zero time-out must be enough.
  EXPECT_TRUE(mutex.Lock(0));
  EXPECT_TRUE(mutex.Unlock());
}

// A holder that dies, whether killed or by leaving without unlocking, does
// not lock the others out; the mutex stays usable afterwards.
TEST_F(SharedMemoryTest, DeadHolderDoesNotBlockTheNextLocker) {
  SharedMutex mutex;
  ASSERT_TRUE(mutex.Create("BLOCK"));
  for (bool killIt : {true, false}) {
    ForkedChild child([killIt](const ChildLink& link) {
      SharedMutex m;
      // Locked twice, so that the holder dies at depth 2 and recovery has to cope with a nested
      // lock.
      if (!m.Open("BLOCK") || !m.Lock(1000) || !m.Lock(1000)) return 1;
      link.Signal();
      // In the kill case the child must stay alive until SIGKILL reaches it. Otherwise it goes
      // straight on to _exit, which skips the destructor of m and so leaves the mutex locked.
      if (killIt) link.Wait();
      _exit(0);  // leaves without unlocking
    });
    ASSERT_TRUE(child.WaitForSignal());
    if (killIt) child.Kill();
    else EXPECT_EQ(child.Join(), 0);

    auto t0 = Clock::now();
    ASSERT_TRUE(mutex.Lock(5000)) << "killed: " << killIt;
    // Well below the 5000 ms allowed, so a lock that was only won after a long wait fails the
    // test.
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1));
    EXPECT_TRUE(mutex.OwnerDied());
    EXPECT_TRUE(mutex.Unlock());

    // Consistent again: another process can take and give it normally.
    ForkedChild next([](const ChildLink&) {
      SharedMutex m;
      if (!m.Open("BLOCK") || !m.Lock(1000)) return 1;
      if (m.OwnerDied()) return 2;
      return m.Unlock() ? 0 : 3;
    });
    EXPECT_EQ(next.Join(), 0);
  }
}

TEST_F(SharedMemoryTest, CloseReleasesWhatTheObjectHolds) {
  SharedMutex holder;
  ASSERT_TRUE(holder.Create("BLOCK"));
  ASSERT_TRUE(holder.Lock(0));
  ASSERT_TRUE(holder.Lock(0));
  // The depth is 2 here, so Close has to undo both locks. The parent process lives on, so nothing
  // else would free the mutex for the child.
  holder.Close();
  ForkedChild child([](const ChildLink&) {
    SharedMutex m;
    if (!m.Open("BLOCK")) return 1;
    if (!m.Lock(500)) return 2;
    // Code 3 means the mutex was recovered from a dead owner instead of being released properly.
    return m.OwnerDied() ? 3 : 0;
  });
  EXPECT_EQ(child.Join(), 0);
}

// Two processes bump one counter under the mutex; no increment is lost.
TEST_F(SharedMemoryTest, MutexSerialisesProcesses) {
  SharedBlock block;
  ASSERT_TRUE(block.Create("BLOCK", sizeof(long)));
  SharedMutex mutex;
  ASSERT_TRUE(mutex.Create("BLOCK"));
  constexpr int kRounds = 20000;
  auto worker = [](const ChildLink&) {
    SharedBlock b;
    SharedMutex m;
    if (!b.Open("BLOCK") || !m.Open("BLOCK")) return 1;
    auto* counter = static_cast<volatile long*>(b.Map(sizeof(long), false));
    if (!counter) return 2;
    for (int i = 0; i < kRounds; ++i) {
      if (!m.Lock(5000)) return 3;
      long v = *counter;
      // Gives up the processor between the read and the write in every 64th round (i = 0, 64, 128
      // and so on, 313 times in 20000), so that a mutex which fails to exclude would very likely
      // lose increments.
      if ((i & 63) == 0) sched_yield();
      *counter = v + 1;
      if (!m.Unlock()) return 4;
    }
    return 0;
  };
  ForkedChild a(worker), b(worker);
  EXPECT_EQ(a.Join(), 0);
  EXPECT_EQ(b.Join(), 0);
  auto* counter = static_cast<long*>(block.Map(sizeof(long), true));
  ASSERT_NE(counter, nullptr);
  // Two workers with 20000 rounds each must leave exactly 40000.
  EXPECT_EQ(*counter, 2L * kRounds);
  hx::UnmapSharedView(counter);
}

TEST_F(SharedMemoryTest, TwoPrefixesNeverShareObjects) {
  SharedBlock mine;
  ASSERT_TRUE(mine.Create("OTHER", 16));
  SharedMutex myMutex;
  ASSERT_TRUE(myMutex.Create("OTHER"));
  {
    // Points the environment at a new folder until the end of this scope, so the same name "OTHER"
    // now leads to different objects.
    hx::testing::TempPrefix other;
    SharedBlock theirs;
    EXPECT_EQ(theirs.Open("OTHER").error, ENOENT);
    SharedMutex theirMutex;
    EXPECT_EQ(theirMutex.Open("OTHER").error, ENOENT);
    ASSERT_TRUE(theirs.Create("OTHER", 16));
    ASSERT_TRUE(theirMutex.Create("OTHER"));
    EXPECT_NE(theirs.ObjectName(), mine.ObjectName());
    // Holding the other prefix's mutex does not touch ours.
    ASSERT_TRUE(theirMutex.Lock(0));
    ForkedChild child([](const ChildLink&) {
      SharedMutex m;
      if (!m.Open("OTHER")) return 1;
      // The lock must fail here, so success is the error code.
      return m.Lock(0) ? 2 : 0;  // the other prefix's, held by the parent
    });
    EXPECT_EQ(child.Join(), 0);
    theirMutex.Close();
    theirs.Close();
    // Must happen before the inner prefix goes away: TearDown runs under the outer one and would
    // not find these names.
    hx::UnlinkSharedBlock("OTHER");
    hx::UnlinkSharedMutex("OTHER");
  }
  ForkedChild child([](const ChildLink&) {
    SharedMutex m;
    if (!m.Open("OTHER") || !m.Lock(0)) return 1;
    return 0;
  });
  EXPECT_EQ(child.Join(), 0);
}

}  // namespace
