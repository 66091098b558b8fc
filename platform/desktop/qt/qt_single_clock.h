// One clock per user: the first clock holds a lock and listens on a socket of its own; a later start asks it to come to the front.
//
// Both live in a private folder: $XDG_RUNTIME_DIR/hourherald, or /tmp/hourherald-UID
// where there is no runtime folder. A folder that is not a directory of this user's
// with no access for others (a symbolic link, someone else's, open to the group) is
// never used. The lock (clock.lock, flock) is held by the running clock for its whole
// life and released by the kernel when it ends, however it ends, so a socket file
// left by a clock that was killed is known to be stale and replaced. A later start
// finds the lock taken, connects to clock.socket and waits for the running clock's
// answer, which comes once it has raised its window.
//
// Everything runs on the thread of the QCoreApplication; the socket is watched by a
// QSocketNotifier.
#pragma once

#include <functional>
#include <memory>
#include <string>

class SingleClock {
 public:
  enum class Role {
    First,   // no other clock runs: this one holds the lock
    Second,  // a clock runs already: ask it with RaiseRunningClock
    Alone,   // no private folder or no lock: run without the check (told on standard error)
  };

  SingleClock();
  ~SingleClock();
  SingleClock(const SingleClock&) = delete;
  SingleClock& operator=(const SingleClock&) = delete;

  // Takes the lock, or finds it held. Needs no application object.
  Role Claim();
  // First: listens for later starts and calls `raise` for each, then answers it.
  // Needs the QCoreApplication. False when the socket cannot be made.
  bool Listen(std::function<void()> raise);
  // Second: asks the running clock to raise its window; true when it answered within
  // `timeoutMs` (it may still be starting, not yet listening).
  bool RaiseRunningClock(int timeoutMs);
  // The private folder, for messages; empty before Claim.
  const std::string& Folder() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
