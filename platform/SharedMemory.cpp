/*
 * Creates, opens, maps and removes named POSIX shared-memory objects, and keeps a cross-process
 * mutex inside one of them. A block holds on to its descriptor for later Map calls, while a mutex
 * maps its object at once and closes the descriptor. A process may arrive while the creator is
 * still at work, so Map and the mutex's Open poll for a bounded time before they give up. Views go
 * into one process-wide table under a lock, because unmapping needs their length.
 */
#include "platform/SharedMemory.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/Prefix.h"

namespace hx {

namespace {

constexpr mode_t kMode = 0600;
constexpr uint32_t kReadyMagic = 0x48584D58;  // "XMXH"
// How long an opener waits for a creator that is between creating an object
// and giving it its size or initialising it.
constexpr auto kCreatorGrace = std::chrono::milliseconds(500);

// An err of 0 becomes EIO: ShmResult::ok() tests error == 0, and a failure must not read as
// success.
ShmResult Fail(int err, const std::string& what) {
  ShmResult r;
  r.error = err ? err : EIO;
  r.text = what + ": " + std::strerror(r.error);
  return r;
}

// A NUL would cut the name short where c_str() hands it to shm_open, so two different block names
// could reach one object. A portable object name has a slash only at its front.
bool ValidBlockName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos && name.size() <= 200;
}

// Address -> length of every view mapped through SharedBlock::Map.
std::mutex g_viewsLock;
std::map<void*, std::size_t>& Views() {
  static std::map<void*, std::size_t> views;
  return views;
}

// A closed descriptor (-1) or a failed fstat reads as 0 bytes, the same as a new object before its
// ftruncate.
std::size_t FdSize(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::size_t>(st.st_size);
}

// Waits for the object behind fd to reach `size` bytes.
bool WaitForSize(int fd, std::size_t size) {
  auto until = std::chrono::steady_clock::now() + kCreatorGrace;
  for (;;) {
    if (FdSize(fd) >= size) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

std::string SharedBlockObjectName(std::string_view blockName) {
  return "/hx-" + PrefixHash() + "-" + std::string(blockName);
}

std::string SharedMutexObjectName(std::string_view blockName) {
  return SharedBlockObjectName(blockName) + "_SMMutex";
}

// ---------------------------------------------------------------- SharedBlock

SharedBlock::~SharedBlock() { Close(); }

// O_EXCL lets one of several racing creators win; the others get EEXIST. The descriptor is
// writable even for a read-only block, because ftruncate needs that; readOnly_ is what makes Map
// refuse a writable view.
ShmResult SharedBlock::Create(std::string_view blockName, std::size_t size, bool readOnly) {
  if (IsOpen()) return Fail(EBUSY, "shared block already open as " + objectName_);
  if (!ValidBlockName(blockName)) return Fail(EINVAL, "invalid shared block name '" + std::string(blockName) + "'");
  std::string name = SharedBlockObjectName(blockName);
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kMode);
  if (fd < 0) return Fail(errno, "cannot create shared block " + name);
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    // errno is saved because close and shm_unlink may overwrite it. Unlinking keeps a failed
    // attempt from leaving an empty object that would block the next Create with EEXIST.
    int err = errno;
    close(fd);
    shm_unlink(name.c_str());
    return Fail(err, "cannot size shared block " + name);
  }
  fd_ = fd;
  readOnly_ = readOnly;
  objectName_ = name;
  return {};
}

ShmResult SharedBlock::Open(std::string_view blockName, bool readOnly) {
  if (IsOpen()) return Fail(EBUSY, "shared block already open as " + objectName_);
  if (!ValidBlockName(blockName)) return Fail(EINVAL, "invalid shared block name '" + std::string(blockName) + "'");
  std::string name = SharedBlockObjectName(blockName);
  int fd = shm_open(name.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC, 0);
  if (fd < 0) return Fail(errno, "cannot open shared block " + name);
  fd_ = fd;
  readOnly_ = readOnly;
  objectName_ = name;
  return {};
}

std::size_t SharedBlock::ObjectSize() const { return FdSize(fd_); }

void* SharedBlock::Map(std::size_t size, bool readOnly, ShmResult* result) {
  auto report = [&](ShmResult r) -> void* {
    if (result) *result = std::move(r);
    return nullptr;
  };
  if (!IsOpen()) return report(Fail(EBADF, "shared block not open"));
  if (!readOnly && readOnly_) return report(Fail(EACCES, "shared block " + objectName_ + " is read-only"));
  std::size_t want = size;
  if (want == 0) {
    want = ObjectSize();
    // The creator may not have reached ftruncate yet. That call sets the full size in one step, so
    // waiting for a single byte is enough before the size is read again. A block created with size
    // 0 uses up the whole 500 ms here and then fails with EINVAL.
    if (want == 0 && WaitForSize(fd_, 1)) want = ObjectSize();
    if (want == 0) return report(Fail(EINVAL, "shared block " + objectName_ + " is empty"));
  } else if (!WaitForSize(fd_, want)) {
    return report(Fail(EINVAL, "shared block " + objectName_ + " holds " + std::to_string(ObjectSize()) +
                                   " bytes, fewer than " + std::to_string(want)));
  }
  void* view = mmap(nullptr, want, readOnly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (view == MAP_FAILED) return report(Fail(errno, "cannot map shared block " + objectName_));
  {
    std::lock_guard<std::mutex> g(g_viewsLock);
    Views()[view] = want;
  }
  if (result) *result = {};
  return view;
}

void SharedBlock::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  readOnly_ = false;
  objectName_.clear();
}

ShmResult UnmapSharedView(void* view) {
  std::size_t len = 0;
  {
    std::lock_guard<std::mutex> g(g_viewsLock);
    auto it = Views().find(view);
    if (it == Views().end()) return Fail(EINVAL, "not a shared block view");
    len = it->second;
    // The entry goes before munmap: once the pages are free, another thread's Map may be given the
    // same address, and a later erase would drop that thread's entry.
    Views().erase(it);
  }
  if (munmap(view, len) != 0) return Fail(errno, "cannot unmap shared block view");
  return {};
}

// ---------------------------------------------------------------- SharedMutex

struct SharedMutex::Shared {
  pthread_mutex_t mutex;
  std::atomic<uint32_t> ready;
};

SharedMutex::~SharedMutex() { Close(); }

ShmResult SharedMutex::Create(std::string_view blockName) {
  if (IsOpen()) return Fail(EBUSY, "mutex already open as " + objectName_);
  if (!ValidBlockName(blockName)) return Fail(EINVAL, "invalid shared block name '" + std::string(blockName) + "'");
  static_assert(offsetof(Shared, mutex) == 0, "the mutex sits at offset 0 of its object");
  static_assert(std::atomic<uint32_t>::is_always_lock_free, "the ready flag is shared between processes");
  std::string name = SharedMutexObjectName(blockName);
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kMode);
  if (fd < 0) return Fail(errno, "cannot create mutex " + name);
  auto undo = [&](int err, const std::string& what) {
    close(fd);
    shm_unlink(name.c_str());
    return Fail(err, what + " " + name);
  };
  if (ftruncate(fd, sizeof(Shared)) != 0) return undo(errno, "cannot size mutex");
  void* p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return undo(errno, "cannot map mutex");
  auto* s = static_cast<Shared*>(p);
  pthread_mutexattr_t attr;
  int rc = pthread_mutexattr_init(&attr);
  // Process sharing lets other processes lock the mutex through their own mappings. Robustness
  // gives the next locker EOWNERDEAD, which Lock handles, where it would otherwise wait for ever
  // on a dead holder.
  if (rc == 0) rc = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  if (rc == 0) rc = pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  if (rc == 0) rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  if (rc == 0) rc = pthread_mutex_init(&s->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) {
    munmap(p, sizeof(Shared));
    return undo(rc, "cannot initialise mutex");
  }
  // Stored last and with release order, paired with the acquire load in Open: an opener that sees
  // the magic also sees the finished mutex. Until then the flag is zero, since ftruncate fills the
  // object with zero bytes.
  s->ready.store(kReadyMagic, std::memory_order_release);
  close(fd);
  shared_ = s;
  depth_ = 0;
  ownerDied_ = false;
  objectName_ = name;
  return {};
}

