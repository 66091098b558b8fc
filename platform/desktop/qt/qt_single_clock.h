// One clock per user: the first clock holds a lock and listens on a socket of its own; a later start asks it to come to the front.
//
// Both live in a private folder: $XDG_RUNTIME_DIR/hourherald, or /tmp/hourherald-UID
// where there is no runtime folder. A folder that is not a directory of this user's
// with no access for others (a symbolic link, someone else's, open to the group) is
// never used. The lock (clock.lock, flock) is held by the running clock for its whole
// life and released by the kernel when it ends, however it ends, so a socket file
// left by a clock that was killed is known to be stale and replaced. A later start
// finds the lock taken, connects to clock.socket and waits for the running clock's
// answer, which comes once it has raised its window. A start may ask instead that the
// running clock stop its alarm (--stop-alarm): it sends the line "stop-alarm" and the
// clock answers once it has passed the request on.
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
  // `stopAlarm` is called for a start that asks for the alarm to stop.
  bool Listen(std::function<void()> raise, std::function<void()> stopAlarm = {});
  // Second: asks the running clock to raise its window; true when it answered within
  // `timeoutMs` (it may still be starting, not yet listening).
  bool RaiseRunningClock(int timeoutMs);
  // Second: asks the running clock to stop its alarm; true when it answered in time.
  bool StopRunningAlarm(int timeoutMs);
  // The private folder, for messages; empty before Claim.
  const std::string& Folder() const;

 private:
  // Sends `request` and waits for the answer `expected`.
  bool Ask(const char* request, const char* expected, int timeoutMs);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};
