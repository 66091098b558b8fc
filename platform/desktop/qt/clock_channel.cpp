// The per-user local socket through which another start of the program reaches the running clock.
#include "platform/desktop/qt/clock_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kSocketName = "clock.socket";

// Reads errno as the last failing call left it, so it has to run before close() or another call
// that can change errno.
std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A folder only this user can enter, made when missing and `create`.
bool SafeFolder(const std::string& folder, bool create, std::string* problem) {
  // An existing folder is no failure here, but it still has to pass the checks below, just as a
  // new one does.
  if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *problem = Reason(folder.c_str());
    return false;
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a link placed under this name fails the S_ISDIR test
  // even when it points to a private folder.
  if (lstat(folder.c_str(), &info) != 0) {
    *problem = Reason(folder.c_str());
    return false;
  }
  // The mask 077 covers the group's and others' bits: mode 0700 leaves 0 and passes, 0750 leaves
  // 050 and is refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 077) != 0) {
    *problem = folder + " is not a private folder of this user";
    return false;
  }
  return true;
}

bool FillAddress(const std::string& path, sockaddr_un* address, std::string* problem) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // The >= keeps one byte for the terminating null: with the 108 bytes of Linux, a path of 107
  // characters still fits and one of 108 is refused.
  if (path.size() >= sizeof address->sun_path) {
    *problem = path + " is too long for a socket";
    return false;
  }
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Waits until `fd` is ready for `events` or `timeoutMs` pass.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd entry{fd, events, 0};
  int r;
  do r = poll(&entry, 1, timeoutMs);
  while (r < 0 && errno == EINTR);
  // Also true when the other side hung up or the socket has an error; the read that follows then
  // finds out.
  return r > 0;
}

// Reads one line of at most `limit` bytes, without the newline; false on a timeout,
// an overlong line or an error.
bool ReadLine(int fd, size_t limit, int timeoutMs, std::string* line) {
  line->clear();
  char c;
  // With a limit of 64, a line of 64 bytes still gets the pass that reads its newline; a 65th byte
  // other than a newline ends the loop and the line is refused.
  while (line->size() <= limit) {
    if (!WaitFor(fd, POLLIN, timeoutMs)) return false;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return !line->empty();
    if (c == '\n') return true;
    line->push_back(c);
  }
  return false;
}

bool WriteAll(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would by default end the process. A short send continues from the bytes already taken.
    ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Connects to the clock's socket; -1 with errno when none answers.
int Connect(const std::string& path, std::string* problem) {
  sockaddr_un address;
  if (!FillAddress(path, &address, problem)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *problem = Reason("socket");
    return -1;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // close() may overwrite errno, and callers are promised the reason connect failed.
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

// The notifier's callback holds a reference to this object, so it must stay at one address while
// the notifier lives. `listener` stays -1 until Listen has succeeded completely.
struct ClockChannel::Impl {
  int listener = -1;
  std::string path;
  Handler handler;
  std::unique_ptr<QSocketNotifier> notifier;

  void Serve() {
    int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    ucred peer{};
    socklen_t length = sizeof peer;
    std::string request;
    // A client that sends nothing holds the clock for a short moment only.
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid() &&
        ReadLine(client, kMaxRequest, 200, &request)) {
      std::string reply = handler ? handler(request) : std::string("unknown");
      WriteAll(client, reply + "\n");
    }
    close(client);
  }
};

ClockChannel::ClockChannel() : impl_(std::make_unique<Impl>()) {}

ClockChannel::~ClockChannel() {
  // The notifier goes first, so that Qt never watches a descriptor that is already closed. The
  // socket file is removed only by the object that listens on it; after AnotherClockRuns
  // `listener` is still -1 and the other clock's file stays.
  impl_->notifier.reset();
  if (impl_->listener >= 0) {
    close(impl_->listener);
    unlink(impl_->path.c_str());
  }
}

std::string ClockChannel::SocketPath(bool create, std::string* problem) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base;
  // Only an absolute path is accepted; an unset, empty or relative value leads to the folder under
  // /tmp, which for user 1000 is /tmp/hourherald-1000.
  if (runtime && runtime[0] == '/') {
    base = runtime;
  } else {
    base = "/tmp/hourherald-" + std::to_string(getuid());
    if (!SafeFolder(base, create, problem)) return {};
    return base + "/" + kSocketName;
  }
  std::string folder = base + "/hourherald";
  if (!SafeFolder(folder, create, problem)) return {};
  return folder + "/" + kSocketName;
}

ClockChannel::ListenResult ClockChannel::Listen(Handler handler, std::string* problem) {
  Impl& d = *impl_;
  std::string path = SocketPath(true, problem);
  if (path.empty()) return ListenResult::Failed;
  sockaddr_un address;
  if (!FillAddress(path, &address, problem)) return ListenResult::Failed;
  // Non-blocking, so that accept4 in Serve returns at once if the client has gone by the time the
  // notifier fires, instead of stopping the event loop.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *problem = Reason("socket");
    return ListenResult::Failed;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EADDRINUSE) {
      *problem = Reason(path.c_str());
      close(fd);
      return ListenResult::Failed;
    }
    std::string ignored;
    // An existing file does not tell whether its clock still runs, but a successful connection
    // does. This probe sends nothing, so the running clock reads an empty request and calls no
    // handler.
    int other = Connect(path, &ignored);
    if (other >= 0) {
      close(other);
      close(fd);
      return ListenResult::AnotherClockRuns;
    }
    // Left behind by a clock that ended without removing it.
    struct stat info {};
    // Only a socket is removed; a file of another kind under this name is left alone and Listen
    // fails.
    if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || unlink(path.c_str()) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      *problem = Reason(path.c_str());
      close(fd);
      return ListenResult::Failed;
    }
  }
  if (listen(fd, 8) != 0) {
    *problem = Reason("listen");
    close(fd);
    // bind has already created the file, and the destructor won't remove it because `listener` is
    // not set yet.
    unlink(path.c_str());
    return ListenResult::Failed;
  }
  d.listener = fd;
  d.path = path;
  d.handler = std::move(handler);
  d.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(d.notifier.get(), &QSocketNotifier::activated, [&d] { d.Serve(); });
  return ListenResult::Listening;
}

bool ClockChannel::Send(const std::string& request, std::string* reply, std::string* problem, int timeoutMs) {
  // Asking creates nothing: without the folder, SocketPath fails and so does Send.
  std::string path = SocketPath(false, problem);
  if (path.empty()) return false;
  int fd = Connect(path, problem);
  if (fd < 0) {
    // Connect writes no text when connect() itself fails, so a text still empty here means that
    // nobody accepted the connection.
    if (problem->empty()) *problem = "no clock is running";
    return false;
  }
  bool ok = WriteAll(fd, request + "\n") && ReadLine(fd, kMaxRequest, timeoutMs, reply);
  if (!ok) *problem = "the running clock did not answer";
  close(fd);
  return ok;
}
