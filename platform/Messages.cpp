/*
 * Carries numbered messages between programs over Unix sockets, with one new connection for each
 * message. The sending side writes a fixed-size Request and, when it wants a result, reads one
 * Reply, all under a single deadline. The receiving side listens on a socket whose file name is
 * built from hashes of class name and caption, so both ends reach the same path without a
 * registry. A file in the folder proves nothing by itself; a window counts as live only when a
 * connection succeeds. On the receiving side each connection passes from Accept to Read and then
 * to the handler, which is called later from the event loop.
 */
#include "platform/Messages.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/Prefix.h"

namespace hx {

namespace {

// Wire format, native byte order (both ends run on this machine).
constexpr uint32_t kRequestMagic = 0x314d5848;  // "HXM1"
constexpr uint32_t kReplyMagic = 0x31525848;    // "HXR1"
// Set for a send and clear for a post. The receiver writes a Reply only when it is set, because a
// posting sender closes its end without reading.
constexpr uint32_t kFlagWantsReply = 1;

// Goes over the socket as raw memory, so the field order matters: four 4-byte fields fill 16 bytes
// and put the 8-byte ones on their natural boundary, 32 bytes in all without padding.
struct Request {
  uint32_t magic;
  uint32_t flags;
  uint32_t msg;
  uint32_t reserved;
  int64_t wParam;
  int64_t lParam;
};
// The reserved field keeps result at offset 8 without hidden padding: 4 + 4 + 8 = 16 bytes.
struct Reply {
  uint32_t magic;
  uint32_t reserved;
  int64_t result;
};
static_assert(sizeof(Request) == 32 && sizeof(Reply) == 16);

// A receiver that never completes its request is dropped after this long.
constexpr int kIncompleteRequestMs = 5000;

// One byte is kept back for the terminating NUL; with Linux's 108-byte sun_path this leaves 107.
constexpr size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;
constexpr size_t kEndpointNameLength = 35;  // "w-" + 16 + "-" + 16

// Zero padding gives every hash the same width, which FindMessageWindow needs to match names by
// length and position: 0x1f becomes 000000000000001f.
std::string Hex16(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Makes a folder that only we can use, or checks that an existing one is such.
bool EnsurePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat does not follow a symbolic link, so a link placed at this path is refused rather than
  // used as the folder.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  // Mode 0755 gives 055 under the mask and is tightened to 0700; mode 0700 gives 0 and needs no
  // change.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

// Owns one descriptor for the length of a call, so every early return closes it. The socket is
// non-blocking because the deadlines are kept by poll, not by blocking calls.
class SocketFd {
 public:
  SocketFd() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
  ~SocketFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never negative, since poll takes a negative timeout as "wait forever".
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Connects to a window's socket, retrying while its backlog is full.
bool ConnectEndpoint(const SocketFd& s, const std::string& path, Clock::time_point deadline) {
  // The length must be checked before the copy below, which would otherwise run past sun_path.
  if (s.get() < 0 || path.empty() || path.size() > kMaxSocketPath) return false;
  sockaddr_un addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), path.size());
  for (;;) {
    if (::connect(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) {
      pollfd p{s.get(), POLLOUT, 0};
      if (::poll(&p, 1, MsLeft(deadline)) <= 0) return false;
      // Writable only means that the attempt has finished; SO_ERROR tells whether it succeeded.
      int err = 0;
      socklen_t len = sizeof err;
      return ::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    // A full backlog shows as EAGAIN and is tried again every 2 ms until the deadline. Other
    // errors, such as a missing file or a refused connection, mean nobody listens and end the
    // attempt at once.
    if (errno != EAGAIN || Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool SendAll(int fd, const void* data, size_t size, Clock::time_point deadline) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // Without MSG_NOSIGNAL a receiver that has closed its end would raise SIGPIPE and by default
    // end this program; with it the call just fails.
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd pf{fd, POLLOUT, 0};
      if (::poll(&pf, 1, MsLeft(deadline)) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool RecvAll(int fd, void* data, size_t size, Clock::time_point deadline) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    pollfd pf{fd, POLLIN, 0};
    int r = ::poll(&pf, 1, MsLeft(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero means the other end closed before the whole block arrived, which counts as failure.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool Deliver(const std::string& endpoint, uint32_t msg, int64_t wParam, int64_t lParam, bool wantsReply,
             int64_t* result, int timeoutMs) {
  if (endpoint.empty()) return false;
  // Connecting, sending and waiting share this one deadline: if connecting takes 200 ms of 5000,
  // 4800 remain for the rest. A negative timeout counts as 0.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  SocketFd s;
  if (!ConnectEndpoint(s, endpoint, deadline)) return false;
  Request req{kRequestMagic, wantsReply ? kFlagWantsReply : 0u, msg, 0, wParam, lParam};
  if (!SendAll(s.get(), &req, sizeof req, deadline)) return false;
  // A post is done once its bytes are in the socket; the receiver may not have read them yet.
  if (!wantsReply) return true;
  Reply rep;
  if (!RecvAll(s.get(), &rep, sizeof rep, deadline) || rep.magic != kReplyMagic) return false;
  if (result) *result = rep.result;
  return true;
}

}  // namespace

std::string RuntimeFolder() {
  std::string prefix = PrefixPath();
  std::string folder = prefix + "/run";
  // The "/" and the 35-character socket name must still fit, so with a 107-byte limit the folder
  // may have at most 71 characters.
  if (folder.size() + 1 + kEndpointNameLength <= kMaxSocketPath) {
    std::error_code ec;
    std::filesystem::create_directories(prefix, ec);
    if (EnsurePrivateFolder(folder)) return folder;
    return {};
  }
  // The prefix path is too long for socket addresses: a private folder in the
  // temporary folder, named after this user and the prefix.
  std::string tmp = "/tmp";
  // The limit keeps the fallback short enough too: 39 characters, "/hx-", a 10-digit user id, "-"
  // and 16 hash digits make 70, and "/" with the socket name brings it to 106.
  if (const char* t = std::getenv("TMPDIR"); t && *t && std::strlen(t) < 40) tmp = t;
  folder = tmp + "/hx-" + std::to_string(::getuid()) + "-" + PrefixHash();
  return EnsurePrivateFolder(folder) ? folder : std::string();
}

std::string MessageEndpointPath(const std::string& className, const std::string& caption) {
  std::string folder = RuntimeFolder();
  if (folder.empty()) return {};
  return folder + "/w-" + Hex16(Fnv1a64(className)) + "-" + Hex16(Fnv1a64(caption));
}

// Connects and hangs up without sending a request, so no handler runs. The kernel completes the
// connection from the backlog, so a receiver busy in its event loop still counts as live.
bool IsWindowLive(const WindowHandle& window) {
  if (window.IsNull()) return false;
  SocketFd s;
  return ConnectEndpoint(s, window.Endpoint(), Clock::now() + std::chrono::milliseconds(200));
}

WindowHandle FindMessageWindow(const std::string& className, const std::string& caption) {
  if (className.empty() && caption.empty()) return {};
  if (!className.empty() && !caption.empty()) {
    WindowHandle h(MessageEndpointPath(className, caption));
    return IsWindowLive(h) ? h : WindowHandle();
  }
  std::string folder = RuntimeFolder();
  if (folder.empty()) return {};
  // Both parts include the middle "-". The class part covers the first 19 characters of a name and
  // the caption part the last 17.
  const std::string classPart = className.empty() ? std::string() : "w-" + Hex16(Fnv1a64(className)) + "-";
  const std::string captionPart = caption.empty() ? std::string() : "-" + Hex16(Fnv1a64(caption));
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() != kEndpointNameLength || name.compare(0, 2, "w-") != 0) continue;
    if (!classPart.empty() && name.compare(0, classPart.size(), classPart) != 0) continue;
    if (!captionPart.empty() && name.compare(name.size() - captionPart.size(), captionPart.size(), captionPart) != 0)
      continue;
    WindowHandle h(entry.path().string());
    // Files left by dead windows are passed over. With several live matches the first in directory
    // order wins, and that order is not defined.
    if (IsWindowLive(h)) return h;
  }
  return {};
}

bool PostMessageTo(const WindowHandle& window, uint32_t msg, int64_t wParam, int64_t lParam) {
  // A post only waits while the receiver's backlog is full, briefly.
  return Deliver(window.Endpoint(), msg, wParam, lParam, false, nullptr, 200);
}

bool PostMessageTo(const std::string& className, const std::string& caption, uint32_t msg, int64_t wParam,
                   int64_t lParam) {
  return PostMessageTo(FindMessageWindow(className, caption), msg, wParam, lParam);
}

// False after a timeout does not mean the message was not handled: the receiver may still run its
// handler later. The result is written only on success.
bool SendMessageTo(const WindowHandle& window, uint32_t msg, int64_t wParam, int64_t lParam, int64_t* result,
                   int timeoutMs) {
  return Deliver(window.Endpoint(), msg, wParam, lParam, true, result, timeoutMs);
}

struct MessageWindow::Impl {
  std::string className;
  std::string caption;
  Handler handler;
  std::string endpoint;
  // Non-null exactly while the window is open. Accepted sockets are its children, so deleting it
  // deletes them too.
  QLocalServer* server = nullptr;

  void Accept(QLocalSocket* sock) {
    // The socket is ours only, but check who is at the other end anyway.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(static_cast<int>(sock->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        cred.uid != ::getuid()) {
      sock->abort();
      sock->deleteLater();
      return;
    }
    QObject::connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
    // With the socket as context the timer dies with it, so the lambda never sees a deleted
    // socket.
    QTimer::singleShot(kIncompleteRequestMs, sock, [sock] {
      if (sock->property("hxHandled").toBool()) return;
      sock->abort();
      sock->deleteLater();
    });
    QObject::connect(sock, &QLocalSocket::readyRead, sock, [this, sock] { Read(sock); });
    // Bytes may have arrived before readyRead was connected, and no further signal is certain for
    // them.
    if (sock->bytesAvailable() > 0) Read(sock);
  }

  // May be called several times for one connection: it waits until all 32 bytes are there, and
  // hxHandled then limits the connection to one request.
  void Read(QLocalSocket* sock) {
    if (sock->property("hxHandled").toBool() || sock->bytesAvailable() < static_cast<qint64>(sizeof(Request)))
      return;
    Request req;
    if (sock->read(reinterpret_cast<char*>(&req), sizeof req) != sizeof req || req.magic != kRequestMagic) {
      sock->abort();
      sock->deleteLater();
      return;
    }
    sock->setProperty("hxHandled", true);
    // The handler runs from the event loop rather than inside the socket's
    // signal, so that it may close the window (and so the socket) freely.
    QPointer<QLocalServer> srv(server);
    QPointer<QLocalSocket> guard(sock);
    // The bare pointer is valid whenever srv is non-null, because the destructor calls Close,
    // which deletes the server, before Impl is released.
    Impl* self = this;
    QTimer::singleShot(0, [self, srv, guard, req] {
      if (!srv) return;  // the window closed meanwhile
      int64_t result = self->handler ? self->handler(req.msg, req.wParam, req.lParam) : 0;
      if (!guard) return;  // the handler closed the window
      if (req.flags & kFlagWantsReply) {
        Reply rep{kReplyMagic, 0, result};
        guard->write(reinterpret_cast<const char*>(&rep), sizeof rep);
        guard->flush();
      }
      guard->disconnectFromServer();
    });
  }
};

MessageWindow::MessageWindow(std::string className, std::string caption, Handler handler) : d_(new Impl) {
  d_->className = std::move(className);
  d_->caption = std::move(caption);
  d_->handler = std::move(handler);
}

MessageWindow::~MessageWindow() { Close(); }

bool MessageWindow::Open(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (d_->server) return true;
  std::string path = MessageEndpointPath(d_->className, d_->caption);
  if (path.empty()) return fail("no private runtime folder for the prefix");
  // Must come before removeServer, which would otherwise delete the socket file of a running
  // window.
  if (IsWindowLive(WindowHandle(path))) return fail("a window of that class and caption is open already");
  QString qpath = QFile::decodeName(QByteArray::fromStdString(path));
  QLocalServer::removeServer(qpath);  // a dead window's socket file
  auto* server = new QLocalServer();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(qpath)) {
    std::string why = server->errorString().toStdString();
    delete server;
    return fail(why);
  }
  Impl* d = d_.get();
  // One signal can stand for several waiting connections, so the queue is emptied each time.
  QObject::connect(server, &QLocalServer::newConnection, server, [d, server] {
    while (QLocalSocket* s = server->nextPendingConnection()) d->Accept(s);
  });
  // Set only after listen succeeded, so a failed Open leaves the window closed and can be
  // repeated.
  d_->server = server;
  d_->endpoint = path;
  return true;
}

void MessageWindow::Close() {
  if (!d_->server) return;
  d_->server->close();  // removes the socket file
  // Deleted at once rather than with deleteLater, so that handler calls still queued by Read find
  // their guarded pointers null and do nothing.
  delete d_->server;
  d_->server = nullptr;
  d_->endpoint.clear();
}

bool MessageWindow::IsOpen() const { return d_->server != nullptr; }

WindowHandle MessageWindow::Handle() const { return WindowHandle(d_->endpoint); }

}  // namespace hx
