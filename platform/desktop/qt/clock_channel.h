// The running clock's door for other starts of the program: a per-user local socket.
//
// The clock listens on $XDG_RUNTIME_DIR/hourherald/clock.socket (without
// XDG_RUNTIME_DIR: /tmp/hourherald-<uid>/clock.socket). The folder is made with mode
// 0700 and used only when it belongs to the user and no one else can enter it; a
// connecting process must be of the same user (SO_PEERCRED). A request is one line
// of at most kMaxRequest bytes ("stop-alarm"); the clock answers with one line and
// closes. Requests are handled on the program's thread, from Qt's event loop, so a
// handler may deliver input to the core (platform/input.h) as a menu would.
//
// Another start finds out whether a clock runs by sending it a request: Send fails
// when no clock answers.
#pragma once

#include <functional>
#include <memory>
#include <string>

class ClockChannel {
 public:
  static constexpr size_t kMaxRequest = 64;
  using Handler = std::function<std::string(const std::string& request)>;

  enum class ListenResult { Listening, AnotherClockRuns, Failed };

  ClockChannel();
  ~ClockChannel();
  ClockChannel(const ClockChannel&) = delete;
  ClockChannel& operator=(const ClockChannel&) = delete;

  // Listens for requests; each is answered with what `handler` returns. A socket left
  // behind by a clock that ended is replaced. `problem` says why it failed.
  ListenResult Listen(Handler handler, std::string* problem);

  // Sends one request to the running clock and reads its answer (within
  // `timeoutMs`). False when no clock runs or it did not answer; `problem` says why.
  static bool Send(const std::string& request, std::string* reply, std::string* problem, int timeoutMs = 2000);

  // The socket's path for this user, making its folder when `create`; empty with
  // `problem` set when there is no safe place for it.
  static std::string SocketPath(bool create, std::string* problem);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
