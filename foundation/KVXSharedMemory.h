#pragma once
// One named block of shared memory with the named mutex that serialises every
// access to it. The names are the suite's own ("Global\KVXWAKREL_DATA"); a
// "Global\" or "Local\" namespace is dropped, since every program of a machine
// prefix shares one namespace (platform/SharedMemory.h).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/SharedMemory.h"

namespace hx {

class TKVXSharedMemory {
 public:
  TKVXSharedMemory() = default;
  explicit TKVXSharedMemory(const std::string& Name) { SetName(Name); }
  ~TKVXSharedMemory();
  TKVXSharedMemory(const TKVXSharedMemory&) = delete;
  TKVXSharedMemory& operator=(const TKVXSharedMemory&) = delete;

  // Map the view for reading only; create read-only mappings.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool Value) { readOnly_ = Value; }
  const std::string& ShareName() const { return shareName_; }
  void SetShareName(const std::string& Value) { shareName_ = Value; }
  int32_t Size() const { return size_; }
  void SetSize(int32_t Value) { size_ = Value; }
  // Longest wait for the mutex in milliseconds; negative waits without limit.
  int32_t Timeout() const { return timeout_; }
  void SetTimeout(int32_t Value) { timeout_ = Value; }
  // True when this object created the mapping; it has no other effect.
  bool Owner() const { return owner_; }
  void SetOwnsMapping(bool Value) { owner_ = Value; }
  // The component's name; setting it also sets ShareName.
  const std::string& Name() const { return name_; }
  void SetName(const std::string& Value);

  // Creates the block (zero-filled) and its mutex. False when a mapping is
  // already held ("MEMORY_ALREADY_OPEN", the first one is kept) or the block
  // exists ("MEMORY_ALREADY_EXISTS", nothing held afterwards: open it).
  bool CreateMapping(bool ReadOnlyMapping);
  // Opens an existing block and its mutex; true at once when one is held.
  bool OpenMapping();
  // Maps the whole block (Size bytes; 0 maps what is there); nullptr on failure.
  void* MapView();
  bool UnmapView(void* Address);
  // Waits up to Timeout for the mutex. A mutex whose holder died is taken over.
  bool Lock();
  bool Unlock();
  // Closes the mapping and the mutex and clears Owner; views stay mapped.
  bool Close();

  // "MEMORY_ALREADY_OPEN", "MEMORY_ALREADY_EXISTS" or empty.
  const std::string& LastError() const { return lastError_; }
  // What the system said about the last failure (errno text), for logs.
  const std::string& LastSystemError() const { return systemError_; }

  bool IsOpen() const { return block_.IsOpen(); }

 private:
  std::string BlockName() const;
  void Note(const ShmResult& r);

  bool readOnly_ = false;
  std::string shareName_;
  int32_t size_ = 0;
  int32_t timeout_ = -1;
  bool owner_ = false;
  std::string name_;
  std::string lastError_;
  std::string systemError_;
  SharedBlock block_;
  SharedMutex mutex_;
};

// The messenger pop-up: a line in the caller's log and, where the desktop has
// a notification service, a notification. Returns 0 when a notification was
// handed to the desktop, else non-zero; never fails the caller.
uint32_t SendNetMessage(const std::string& Text);

// Where SendNetMessage writes its log line (the program's own log); returns
// the writer it replaces. Without one the line goes to standard error.
using NetMessageLogWriter = std::function<void(const std::string& Line)>;
NetMessageLogWriter SetNetMessageLog(NetMessageLogWriter Writer);

}  // namespace hx
