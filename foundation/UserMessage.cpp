/*
 * Routes user messages to a replaceable handler and keeps one last-error text, each behind its own
 * mutex.
 */
#include "foundation/UserMessage.h"

#include <cstdio>
#include <mutex>

namespace hx {
namespace {
std::mutex gMutex;
UserMessageHandler gHandler;
std::mutex gLastErrorMutex;
std::string gLastError;
}  // namespace

void ShowUserMessage(const std::string& text) {
  // The handler is copied under the lock and called after it is released, so a handler may show a
  // message or replace itself without deadlocking on gMutex.
  UserMessageHandler h;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    h = gHandler;
  }
  if (h) {
    h(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

UserMessageHandler SetUserMessageHandler(UserMessageHandler handler) {
  std::lock_guard<std::mutex> lock(gMutex);
  UserMessageHandler old = std::move(gHandler);
  gHandler = std::move(handler);
  return old;
}

void SetLastErrorText(const std::string& text) {
  std::lock_guard<std::mutex> lock(gLastErrorMutex);
  gLastError = text;
}

std::string LastErrorText() {
  std::lock_guard<std::mutex> lock(gLastErrorMutex);
  return gLastError;
}

}  // namespace hx
