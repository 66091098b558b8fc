// One clock per user: the lock and the socket of the running clock, and the request of a later start.
#include "platform/desktop/qt/qt_single_clock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <thread>

#include "platform/api.h"
#include "platform/resource_types.h"

namespace {

constexpr char kSocketName[] = "clock.socket";
constexpr char kLockName[] = "clock.lock";
// The lock file's note, one line: where the clock listens, or why it cannot be reached.
constexpr char kNoteSocket[] = "socket ";
constexpr char kNoteNone[] = "none ";
// Later starts queued in the kernel before the clock accepts them.
constexpr int kListenBacklog = 64;
// A message's text, and each path or reason in it.
constexpr int kMessageSize = 1024;

bool SendAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t n = send(fd, text, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// A directory of this user's that nobody else may enter; made when missing.
bool PrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// /tmp/COMMAND-UID: the private folder where there is no runtime folder.
std::string TmpFolder(const char* command) { return "/tmp/" + std::string(command) + "-" + std::to_string(geteuid()); }

// $XDG_RUNTIME_DIR/COMMAND, else TmpFolder; empty when neither is private.
std::string FindFolder(const char* command) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    struct stat info {};
    if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid()) {
      std::string folder = std::string(runtime) + "/" + command;
      if (PrivateFolder(folder)) return folder;
    }
  }
  std::string folder = TmpFolder(command);
  return PrivateFolder(folder) ? folder : std::string();
}

bool SocketAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Clears `path` for a new socket: a stale socket or file goes, and so does an empty
// folder; anything else stays. Only the holder of the lock calls this. Empty on
// success, else why the name cannot be had.
std::string ClearSocketName(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? std::string() : path + ": " + std::strerror(errno);
  if (S_ISDIR(info.st_mode)) {
    if (rmdir(path.c_str()) == 0) return "";
    return path + ": a folder that is not empty stands in the socket's place";
  }
  if (unlink(path.c_str()) != 0) return path + ": " + std::strerror(errno);
  return "";
}

