#pragma once
// Named shared-memory blocks and their named mutexes, shared by the processes
// of one machine prefix.
//
// A block is the POSIX shared-memory object "/hx-<prefix hash>-<block name>"
// (mode 0600); its mutex lives at offset 0 of a second object with "_SMMutex"
// appended to that name. The mutex is process-shared, robust and recursive: a
// process that dies while holding it never locks the others out, because the
// next locker makes it consistent and goes on. Objects stay until unlinked, so
// a block outlives the processes that use it.
//
// The block names here are plain names ("KVXWAKREL_DATA"); they must not be
// empty nor contain "/".
#include <cstddef>
#include <string>
#include <string_view>

namespace hx {

// Outcome of a shared-memory call: error is the errno of the failing system
// call (0 on success), text says what failed, with the errno text.
struct ShmResult {
  int error = 0;
  std::string text;
  bool ok() const { return error == 0; }
  explicit operator bool() const { return ok(); }
};

// Object names under the current prefix (read from the environment each call).
std::string SharedBlockObjectName(std::string_view blockName);
std::string SharedMutexObjectName(std::string_view blockName);

// One open shared-memory block. Not thread-safe; one thread at a time.
class SharedBlock {
 public:
  SharedBlock() = default;
  ~SharedBlock();
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;

  // Creates a new block of `size` zero bytes. Fails with EEXIST when a block
  // of that name exists already (it is left alone). A read-only block can
  // only be mapped for reading through this object.
  ShmResult Create(std::string_view blockName, std::size_t size, bool readOnly = false);
  // Opens an existing block (ENOENT when there is none).
  ShmResult Open(std::string_view blockName, bool readOnly = false);

  bool IsOpen() const { return fd_ >= 0; }
  bool IsReadOnly() const { return readOnly_; }
  const std::string& ObjectName() const { return objectName_; }
  // The object's size in bytes; 0 when closed.
  std::size_t ObjectSize() const;

  // Maps the first `size` bytes (0: the whole object). Refuses to map past
  // the end of the object rather than leave pages that fault on access. The
  // view stays valid after Close(); release it with UnmapSharedView.
  void* Map(std::size_t size, bool readOnly, ShmResult* result = nullptr);

  void Close();

 private:
  int fd_ = -1;
  bool readOnly_ = false;
  std::string objectName_;
};

// Unmaps a view returned by SharedBlock::Map (EINVAL for any other address).
ShmResult UnmapSharedView(void* view);

// The named mutex of a block. One object is used by one thread at a time;
// several objects (in one process or many) may name the same mutex.
class SharedMutex {
 public:
  SharedMutex() = default;
  ~SharedMutex();
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  // Creates the mutex object; EEXIST when it exists already.
  ShmResult Create(std::string_view blockName);
  // Opens an existing mutex object; ENOENT when there is none.
  ShmResult Open(std::string_view blockName);

  bool IsOpen() const { return shared_ != nullptr; }
  const std::string& ObjectName() const { return objectName_; }

  // Waits at most timeoutMs milliseconds (negative: without limit); ETIMEDOUT
  // when another thread or process holds it that long. Recursive within the
  // holding thread. When the previous owner died holding it, the mutex is made
  // consistent, the lock succeeds and OwnerDied() reports it.
  ShmResult Lock(int timeoutMs);
  // Releases one level of this object's locks; EPERM when it holds none.
  ShmResult Unlock();
  // Levels of the lock held through this object.
  int LockDepth() const { return depth_; }
  // True when the last successful Lock took over from a dead owner.
  bool OwnerDied() const { return ownerDied_; }

  // Releases what this object still holds, then unmaps it.
  void Close();

 private:
  struct Shared;
  Shared* shared_ = nullptr;
  int depth_ = 0;
  bool ownerDied_ = false;
  std::string objectName_;
};

// Removes the block's object or its mutex's object from the system; ENOENT
// when it is not there. Processes that have them open keep them.
ShmResult UnlinkSharedBlock(std::string_view blockName);
ShmResult UnlinkSharedMutex(std::string_view blockName);

}  // namespace hx
