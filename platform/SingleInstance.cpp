/*
 * Lets one process per prefix and application name hold a lock file, and lets later ones ask it to
 * come forward. TryBecomePrimary takes the lock first and only then opens a message window under
 * the application name. RaiseRunningInstance looks for that window and counts the request as done
 * only when the reply is 1.
 */
#include "platform/SingleInstance.h"

#include <QFile>
#include <cctype>
#include <QLockFile>
#include <filesystem>

#include "platform/Messages.h"
#include "platform/Prefix.h"

namespace hx {

namespace {
const char* const kRaiseClass = "HxSingleInstance";

// Application names become file names: keep them to one harmless component.
std::string SafeName(const std::string& name) {
  std::string out;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    out += (std::isalnum(u) || c == '-' || c == '_' || c == '.') ? c : '_';
  }
  // Dots pass the loop, so these two folder names need their own check: ".." becomes "_..", and an
  // empty name becomes "_".
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  return out;
}
}  // namespace

struct SingleInstance::Impl {
  std::string appName;
  std::unique_ptr<QLockFile> lock;
  std::unique_ptr<MessageWindow> window;
};

SingleInstance::SingleInstance(std::string appName) : d_(new Impl) { d_->appName = std::move(appName); }

SingleInstance::~SingleInstance() {
  // The window goes first, so a successor cannot take the lock while this object still owns a
  // window.
  d_->window.reset();
  if (d_->lock) d_->lock->unlock();
}

std::string SingleInstance::LockPath() const { return PrefixPath() + "/locks/" + SafeName(d_->appName) + ".lock"; }

bool SingleInstance::TryBecomePrimary(std::function<void()> onRaise) {
  // A repeated call keeps the first callback; the new onRaise is dropped.
  if (d_->lock && d_->lock->isLocked()) return true;
  std::error_code ec;
  std::filesystem::create_directories(PrefixPath() + "/locks", ec);
  auto lock = std::make_unique<QLockFile>(QFile::decodeName(QByteArray::fromStdString(LockPath())));
  lock->setStaleLockTime(0);  // only a dead owner makes the lock stale
  // A wait of 0 makes a held lock fail at once, leaving d_ as it was.
  if (!lock->tryLock(0)) return false;
  d_->lock = std::move(lock);
  d_->window = std::make_unique<MessageWindow>(kRaiseClass, d_->appName,
                                               [onRaise](uint32_t msg, int64_t, int64_t) -> int64_t {
                                                 if (msg != kMsgRaiseInstance) return 0;
                                                 if (onRaise) onRaise();
                                                 return 1;
                                               });
  // Without the window a later instance cannot raise us, but we still are the
  // one instance.
  d_->window->Open();
  return true;
}

bool SingleInstance::RaiseRunningInstance(int timeoutMs) {
  WindowHandle h = FindMessageWindow(kRaiseClass, d_->appName);
  int64_t result = 0;
  return h && SendMessageTo(h, kMsgRaiseInstance, 0, 0, &result, timeoutMs) && result == 1;
}

}  // namespace hx
