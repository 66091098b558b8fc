// The command-line options' back end: the system clock, a sleeping wait, and message boxes written out.
#include "platform/desktop/console/console_backend.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <string>

#include "platform/input.h"

void ReadSystemClock(ClockReading* out, int64_t aheadMs) {
  // clock_gettime, not time(): time() reads the kernel's coarse clock, which may show
  // the old second for some milliseconds after the minute's timer has come.
  timespec precise{};
  clock_gettime(CLOCK_REALTIME, &precise);
  const int64_t ns = static_cast<int64_t>(precise.tv_nsec) + aheadMs * 1'000'000;
  const std::time_t now = precise.tv_sec + static_cast<std::time_t>(ns / 1'000'000'000);
  std::tm local{};
  localtime_r(&now, &local);
  out->utcOffset = static_cast<int16_t>(local.tm_gmtoff / 60);
  SetClockReading(local, out);
}

int64_t SystemMonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t SystemNsToNextMinute() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  // The local time's offset from UTC need not be whole minutes (old zones' mean times).
  const int64_t localSeconds = static_cast<int64_t>(now.tv_sec) + local.tm_gmtoff;
  const int64_t intoMinuteNs = (((localSeconds % 60) + 60) % 60) * 1'000'000'000 + now.tv_nsec;
  return 60'000'000'000 - intoMinuteNs;
}

int64_t SystemNextMinuteMs() {
  // Rounded up, so that the minute has begun when the timer comes.
  return SystemMonotonicMs() + (SystemNsToNextMinute() + 999'999) / 1'000'000 + 1;
}

ConsoleBackend::ConsoleBackend(WaveDevice& device, std::FILE* messages)
    : device_(device), messages_(messages), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ConsoleBackend::~ConsoleBackend() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void ConsoleBackend::WaitForEvents(int64_t deadlineMs) {
  int timeout = -1;
  if (deadlineMs >= 0) timeout = static_cast<int>(std::clamp<int64_t>(deadlineMs - SystemMonotonicMs(), 0, INT_MAX));
  if (wakeFd_ < 0) {
    // No eventfd: wait in short steps, so that a completion is seen soon all the same.
    poll(nullptr, 0, timeout < 0 || timeout > 1 ? 1 : timeout);
    return;
  }
  pollfd fd{wakeFd_, POLLIN, 0};
  if (poll(&fd, 1, timeout) > 0) {
    uint64_t count = 0;
    while (read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
  }
}

void ConsoleBackend::Wake() {
  if (wakeFd_ < 0) return;
  uint64_t one = 1;
  while (write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void ConsoleBackend::MessageBoxOpened(MessageBoxState* box) {
  // The program's texts are UTF-8, as the terminal's are.
  std::fprintf(messages_, "%s\n", box->text.c_str());
  std::fflush(messages_);
  CloseMessageBox(box);
}

// No option asks for a file; should one ever, it is cancelled.
void ConsoleBackend::FileDialogOpened(FileDialogState* dialog) { FinishFileDialog(dialog, false, std::string()); }
