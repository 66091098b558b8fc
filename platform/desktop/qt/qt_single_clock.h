// One clock per user: the first clock holds a lock and listens on a socket of its own; a later start asks it to come to the front.
//
// Both live in a private folder named after the program's command (COMMAND, the
// commandName of its ProgramResources::desktop): $XDG_RUNTIME_DIR/COMMAND, or
// /tmp/COMMAND-UID where there is no runtime folder. A folder that is not a directory
// of this user's with no access for others (a symbolic link, someone else's, open to
// the group) is never used. The lock (clock.lock, flock) is held by the running clock for its whole
// life and released by the kernel when it ends, however it ends, so a socket file
// left by a clock that was killed is known to be stale and replaced.
//
// The running clock listens on clock.socket beside the lock. Where that name cannot
// be had (a folder name too long for a socket, or a folder in the socket's place that
// is not empty) it listens in /tmp/COMMAND-UID instead, and says so on standard error
// (in the program's texts, each line headed by COMMAND). It writes into the lock file
// where it listens ("socket PATH"), or why it cannot be reached ("none REASON"), so
// that a later start finds it, or names the cause, at once.
//
// A later start finds the lock taken, connects and sends one request line; the clock
// answers once it has acted upon it. The requests are the program's table (Request,
// given to Listen; the clock's are in app/running_clock.h); a line of no known request,
// or no line at all, is closed without an answer.
//
// Everything runs on the thread of the QCoreApplication. The listening socket and each
// connection have a QSocketNotifier of their own and never block that thread: a request
// longer than kMaxRequest bytes, or one that has not arrived whole within
// kRequestDeadlineMs, ends its connection; at most kMaxConnections wait at a time, and
// a new one beyond them ends the one that has waited longest.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/api.h"

class SingleClock {
 public:
  enum class Role {
    First,   // no other clock runs: this one holds the lock
    Second,  // a clock runs already: ask it with Ask
    Alone,   // no private folder or no lock: run without the check (told on standard error)
  };
  // One request of a later start: the line it sends (without its line break), the
  // answer line it waits for, and what the running clock does before answering.
  struct Request {
    std::string line;
    std::string answer;
    std::function<void()> handle;
    // Instead of `handle`: acts when it can and says so; when it returns false the
    // answer is `refusal` instead of `answer`.
    std::function<bool()> handleIf = nullptr;
    std::string refusal = "";
  };
  static constexpr size_t kMaxRequest = 64;        // bytes of a request line, its line break included
  static constexpr int kRequestDeadlineMs = 2000;  // for a connection's whole request line
  static constexpr int kMaxConnections = 32;       // connections waiting for their line at once

  // `program` names the folders and holds the texts of the messages; it outlives this.
  explicit SingleClock(HINSTANCE program);
  ~SingleClock();
  SingleClock(const SingleClock&) = delete;
  SingleClock& operator=(const SingleClock&) = delete;

  // Takes the lock, or finds it held. Needs no application object.
  Role Claim();
  // First: listens for later starts and answers each of `requests`. Needs the
  // QCoreApplication. False when no socket could be made; the reason is then on
  // standard error and in the lock file, for a later start to tell.
  bool Listen(std::vector<Request> requests);
  // Second: sends `line` to the running clock and waits for `answer`; true when it came
  // within `timeoutMs` (the running clock may still be starting, not yet listening).
  // False otherwise; `*reason` (if given) is then why the running clock cannot be
  // reached when it said so, else empty.
  // `*answered` (if given) is the answer line that came, whatever it was.
  bool Ask(const char* line, const char* answer, int timeoutMs, std::string* reason = nullptr,
           std::string* answered = nullptr);
  // Where this clock listens, empty when it does not; for tests and messages.
  const std::string& SocketPath() const;
  // The private folder, for messages; empty before Claim.
  const std::string& Folder() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
