// One clock per user: the running clock's socket, listened to on Qt's event loop, and its answers to later starts.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <list>
#include <memory>

#include "platform/desktop/qt/single_clock_impl.h"

using namespace single_clock;

namespace {

// Later starts queued in the kernel before the clock accepts them.
constexpr int kListenBacklog = 64;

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

}  // namespace

struct SingleClock::Impl::Listener {
  explicit Listener(Impl& owner) : clock(owner) {}

  // One later start's connection, from its acceptance until its request is answered,
  // refused or too late.
  struct Connection {
    int fd = -1;
    std::string received;
    QSocketNotifier* notifier = nullptr;  // deleted later: it may be the signal's sender
    QTimer* deadline = nullptr;
  };

  Impl& clock;
  std::unique_ptr<QSocketNotifier> notifier;
  std::list<Connection> connections;  // the oldest first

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
      const int client = accept4(clock.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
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
    for (const Request& request : clock.requests) {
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
  auto* listener = new Impl::Listener(d);
  d.listener = listener;
  d.endListener = [](Impl::Listener* ending) {
    while (!ending->connections.empty()) ending->End(ending->connections.begin(), true);
    delete ending;
  };
  listener->notifier = std::make_unique<QSocketNotifier>(d.listenFd, QSocketNotifier::Read);
  QObject::connect(listener->notifier.get(), &QSocketNotifier::activated, [listener] { listener->Accept(); });
  d.WriteNote(kNoteSocket + path);
  return true;
}