// A listening socket at `path`, or -1 with `*reason` set.
int ListenAt(const std::string& path, std::string* reason) {
  sockaddr_un address;
  if (!SocketAddress(path, &address)) {
    *reason = path + ": the name is too long for a socket (" + std::to_string(path.size()) + " bytes, at most " +
              std::to_string(sizeof address.sun_path - 1) + ")";
    return -1;
  }
  *reason = ClearSocketName(path);
  if (!reason->empty()) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *reason = std::string("no socket: ") + std::strerror(errno);
    return -1;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, kListenBacklog) != 0) {
    *reason = path + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

// The first line of the lock file, without its line break; empty while the running
// clock has written none (it is still starting, or an older version).
std::string ReadNote(const std::string& lockPath) {
  const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return "";
  char text[512];
  ssize_t n;
  do n = pread(fd, text, sizeof text, 0);
  while (n < 0 && errno == EINTR);
  close(fd);
  if (n <= 0) return "";
  const void* end = std::memchr(text, '\n', static_cast<size_t>(n));
  if (!end) return "";  // not yet written whole
  return std::string(text, static_cast<size_t>(static_cast<const char*>(end) - text));
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

struct SingleClock::Impl {
  // One later start's connection, from its acceptance until its request is answered,
  // refused or too late.
  struct Connection {
    int fd = -1;
    std::string received;
    QSocketNotifier* notifier = nullptr;  // deleted later: it may be the signal's sender
    QTimer* deadline = nullptr;
  };

  HINSTANCE program;  // its command names the folders and heads the messages
  std::string folder;
  std::string socketPath;  // where this clock listens; empty when it does not
  int lockFd = -1;
  int listenFd = -1;
  std::unique_ptr<QSocketNotifier> notifier;
  std::vector<Request> requests;
  std::list<Connection> connections;  // the oldest first

  std::string LockPath() const { return folder + "/" + kLockName; }

  const char* Command() const { return program->desktop.commandName; }

  // A line on standard error: the program's text `id`, its "%s" filled from `first`
  // and `second`.
  void Tell(UINT id, const char* first = "", const char* second = "") const {
    char format[kMessageSize], text[2 * kMessageSize];
    LoadString(program, id, format, sizeof format);
    FormatText(text, sizeof text, format, first, second);
    std::fprintf(stderr, "%s: %s\n", Command(), text);
  }

  // Replaces the lock file's note; the line break comes last, so a reader sees the
  // note whole or not at all.
  void WriteNote(const std::string& note) const {
    if (lockFd < 0) return;
    const std::string line = note + "\n";
    if (ftruncate(lockFd, 0) != 0) return;
    ssize_t n;
    do n = pwrite(lockFd, line.data(), line.size(), 0);
    while (n < 0 && errno == EINTR);
  }

  void End(std::list<Connection>::iterator it, bool now) {
    if (it->notifier) {
      it->notifier->setEnabled(false);
      if (now) delete it->notifier;
      else it->notifier->deleteLater();
    }
    if (it->deadline) {
      it->deadline->stop();
      if (now) delete it->deadline;
      else it->deadline->deleteLater();
    }
    close(it->fd);
    connections.erase(it);
  }

  void Accept() {
    for (;;) {
      const int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client < 0) {
        // Out of descriptors: the longest wait gives its own up, and accepting goes on.
        if ((errno == EMFILE || errno == ENFILE) && !connections.empty()) {
          End(connections.begin(), false);
          continue;
        }
        return;  // EAGAIN: every waiting start has been taken in
      }
      // The folder admits this user only; the peer is checked all the same.
      ucred peer{};
      socklen_t length = sizeof peer;
      if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
        close(client);
        continue;
      }
      if (connections.size() >= static_cast<size_t>(kMaxConnections)) End(connections.begin(), false);
      connections.push_back(Connection{});
      auto it = std::prev(connections.end());
      it->fd = client;
      it->notifier = new QSocketNotifier(client, QSocketNotifier::Read);
      it->deadline = new QTimer;
      it->deadline->setSingleShot(true);
      QObject::connect(it->notifier, &QSocketNotifier::activated, it->notifier, [this, it] { Read(it); });
      QObject::connect(it->deadline, &QTimer::timeout, it->deadline, [this, it] { End(it, false); });
      it->deadline->start(kRequestDeadlineMs);
    }
  }

  // Takes what the connection has sent; a whole line is answered, a line too long or
  // the end of the stream ends it.
  void Read(std::list<Connection>::iterator it) {
    char chunk[kMaxRequest];
    for (;;) {
      const size_t room = kMaxRequest - it->received.size();
      const ssize_t n = read(it->fd, chunk, room);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the rest comes later
      if (n <= 0) {
        End(it, false);
        return;
      }
      it->received.append(chunk, static_cast<size_t>(n));
      const size_t lineEnd = it->received.find('\n');
      if (lineEnd != std::string::npos) {
        Answer(it->fd, it->received.substr(0, lineEnd));
        End(it, false);
        return;
      }
      if (it->received.size() >= kMaxRequest) {
        End(it, false);
        return;
      }
    }
  }

  void Answer(int fd, const std::string& line) {
    for (const Request& request : requests) {
      if (request.line != line) continue;
      if (request.handle) request.handle();
      const bool acted = request.handleIf ? request.handleIf() : true;
      // The answer is tiny and the socket's buffer empty: it goes out at once or not at all.
      const std::string answer = (acted ? request.answer : request.refusal) + "\n";
      SendAll(fd, answer.data(), answer.size());
      return;
    }
  }
};

SingleClock::SingleClock(HINSTANCE program) : impl_(std::make_unique<Impl>()) { impl_->program = program; }

SingleClock::~SingleClock() {
  Impl& d = *impl_;
  while (!d.connections.empty()) d.End(d.connections.begin(), true);
  d.notifier.reset();
  if (d.listenFd >= 0) {
    close(d.listenFd);
    unlink(d.socketPath.c_str());
  }
  if (d.lockFd >= 0) {
    d.WriteNote("");  // nothing runs here any more: a stale note must not name a socket
    close(d.lockFd);  // releases the lock
  }
}

