// The Qt back end's clock and its wait: precise short timers, wake-ups from another thread, real local time.
#include <QDateTime>
#include <chrono>
#include <thread>

#include "tests/platform/desktop/qt/desktop_support.h"

namespace desktoptest {
namespace {

// While a word is spoken the program's tick timer runs at 1 ms; a coarse timer
// would tick every 5 ms or more and stretch the gaps between words.
TEST_F(DesktopTest, AOneMillisecondTimerTicksAboutEveryMillisecond) {
  HWND main = CreateMainWindow();
  int64_t started = 0;
  int ticksAtStart = 0;
  backend.Then([&] {
    ASSERT_EQ(SetTimer(main, 9901, 1, nullptr), 9901u);
    started = backend.MonotonicMs();
    ticksAtStart = Recorded().timerTicks;
  });
  backend.Pause(400);
  backend.Then([&] {
    int ticks = Recorded().timerTicks - ticksAtStart;
    int64_t elapsed = backend.MonotonicMs() - started;
    // A shared machine may lose some; half the ideal rate still rules out a coarse timer.
    EXPECT_GE(ticks * 2, elapsed) << ticks << " ticks in " << elapsed << " ms";
    KillTimer(main, 9901);
    PostQuitMessage(0);
  });
  RunMessageLoop();
}

TEST_F(DesktopTest, AMessagePostedFromAnotherThreadEndsTheWaitAtOnce) {
  CreateMainWindow();
  int64_t started = backend.MonotonicMs();
  std::thread soundThread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PostMessage(nullptr, WM_QUIT, 5, 0);
  });
  // No timer and no step is due: only the wake-up can end the wait before the watchdog.
  EXPECT_EQ(RunMessageLoop(), 5);
  soundThread.join();
  // A lost wake-up would wait for the watchdog (15 s); a busy machine may take a
  // second or two to show the window first.
  EXPECT_LT(backend.MonotonicMs() - started, 5000);
  EXPECT_FALSE(backend.TimedOut());
}

TEST_F(DesktopTest, TheClockReadsTheLocalTime) {
  ClockReading reading{};
  QDateTime before = QDateTime::currentDateTime();
  backend.ReadClock(&reading);
  QDateTime after = QDateTime::currentDateTime();
  QDateTime read(QDate(reading.year, reading.month, reading.day),
                 QTime(reading.hour, reading.minute, reading.second));
  EXPECT_GE(read.secsTo(after), 0);
  EXPECT_LE(before.secsTo(read), 1);
  EXPECT_GE(before.secsTo(read), -1);
}

TEST_F(DesktopTest, TheMonotonicClockFollowsRealTime) {
  int64_t first = backend.MonotonicMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int64_t second = backend.MonotonicMs();
  EXPECT_GE(second - first, 50);
  EXPECT_LT(second - first, 1000);
}

// A wait whose deadline has passed does not block.
TEST_F(DesktopTest, AWaitPastItsDeadlineReturnsAtOnce) {
  int64_t started = backend.MonotonicMs();
  backend.QtBackend::WaitForEvents(started - 10);
  EXPECT_LT(backend.MonotonicMs() - started, 100);
  started = backend.MonotonicMs();
  backend.QtBackend::WaitForEvents(started + 30);
  int64_t waited = backend.MonotonicMs() - started;
  EXPECT_LT(waited, 500);
}

}  // namespace
}  // namespace desktoptest
