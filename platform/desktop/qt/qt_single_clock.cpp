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

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr char kAnswer[] = "raised\n";
// A later start says what it wants in one line: "raise" (the default, also for a start
// that sends nothing in time) or "stop-alarm", answered with kStopped.
constexpr char kRaiseRequest[] = "raise\n";
constexpr char kStopAlarmRequest[] = "stop-alarm\n";
constexpr char kStopped[] = "stopped\n";
constexpr size_t kMaxRequest = 32;
// How long the running clock waits for the request line of a start that connected.
constexpr int kRequestWaitMs = 200;

// Reads one request line from `fd` within kRequestWaitMs; empty when none came.
std::string ReadRequest(int fd) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestWaitMs);
  while (line.size() < kMaxRequest) {
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) break;
    pollfd wait{fd, POLLIN, 0};
    const int ready = poll(&wait, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    line.push_back(c);
    if (c == '\n') break;
  }
  return line;
}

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

std::string FindFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    struct stat info {};
    if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid()) {
      std::string folder = std::string(runtime) + "/hourherald";
      if (PrivateFolder(folder)) return folder;
    }
  }
  std::string folder = "/tmp/hourherald-" + std::to_string(geteuid());
  return PrivateFolder(folder) ? folder : std::string();
}

bool SocketAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

struct SingleClock::Impl {
  std::string folder;
  int lockFd = -1;
  int listenFd = -1;
  std::unique_ptr<QSocketNotifier> notifier;
  std::function<void()> raise;
  std::function<void()> stopAlarm;

  std::string SocketPath() const { return folder + "/clock.socket"; }

  void Accept() {
    for (;;) {
      const int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client < 0) return;  // EAGAIN: every waiting start has been answered
      // The folder admits this user only; the peer is checked all the same.
      ucred peer{};
      socklen_t length = sizeof peer;
      if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
        close(client);
        continue;
      }
      const std::string request = ReadRequest(client);
      // The answers are tiny and the socket's buffer empty: they go out at once or not at all.
      if (request == kStopAlarmRequest) {
        if (stopAlarm) stopAlarm();
        SendAll(client, kStopped, sizeof kStopped - 1);
      } else {
        if (raise) raise();
        SendAll(client, kAnswer, sizeof kAnswer - 1);
      }
      close(client);
    }
  }
};

SingleClock::SingleClock() : impl_(std::make_unique<Impl>()) {}

SingleClock::~SingleClock() {
  impl_->notifier.reset();
  if (impl_->listenFd >= 0) {
    close(impl_->listenFd);
    unlink(impl_->SocketPath().c_str());
  }
  if (impl_->lockFd >= 0) close(impl_->lockFd);  // releases the lock
}

const std::string& SingleClock::Folder() const { return impl_->folder; }

SingleClock::Role SingleClock::Claim() {
  impl_->folder = FindFolder();
  if (impl_->folder.empty()) {
    std::fprintf(stderr, "hourherald: no private folder for the clock's lock; a second clock is not prevented\n");
    return Role::Alone;
  }
  const std::string lock = impl_->folder + "/clock.lock";
  impl_->lockFd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (impl_->lockFd < 0) {
    std::fprintf(stderr, "hourherald: %s: %s; a second clock is not prevented\n", lock.c_str(), std::strerror(errno));
    return Role::Alone;
  }
  while (flock(impl_->lockFd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    close(impl_->lockFd);
    impl_->lockFd = -1;
    return errno == EWOULDBLOCK ? Role::Second : Role::Alone;
  }
  return Role::First;
}

bool SingleClock::Listen(std::function<void()> raise, std::function<void()> stopAlarm) {
  Impl& d = *impl_;
  if (d.lockFd < 0) return false;
  sockaddr_un address;
  if (!SocketAddress(d.SocketPath(), &address)) return false;
  // Only the holder of the lock gets here: a socket file still there is stale.
  unlink(d.SocketPath().c_str());
  d.listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (d.listenFd < 0) return false;
  if (bind(d.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(d.listenFd, 8) != 0) {
    close(d.listenFd);
    d.listenFd = -1;
    return false;
  }
  d.raise = std::move(raise);
  d.stopAlarm = std::move(stopAlarm);
  d.notifier = std::make_unique<QSocketNotifier>(d.listenFd, QSocketNotifier::Read);
  QObject::connect(d.notifier.get(), &QSocketNotifier::activated, [&d] { d.Accept(); });
  return true;
}

bool SingleClock::RaiseRunningClock(int timeoutMs) { return Ask(kRaiseRequest, kAnswer, timeoutMs); }

bool SingleClock::StopRunningAlarm(int timeoutMs) { return Ask(kStopAlarmRequest, kStopped, timeoutMs); }

bool SingleClock::Ask(const char* request, const char* expected, int timeoutMs) {
  sockaddr_un address;
  if (!SocketAddress(impl_->SocketPath(), &address)) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto left = [&deadline] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
  };
  // The running clock may have taken the lock and not be listening yet.
  int fd = -1;
  while (left() > 0) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    close(fd);
    fd = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (fd < 0) return false;
  if (!SendAll(fd, request, std::strlen(request))) {
    close(fd);
    return false;
  }
  const size_t want = std::strlen(expected);
  char answer[kMaxRequest] = "";
  size_t got = 0;
  while (got < want && got < sizeof answer && left() > 0) {
    pollfd wait{fd, POLLIN, 0};
    const int ready = poll(&wait, 1, left());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = read(fd, answer + got, want - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return got == want && std::memcmp(answer, expected, got) == 0;
}
