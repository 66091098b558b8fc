// One clock per user: the lock and the request of a later start, without the toolkit (the listener is qt_single_clock.cpp).
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/desktop/qt/single_clock_impl.h"

namespace single_clock {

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

bool SocketAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace single_clock

using namespace single_clock;

namespace {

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

SingleClock::SingleClock(HINSTANCE program) : impl_(std::make_unique<Impl>()) { impl_->program = program; }

SingleClock::~SingleClock() {
  Impl& d = *impl_;
  if (d.endListener) d.endListener(d.listener);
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
