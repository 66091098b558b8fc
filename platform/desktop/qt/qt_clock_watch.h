// Ends the Qt back end's waits with a timer of the wall clock, and notices when that clock is changed.
//
// A wait's deadline is given on the monotonic clock; the watch arms a timer of the
// real-time clock (a timerfd, absolute, cancelled when the clock is set) for the same
// moment. The kernel cancels it when the wall clock is set forward or back and when the
// machine resumes from sleep; the time zone file (/etc/localtime, unless TZ names the
// zone) is watched as well. Both are seen by Qt's event loop through socket notifiers,
// so a clock that sleeps between minutes wakes only for its deadlines and for changes.
// On a change the watch reloads the time zone and calls `changed`.
//
// Where the timer cannot be made (Available() is false), the back end ends its waits
// with a Qt timer and notices no change; the minute tick then still follows the clock
// at each deadline. libfaketime fakes the timer as it fakes the clock, so tests that fake
// the time keep driving it.
//
// Lives on the QApplication's thread and is used only there.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QSocketNotifier;

namespace qtbackend {

class ClockWatch : public QObject {
  Q_OBJECT
 public:
  // `zoneFolder` holds the time zone file "localtime" (tests give a folder of their own).
  explicit ClockWatch(std::function<void()> changed, const char* zoneFolder = "/etc");
  ~ClockWatch() override;
  ClockWatch(const ClockWatch&) = delete;
  ClockWatch& operator=(const ClockWatch&) = delete;

  // Whether the wall-clock timer exists; without it Arm does nothing.
  bool Available() const { return timerFd_ >= 0; }
  // The wait ends at the monotonic ms `deadlineMs` (-1: none; the timer is then armed a
  // day ahead, so that changes of the clock are still noticed). False when the timer
  // could not be set: the caller then ends the wait itself.
  bool Arm(int64_t deadlineMs);

 private:
  void TimerReady();
  void ZoneReady();

  std::function<void()> changed_;
  int timerFd_ = -1;  // timerfd of CLOCK_REALTIME
  int zoneFd_ = -1;   // inotify on the folder of the time zone file; -1 when TZ is set
  QSocketNotifier* timerNotifier_ = nullptr;
  QSocketNotifier* zoneNotifier_ = nullptr;
};

}  // namespace qtbackend
