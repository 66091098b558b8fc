// The Qt back end's clock and its wait: precise short timers, wake-ups from another thread, real local time.
#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/platform/desktop/qt/desktop_support.h"

namespace desktoptest {
namespace {

// While a word is spoken the program's tick timer runs at 1 ms; a coarse timer
// would tick every 5 ms or more and stretch the gaps between words. A timer is due
// its interval (in whole milliseconds) after the tick before, so a timer of 5 ms or
// more never gives two ticks within 4 ms, while a 1 ms timer gives such close pairs
// whenever the process holds a core. A loaded machine delays many ticks (it took
// 431 ms for 215 of them once), so the test counts close pairs, not ticks per second.
TEST_F(DesktopTest, AOneMillisecondTimerTicksAboutEveryMillisecond) {
  constexpr int kTicks = 400;
  constexpr size_t kClosePairs = 40;
  HWND main = CreateMainWindow();
  backend.Then([&] { ASSERT_EQ(SetTimer(main, 9901, 1, nullptr), 9901u); });
  backend.PauseUntil([] { return Recorded().timerTicks >= kTicks; }, 10000);
  backend.Then([&] {
    KillTimer(main, 9901);
    const auto& times = Recorded().tickTimes;
    ASSERT_GE(times.size(), size_t{kTicks}) << "the 1 ms timer ticked " << times.size() << " times in 10 s";
    size_t close = 0;
    for (size_t i = 1; i < times.size(); ++i)
      if (times[i] - times[i - 1] < std::chrono::microseconds(2500)) ++close;
    std::printf("%zu ticks of 1 ms in %.0f ms, %zu within 2.5 ms of the one before\n", times.size(),
                std::chrono::duration<double, std::milli>(times.back() - times.front()).count(), close);
    EXPECT_GE(close, kClosePairs) << "only " << close << " of " << times.size() - 1
                                  << " ticks followed the one before within 2.5 ms";
    PostQuitMessage(0);
  });
  RunMessageLoop();
}

TEST_F(DesktopTest, AMessagePostedFromAnotherThreadEndsTheWaitAtOnce) {
  CreateMainWindow();
  std::atomic<int64_t> postedAt{0};
  std::thread soundThread([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    postedAt = backend.MonotonicMs();
    PostMessage(nullptr, WM_QUIT, 5, 0);
  });
  // No timer and no step is due: only the wake-up can end the wait before the watchdog.
  EXPECT_EQ(RunMessageLoop(), 5);
  int64_t returnedAt = backend.MonotonicMs();
  soundThread.join();
  // A lost wake-up would wait for the watchdog (15 s); a busy machine may hold the
  // woken thread back for a while, far less than that.
  EXPECT_LT(returnedAt - postedAt, 5000);
  EXPECT_FALSE(backend.TimedOut());
}

// Qt's file dialog warns about a typed name of no file with QMessageBox::warning, a
// loop of Qt's own inside the core's wait. While it is open the program's timer must
// go on ticking and a notice posted from the sound thread must arrive, as under the
// program's own boxes.
TEST_F(DesktopTest, TimersAndNoticesFlowWhileQtRunsAWarningBoxOfItsOwn) {
  HWND main = CreateMainWindow();
  int ticksAtOpen = -1, ticksAtClose = -1;
  size_t commandsAtClose = 0;
  std::thread soundThread;
  backend.Then([&] {
    ASSERT_EQ(SetTimer(main, 77, 50, nullptr), 77u);
    // From inside Qt's event handling, as the file dialog's own slot runs it.
    QTimer::singleShot(0, [&] {
      ticksAtOpen = Recorded().timerTicks;
      soundThread = std::thread([main] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        PostMessage(main, WM_COMMAND, 4242, 0);
      });
      QTimer::singleShot(1500, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* box = qobject_cast<QMessageBox*>(w)) box->accept();
      });
      QMessageBox::warning(nullptr, QStringLiteral("Open"), QStringLiteral("File not found."));
      ticksAtClose = Recorded().timerTicks;
      commandsAtClose = Recorded().windowCommands.size();
    });
  });
  backend.PauseUntil([&] { return ticksAtClose >= 0; }, 10000);
  backend.Then([&] {
    KillTimer(main, 77);
    PostQuitMessage(0);
  });
  RunMessageLoop();
  soundThread.join();
  ASSERT_GE(ticksAtClose, 0) << "the warning box did not close";
  // 1.5 s of a 50 ms timer: about 30 ticks; a loaded machine delays some, none stop them.
  EXPECT_GE(ticksAtClose - ticksAtOpen, 5) << "the timer stopped while Qt's box was open";
  ASSERT_EQ(commandsAtClose, 1u) << "the posted notice waited for Qt's box";
  EXPECT_EQ(Recorded().windowCommands[0].id, 4242);
}

