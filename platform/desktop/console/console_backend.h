// The desktop back end of the command-line options: the real clock, a wait on a
// condition variable and the wave device, with no window system at all.
//
// --speak, --speak --dry-run and --play show no window, so they need none of the
// toolkit: no widgets, fonts or icons are loaded, and the option costs what its
// files and its sound cost. The core's windows exist in its model only. Every
// message box is written to the message stream (standard error by default) as UTF-8
// and closed at once, as if its OK button had been pressed; a file-open dialog is
// cancelled.
//
// Ownership: the WaveDevice is the caller's and must outlive the back end. Everything
// runs on the caller's thread, except Wake(), which any thread may call.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/backend.h"

// The local wall-clock time and a monotonic millisecond count, as every desktop back
// end reads them.
void ReadSystemClock(ClockReading* out, int64_t aheadMs = 0);
int64_t SystemMonotonicMs();
// Nanoseconds until the local wall clock next begins a minute (1 to 60 s), and the
// monotonic ms when it has (a ms late rather than early).
int64_t SystemNsToNextMinute();
int64_t SystemNextMinuteMs();

class ConsoleBackend final : public Backend {
 public:
  explicit ConsoleBackend(WaveDevice& device, std::FILE* messages = stderr);
  ~ConsoleBackend() override;
  ConsoleBackend(const ConsoleBackend&) = delete;
  ConsoleBackend& operator=(const ConsoleBackend&) = delete;

  void ReadClock(ClockReading* out) override { ReadSystemClock(out); }
  void ReadClockAhead(int64_t aheadMs, ClockReading* out) override { ReadSystemClock(out, aheadMs); }
  int64_t MonotonicMs() override { return SystemMonotonicMs(); }
  int64_t NextMinuteMs() override { return SystemNextMinuteMs(); }
  // Sleeps until Wake() or the deadline; a Wake() that came first makes it return at
  // once. The sleep is given as a length, never as a point in time, so a clock that
  // is faked for the process (libfaketime in the tests) cannot make it wait forever.
  void WaitForEvents(int64_t deadlineMs) override;
  void Wake() override;

  void MessageBoxOpened(MessageBoxState* box) override;
  void FileDialogOpened(FileDialogState* dialog) override;
  // Every box already goes to the message stream.
  void DebugOutput(const char*) override {}
  WaveDevice& Device() override { return device_; }

 private:
  WaveDevice& device_;
  std::FILE* messages_;
  int wakeFd_ = -1;  // an eventfd: Wake() adds to it, the wait empties it
};