const std::string& SingleClock::Folder() const { return impl_->folder; }

const std::string& SingleClock::SocketPath() const { return impl_->socketPath; }

SingleClock::Role SingleClock::Claim() {
  const DesktopResource& texts = impl_->program->desktop;
  impl_->folder = FindFolder(impl_->Command());
  if (impl_->folder.empty()) {
    impl_->Tell(texts.noLockFolder);
    return Role::Alone;
  }
  const std::string lock = impl_->LockPath();
  impl_->lockFd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (impl_->lockFd < 0) {
    impl_->Tell(texts.noLock, lock.c_str(), std::strerror(errno));
    return Role::Alone;
  }
  while (flock(impl_->lockFd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    close(impl_->lockFd);
    impl_->lockFd = -1;
    return errno == EWOULDBLOCK ? Role::Second : Role::Alone;
  }
  // A note of a clock that ended is stale; until Listen writes one, later starts wait.
  impl_->WriteNote("");
  return Role::First;
}

bool SingleClock::Listen(std::vector<Request> requests) {
  Impl& d = *impl_;
  if (d.lockFd < 0) return false;
  const std::string primary = d.folder + "/" + kSocketName;
  std::string reason;
  std::string path = primary;
  d.listenFd = ListenAt(path, &reason);
  if (d.listenFd < 0) {
    // Elsewhere, under a name of this clock's own: the folder may be shared with a
    // clock of another runtime folder.
    const std::string fallbackFolder = TmpFolder(d.Command());
    std::string fallbackReason;
    if (PrivateFolder(fallbackFolder)) {
      path = fallbackFolder + "/clock-" + std::to_string(getpid()) + ".socket";
      d.listenFd = ListenAt(path, &fallbackReason);
    }
    if (d.listenFd < 0) {
      d.Tell(d.program->desktop.unreachable, reason.c_str());
      d.WriteNote(kNoteNone + reason);
      return false;
    }
    d.Tell(d.program->desktop.reachedElsewhere, reason.c_str(), path.c_str());
  }
  d.socketPath = path;
  d.requests = std::move(requests);
  d.notifier = std::make_unique<QSocketNotifier>(d.listenFd, QSocketNotifier::Read);
  QObject::connect(d.notifier.get(), &QSocketNotifier::activated, [&d] { d.Accept(); });
  d.WriteNote(kNoteSocket + path);
  return true;
}

bool SingleClock::Ask(const char* line, const char* expected, int timeoutMs, std::string* reason,
                      std::string* answered) {
  if (reason) reason->clear();
  if (answered) answered->clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto left = [&deadline] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
  };
  // The running clock may have taken the lock and not be listening yet; an older one
  // writes no note and listens on clock.socket.
  int fd = -1;
  while (left() > 0) {
    const std::string note = ReadNote(impl_->LockPath());
    if (StartsWith(note, kNoteNone)) {
      if (reason) *reason = note.substr(sizeof kNoteNone - 1);
      return false;
    }
    const std::string path =
        StartsWith(note, kNoteSocket) ? note.substr(sizeof kNoteSocket - 1) : impl_->folder + "/" + kSocketName;
    sockaddr_un address;
    if (SocketAddress(path, &address)) {
      fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return false;
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
      close(fd);
      fd = -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (fd < 0) return false;
  const std::string request = std::string(line) + "\n";
  if (!SendAll(fd, request.data(), request.size())) {
    close(fd);
    return false;
  }
  // The answer line, up to its line break.
  const std::string want = std::string(expected) + "\n";
  char answer[kMaxRequest] = "";
  size_t got = 0;
  while ((got == 0 || answer[got - 1] != '\n') && got < sizeof answer && left() > 0) {
    pollfd wait{fd, POLLIN, 0};
    const int ready = poll(&wait, 1, left());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = read(fd, answer + got, sizeof answer - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (answered && got > 0 && answer[got - 1] == '\n') answered->assign(answer, got - 1);
  return got == want.size() && std::memcmp(answer, want.data(), got) == 0;
}
