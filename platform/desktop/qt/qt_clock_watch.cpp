// The wall-clock timer that ends the Qt back end's waits, and the watch of clock and time zone changes.
#include "platform/desktop/qt/qt_clock_watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace qtbackend {

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kDayNs = 86'400 * kNsPerSecond;
// The two clocks are read one after the other: the timer is set this much later, so
// that the monotonic deadline has surely come when it fires.
constexpr int64_t kReadingMarginNs = 20'000;
constexpr const char* kZoneFileName = "localtime";

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * kNsPerSecond + t.tv_nsec; }

}  // namespace

ClockWatch::ClockWatch(std::function<void()> changed, const char* zoneFolder) : changed_(std::move(changed)) {
  timerFd_ = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
  if (timerFd_ >= 0) {
    timerNotifier_ = new QSocketNotifier(timerFd_, QSocketNotifier::Read, this);
    connect(timerNotifier_, &QSocketNotifier::activated, this, [this] { TimerReady(); });
  }
  // With TZ set the zone is the variable's, which nothing outside can change.
  const char* tz = std::getenv("TZ");
  if (tz && *tz) return;
  zoneFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (zoneFd_ < 0) return;
  if (inotify_add_watch(zoneFd_, zoneFolder, IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE) < 0) {
    close(zoneFd_);
    zoneFd_ = -1;
    return;
  }
  zoneNotifier_ = new QSocketNotifier(zoneFd_, QSocketNotifier::Read, this);
  connect(zoneNotifier_, &QSocketNotifier::activated, this, [this] { ZoneReady(); });
}

ClockWatch::~ClockWatch() {
  delete timerNotifier_;
  delete zoneNotifier_;
  if (timerFd_ >= 0) close(timerFd_);
  if (zoneFd_ >= 0) close(zoneFd_);
}

bool ClockWatch::Arm(int64_t deadlineMs) {
  if (timerFd_ < 0) return false;
  timespec monotonic{}, real{};
  clock_gettime(CLOCK_MONOTONIC, &monotonic);
  clock_gettime(CLOCK_REALTIME, &real);
  int64_t waitNs = deadlineMs < 0 ? kDayNs : deadlineMs * kNsPerMs - Nanoseconds(monotonic);
  if (waitNs < 0) waitNs = 0;
  // Absolute and cancelled on a change: a relative timer of the real-time clock would
  // simply run on when the clock is set back.
  const int64_t target = Nanoseconds(real) + waitNs + kReadingMarginNs;
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(target / kNsPerSecond);
  when.it_value.tv_nsec = static_cast<long>(target % kNsPerSecond);
  return timerfd_settime(timerFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) == 0;
}

void ClockWatch::TimerReady() {
  uint64_t expirations = 0;
  if (read(timerFd_, &expirations, sizeof expirations) >= 0 || errno != ECANCELED) return;
  // The clock was set or the machine resumed; the next wait arms the timer again.
  changed_();
}

void ClockWatch::ZoneReady() {
  alignas(inotify_event) char events[4096];
  bool zoneChanged = false;
  for (;;) {
    const ssize_t length = read(zoneFd_, events, sizeof events);
    if (length <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0 && std::strcmp(event->name, kZoneFileName) == 0) zoneChanged = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (!zoneChanged) return;
  tzset();  // localtime_r reads the zone file again only after this
  changed_();
}

}  // namespace qtbackend
