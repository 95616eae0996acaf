#pragma once
// Window messages between programs. A window that other programs talk to
// opens a MessageWindow: a local socket named from its class name and caption
// in the prefix's runtime folder, reachable by this user only. A message is
// (number, wParam, lParam); a post returns as soon as the message is handed
// over, a send waits for the receiver's result up to a timeout.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hx {

// Message numbers that several programs share.
constexpr uint32_t kMsgNull = 0;
constexpr uint32_t kMsgClose = 16;  // WM_CLOSE

// The logger's control panel window, and what other programs ask of it (both
// parameters 1): show the panel, start NMEA auto-detection.
constexpr char kLoggerPanelClass[] = "TfrmTideMain";
constexpr char kLoggerPanelCaption[] = "KVXWakrel Control Panel";
constexpr uint32_t kMsgLoggerShowPanel = 1135;
constexpr uint32_t kMsgLoggerAutoDetect = 1136;

constexpr int kDefaultSendTimeoutMs = 5000;

// A found window: the endpoint of a live MessageWindow. Null when nothing was
// found. It may go stale when the window closes; sends then fail.
class WindowHandle {
 public:
  WindowHandle() = default;
  explicit WindowHandle(std::string endpoint) : endpoint_(std::move(endpoint)) {}
  bool IsNull() const { return endpoint_.empty(); }
  explicit operator bool() const { return !IsNull(); }
  const std::string& Endpoint() const { return endpoint_; }
  bool operator==(const WindowHandle&) const = default;

 private:
  std::string endpoint_;
};

// The folder of this prefix's sockets: <prefix>/run, or, when the prefix path
// is too long for a socket address, a private folder in the temporary folder
// named after the prefix hash. Created (mode 0700) when missing; empty when it
// cannot be made safely.
std::string RuntimeFolder();

// Socket path of a window: RuntimeFolder()/w-<hash of class>-<hash of caption>.
std::string MessageEndpointPath(const std::string& className, const std::string& caption);

// A live window with that class name and caption. An empty class name or
// caption matches any (as a null argument did); both empty find nothing.
WindowHandle FindMessageWindow(const std::string& className, const std::string& caption);

// True while a receiver listens at the handle's endpoint.
bool IsWindowLive(const WindowHandle& window);

// Hands the message over and returns; false when there is no live receiver.
bool PostMessageTo(const WindowHandle& window, uint32_t msg, int64_t wParam, int64_t lParam);
bool PostMessageTo(const std::string& className, const std::string& caption, uint32_t msg, int64_t wParam,
                   int64_t lParam);

// Delivers the message and waits up to timeoutMs for the receiver's result.
// False when there is no receiver or no result came in time.
bool SendMessageTo(const WindowHandle& window, uint32_t msg, int64_t wParam, int64_t lParam,
                   int64_t* result = nullptr, int timeoutMs = kDefaultSendTimeoutMs);

// The receiving end. Lives in a thread that runs a Qt event loop (the UI
// thread of a program); the handler runs there, once per message, and its
// return value is the send's result (ignored for posts).
class MessageWindow {
 public:
  using Handler = std::function<int64_t(uint32_t msg, int64_t wParam, int64_t lParam)>;

  MessageWindow(std::string className, std::string caption, Handler handler);
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // Starts listening. Fails when a live window of the same class and caption
  // exists already, or the socket cannot be made.
  bool Open(std::string* error = nullptr);
  void Close();
  bool IsOpen() const;
  WindowHandle Handle() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace hx