TEST_F(DesktopTest, TheClockReadsTheLocalTime) {
  ClockReading reading{};
  QDateTime before = QDateTime::currentDateTime();
  backend.ReadClock(&reading);
  QDateTime after = QDateTime::currentDateTime();
  QDateTime read(QDate(reading.year, reading.month, reading.day), QTime(reading.hour, reading.minute, reading.second));
  // Whole seconds: the reading lies between the two Qt readings, give or take the
  // second it was cut to.
  EXPECT_GE(read.secsTo(after), 0);
  EXPECT_LE(before.secsTo(read), before.secsTo(after) + 1);
  EXPECT_GE(before.secsTo(read), -1);
}

// Milliseconds of the steady clock: each reading lies between the steady clock's
// readings around it, so a busy machine that stretches the sleep changes nothing.
TEST_F(DesktopTest, TheMonotonicClockFollowsRealTime) {
  using std::chrono::steady_clock;
  auto msSince = [](steady_clock::time_point a, steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  steady_clock::time_point firstBefore = steady_clock::now();
  int64_t first = backend.MonotonicMs();
  steady_clock::time_point firstAfter = steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  steady_clock::time_point secondBefore = steady_clock::now();
  int64_t second = backend.MonotonicMs();
  steady_clock::time_point secondAfter = steady_clock::now();
  EXPECT_GE(second - first, 50);
  // Each reading is cut to a whole millisecond, so the difference may be off by one.
  EXPECT_GE(static_cast<double>(second - first), msSince(firstAfter, secondBefore) - 1.0);
  EXPECT_LE(static_cast<double>(second - first), msSince(firstBefore, secondAfter) + 1.0);
}

// A wait whose deadline has passed does not block, and one with a deadline ends
// there. Nothing else is due, so a wait that blocked would last until the test's
// time limit: the bounds leave a busy machine seconds.
TEST_F(DesktopTest, AWaitPastItsDeadlineReturnsAtOnce) {
  int64_t started = backend.MonotonicMs();
  backend.QtBackend::WaitForEvents(started - 10);
  EXPECT_LT(backend.MonotonicMs() - started, 3000);
  started = backend.MonotonicMs();
  backend.QtBackend::WaitForEvents(started + 30);
  int64_t waited = backend.MonotonicMs() - started;
  EXPECT_LT(waited, 3000);
}

// The deadline of a wait that ended early (a wake-up from another thread) is not the
// next wait's: a later wait ends at its own, nearer deadline, also after a wait with
// no deadline at all. The core waits again whenever a wait ends before its deadline,
// as here; a wait that kept the old deadline would take 20 s or, with none, until
// the test's time limit.
TEST_F(DesktopTest, EachWaitEndsAtItsOwnDeadline) {
  for (int64_t firstWaitMs : {int64_t{20000}, int64_t{-1}}) {
    SCOPED_TRACE(firstWaitMs < 0 ? "after a wait without a deadline" : "after a wait for a later deadline");
    std::atomic<bool> woken{false};
    std::thread waker([this, &woken] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      woken = true;
      backend.Wake();
    });
    int64_t started = backend.MonotonicMs();
    while (!woken && backend.MonotonicMs() - started < 15000)
      backend.QtBackend::WaitForEvents(firstWaitMs < 0 ? -1 : started + firstWaitMs);
    waker.join();
    started = backend.MonotonicMs();
    const int64_t deadline = started + 100;
    while (backend.MonotonicMs() < deadline && backend.MonotonicMs() - started < 15000)
      backend.QtBackend::WaitForEvents(deadline);
    EXPECT_LT(backend.MonotonicMs() - started, 5000) << "the second wait did not end at its deadline";
  }
}

}  // namespace
}  // namespace desktoptest
