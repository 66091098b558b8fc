// What the benchmark sees of the X display: when a process's window is mapped, first
// drawn (DAMAGE) and given a caption, and a click sent through XTEST.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace x_watch {

using Clock = std::chrono::steady_clock;

struct WindowTimes {
  unsigned long window = 0;       // the X window, 0 when none appeared
  Clock::time_point mapped{};     // MapNotify received
  Clock::time_point painted{};    // first DamageNotify received
  Clock::time_point captioned{};  // the title first satisfied the caption test
  bool hasPaint = false, hasCaption = false;
};

class Display {
 public:
  Display() = default;
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Opens `name` (":91") and checks for DAMAGE and XTEST; an error text, or empty.
  std::string Open(const std::string& name);
  bool IsOpen() const { return display_ != nullptr; }
  // Begins watching for new top-level windows; call before starting the process.
  void Watch();
  // Waits up to `timeoutMs` for a top-level window of `pid` to be mapped and drawn
  // and, when `isCaption` is given, for its title to pass it.
  WindowTimes WaitForWindow(pid_t pid, const std::function<bool(const std::string&)>& isCaption, int timeoutMs);
  // Waits up to `timeoutMs` for the title of `window` (one WaitForWindow found) to
  // pass `accept`; when it did, sets *found and returns the time its change arrived.
  Clock::time_point WaitForTitle(unsigned long window, const std::function<bool(const std::string&)>& accept,
                                 int timeoutMs, bool* found);
  // Moves the pointer to (x, y) of `window`; returns when the server has it.
  void MovePointer(unsigned long window, int x, int y);
  // Moves the pointer to the screen's far corner, off every window placed at its origin.
  void MovePointerAway();
  // Clicks the left button at (x, y) of `window`: the pointer goes there, and 50 ms
  // later the button is pressed and released. Returns when the press was sent.
  Clock::time_point Click(unsigned long window, int x, int y);

 private:
  void* display_ = nullptr;  // Display*
  int damageEvent_ = 0;
};

}  // namespace x_watch
