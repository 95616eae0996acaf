/*
 * Pairs a named shared block with a named mutex, and separately sends user messages to a log and
 * the desktop. A user sets name and size, calls CreateMapping or OpenMapping, then MapView, and
 * brackets each access with Lock and Unlock; the class does not check that the lock is held.
 * UnmapView has to come before Close, since it refuses to work once the block is closed. Failures
 * are reported by the return value, with the system's text kept in systemError_.
 */
#include "foundation/KVXSharedMemory.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "foundation/Records.h"

namespace hx {

namespace {

constexpr const char* kAlreadyOpen = "MEMORY_ALREADY_OPEN";
constexpr const char* kAlreadyExists = "MEMORY_ALREADY_EXISTS";

}  // namespace

TKVXSharedMemory::~TKVXSharedMemory() { Close(); }

void TKVXSharedMemory::SetName(const std::string& Value) {
  name_ = Value;
  shareName_ = Value;
}

// Strips one leading namespace, matched by case: "Global\KVXWAKREL_DATA" becomes "KVXWAKREL_DATA".
// Block and mutex both use the result.
std::string TKVXSharedMemory::BlockName() const {
  for (const char* ns : {"Global\\", "Local\\"}) {
    std::string p(ns);
    if (shareName_.compare(0, p.size(), p) == 0) return shareName_.substr(p.size());
  }
  return shareName_;
}

void TKVXSharedMemory::Note(const ShmResult& r) { systemError_ = r.text; }

bool TKVXSharedMemory::CreateMapping(bool ReadOnlyMapping) {
  if (block_.IsOpen()) {
    lastError_ = kAlreadyOpen;
    return false;
  }
  lastError_.clear();
  systemError_.clear();
  const std::string name = BlockName();
  if (size_ < 0) {
    systemError_ = "negative size for " + shareName_;
    return false;
  }
  ShmResult r = block_.Create(name, static_cast<std::size_t>(size_), ReadOnlyMapping);
  if (!r) {
    // Lets the caller tell an existing block, which can be opened instead, from other failures,
    // which leave lastError_ empty.
    if (r.error == EEXIST) lastError_ = kAlreadyExists;
    Note(r);
    Close();
    return false;
  }
  // Set before the mutex is made; if that fails, Close clears it again.
  owner_ = true;
  // An existing mutex object is adopted, as a named mutex is on creation.
  r = mutex_.Create(name);
  if (r.error == EEXIST) r = mutex_.Open(name);
  if (!r) {
    Note(r);
    Close();
    return false;
  }
  return true;
}

bool TKVXSharedMemory::OpenMapping() {
  if (block_.IsOpen()) return true;
  const std::string name = BlockName();
  ShmResult r = block_.Open(name);
  if (!r) {
    Note(r);
    return false;
  }
  r = mutex_.Open(name);
  if (r.error == ENOENT) {
    // The creator died between making the block and its mutex; the block is
    // not removed with it here, so make the mutex rather than fail for good.
    r = mutex_.Create(name);
    // Another process may have made the mutex since the failed Open, in which case its mutex is
    // used.
    if (r.error == EEXIST) r = mutex_.Open(name);
  }
  if (!r) {
    Note(r);
    Close();
    return false;
  }
  return true;
}

// On failure this also releases one level of the lock if this object holds it. A caller that
// locked first must therefore not call Unlock again after getting nullptr.
void* TKVXSharedMemory::MapView() {
  if (!block_.IsOpen()) return nullptr;
  ShmResult r;
  void* view = block_.Map(static_cast<std::size_t>(size_ > 0 ? size_ : 0), readOnly_, &r);
  if (!view) {
    Note(r);
    if (mutex_.LockDepth() > 0) mutex_.Unlock();
  }
  return view;
}

bool TKVXSharedMemory::UnmapView(void* Address) {
  if (!block_.IsOpen()) return false;
  ShmResult r = UnmapSharedView(Address);
  if (!r) Note(r);
  return r.ok();
}

bool TKVXSharedMemory::Lock() {
  if (!block_.IsOpen() || !mutex_.IsOpen()) return false;
  ShmResult r = mutex_.Lock(timeout_);
  if (!r) Note(r);
  return r.ok();
}

bool TKVXSharedMemory::Unlock() {
  if (!mutex_.IsOpen()) return false;
  ShmResult r = mutex_.Unlock();
  if (!r) Note(r);
  return r.ok();
}

// Leaves both error texts alone, so the failure paths that call it still report their cause. It
// may be called repeatedly, and the destructor calls it as well.
bool TKVXSharedMemory::Close() {
  mutex_.Close();
  block_.Close();
  owner_ = false;
  return true;
}

// ---------------------------------------------------------------- messenger

namespace {

// Guards g_logWriter only while it is copied or swapped, not while a writer runs.
std::mutex g_logLock;
NetMessageLogWriter g_logWriter;

// Uses the boot log once a data folder or an override path is known, and standard error before
// that.
void DefaultLog(const std::string& Line) {
  if (!ConfigRecord.DataPath.empty() || !BootLogPathOverride.empty()) {
    WriteBootLog(Line, true);
  } else {
    std::fprintf(stderr, "%s\n", Line.c_str());
  }
}

}  // namespace

NetMessageLogWriter SetNetMessageLog(NetMessageLogWriter Writer) {
  std::lock_guard<std::mutex> g(g_logLock);
  NetMessageLogWriter old = std::move(g_logWriter);
  g_logWriter = std::move(Writer);
  return old;
}

uint32_t SendNetMessage(const std::string& Text) {
  try {
    NetMessageLogWriter writer;
    {
      std::lock_guard<std::mutex> g(g_logLock);
      // Calling a copy outside the lock lets a writer call SetNetMessageLog or SendNetMessage
      // itself without deadlock. It also means a replaced writer may still be running after
      // SetNetMessageLog has returned.
      writer = g_logWriter;
    }
    if (writer) writer(Text);
    else DefaultLog(Text);
  } catch (...) {
  }
  // Separate from the logging block, so an exception in the writer does not stop the notification.
  // The results are 1 for no notify-send, 2 for a failed start and 3 for an exception.
  try {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("notify-send"));
    if (program.isEmpty()) return 1;
    // No shell: the text goes to the program as one argument, whatever it holds.
    const QStringList args {QStringLiteral("--app-name=Halvorix3D"), QStringLiteral("--"),
                            QStringLiteral("Halvorix3D"), QString::fromUtf8(Text.data(), static_cast<int>(Text.size()))};
    // Being detached, the program is not waited for: 0 means it was started, not that anything was
    // displayed.
    return QProcess::startDetached(program, args) ? 0 : 2;
  } catch (...) {
    return 3;
  }
}

}  // namespace hx
