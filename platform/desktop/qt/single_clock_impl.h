// The parts of SingleClock (qt_single_clock.h) that its two files share: the lock and the request of a later start, without the toolkit (single_clock.cpp, all the options' program links), and the listener on Qt's event loop (qt_single_clock.cpp).
#pragma once

#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/desktop/qt/qt_single_clock.h"
#include "platform/resource_types.h"

namespace single_clock {

constexpr char kSocketName[] = "clock.socket";
constexpr char kLockName[] = "clock.lock";
// The lock file's note, one line: where the clock listens, or why it cannot be reached.
constexpr char kNoteSocket[] = "socket ";
constexpr char kNoteNone[] = "none ";
// A message's text, and each path or reason in it.
constexpr int kMessageSize = 1024;

// Sends all of `text`; false when the peer is gone.
bool SendAll(int fd, const char* text, size_t length);
// A directory of this user's that nobody else may enter; made when missing.
bool PrivateFolder(const std::string& path);
// /tmp/COMMAND-UID: the private folder where there is no runtime folder.
std::string TmpFolder(const char* command);
// The address of the socket at `path`; false when the name is too long for one.
bool SocketAddress(const std::string& path, sockaddr_un* address);

}  // namespace single_clock

struct SingleClock::Impl {
  HINSTANCE program;  // its command names the folders and heads the messages
  std::string folder;
  std::string socketPath;  // where this clock listens; empty when it does not
  int lockFd = -1;
  int listenFd = -1;
  std::vector<Request> requests;
  // The listener's notifiers and connections (qt_single_clock.cpp), made by Listen, and
  // how they end, first thing in the destructor; null in a later start.
  struct Listener;
  Listener* listener = nullptr;
  void (*endListener)(Listener* listener) = nullptr;

  std::string LockPath() const { return folder + "/" + single_clock::kLockName; }

  const char* Command() const { return program->desktop.commandName; }

  // A line on standard error: the program's text `id`, its "%s" filled from `first`
  // and `second`.
  void Tell(UINT id, const char* first = "", const char* second = "") const {
    char format[single_clock::kMessageSize], text[2 * single_clock::kMessageSize];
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
};