ShmResult SharedMutex::Open(std::string_view blockName) {
  if (IsOpen()) return Fail(EBUSY, "mutex already open as " + objectName_);
  if (!ValidBlockName(blockName)) return Fail(EINVAL, "invalid shared block name '" + std::string(blockName) + "'");
  std::string name = SharedMutexObjectName(blockName);
  int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return Fail(errno, "cannot open mutex " + name);
  if (!WaitForSize(fd, sizeof(Shared))) {
    close(fd);
    return Fail(EINVAL, "mutex object " + name + " has the wrong size");
  }
  void* p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  int mapErr = errno;
  close(fd);
  if (p == MAP_FAILED) return Fail(mapErr, "cannot map mutex " + name);
  auto* s = static_cast<Shared*>(p);
  auto until = std::chrono::steady_clock::now() + kCreatorGrace;
  // The right size does not prove that the mutex is initialised, as Create sizes the object first.
  // If the creator died between the two steps, the flag stays zero and the opener gives up with
  // EAGAIN after about 500 ms.
  while (s->ready.load(std::memory_order_acquire) != kReadyMagic) {
    if (std::chrono::steady_clock::now() >= until) {
      munmap(p, sizeof(Shared));
      return Fail(EAGAIN, "mutex " + name + " was never initialised");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  shared_ = s;
  depth_ = 0;
  ownerDied_ = false;
  objectName_ = name;
  return {};
}

ShmResult SharedMutex::Lock(int timeoutMs) {
  if (!IsOpen()) return Fail(EBADF, "mutex not open");
  int rc;
  if (timeoutMs < 0) {
    rc = pthread_mutex_lock(&shared_->mutex);
  } else {
    // pthread_mutex_timedlock takes an absolute wall-clock time. With 1500 ms added to 10 s +
    // 700,000,000 ns, the sum is 11 s + 1,200,000,000 ns, and the carry turns it into 12 s +
    // 200,000,000 ns; a tv_nsec of a full second or more is not valid. A timeout of 0 still takes
    // a free mutex.
    timespec until {};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += timeoutMs / 1000;
    until.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000L;
    }
    rc = pthread_mutex_timedlock(&shared_->mutex, &until);
  }
  bool died = false;
  if (rc == EOWNERDEAD) {
    // The holder died inside its critical section; the data may be half
    // written, but the next write repairs it, and refusing would lock every
    // program out for good.
    rc = pthread_mutex_consistent(&shared_->mutex);
    if (rc != 0) {
      // EOWNERDEAD has already given this thread the lock, so the error path has to let it go.
      pthread_mutex_unlock(&shared_->mutex);
      return Fail(rc, "cannot recover mutex " + objectName_);
    }
    died = true;
  }
  if (rc == ETIMEDOUT) return Fail(rc, "timed out after " + std::to_string(timeoutMs) + " ms waiting for " + objectName_);
  if (rc != 0) return Fail(rc, "cannot lock " + objectName_);
  // Counts the levels taken through this object, which Unlock checks and Close releases.
  // ownerDied_ is set anew by each success, so a nested Lock turns it back to false.
  ++depth_;
  ownerDied_ = died;
  return {};
}

ShmResult SharedMutex::Unlock() {
  if (!IsOpen()) return Fail(EBADF, "mutex not open");
  // The pthread mutex counts recursion per thread, while depth_ counts per object, so one object
  // cannot release a level that another object took in the same thread.
  if (depth_ <= 0) return Fail(EPERM, "mutex " + objectName_ + " is not held here");
  int rc = pthread_mutex_unlock(&shared_->mutex);
  if (rc != 0) return Fail(rc, "cannot unlock " + objectName_);
  --depth_;
  return {};
}

void SharedMutex::Close() {
  if (!shared_) return;
  // A robust mutex still held while its memory goes away would corrupt the
  // thread's list of held robust mutexes; release it first.
  while (depth_ > 0 && pthread_mutex_unlock(&shared_->mutex) == 0) --depth_;
  munmap(shared_, sizeof(Shared));
  shared_ = nullptr;
  depth_ = 0;
  ownerDied_ = false;
  objectName_.clear();
}

// ---------------------------------------------------------------- unlink

ShmResult UnlinkSharedBlock(std::string_view blockName) {
  // The mutex is a separate object and stays until UnlinkSharedMutex removes it.
  if (!ValidBlockName(blockName)) return Fail(EINVAL, "invalid shared block name '" + std::string(blockName) + "'");
  std::string name = SharedBlockObjectName(blockName);
  if (shm_unlink(name.c_str()) != 0) return Fail(errno, "cannot remove shared block " + name);
  return {};
}

ShmResult UnlinkSharedMutex(std::string_view blockName) {
  if (!ValidBlockName(blockName)) return Fail(EINVAL, "invalid shared block name '" + std::string(blockName) + "'");
  std::string name = SharedMutexObjectName(blockName);
  if (shm_unlink(name.c_str()) != 0) return Fail(errno, "cannot remove mutex " + name);
  return {};
}

}  // namespace hx
