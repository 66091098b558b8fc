// When a wave device keeps its stream ready for the next sound: the one record of
// the reasons for it and of when it cools down, shared by every device.
//
// A ready stream is running (uncorked) and empty, so that a sound written to it is
// heard at once instead of after the server has started the stream; but it also keeps
// the sound server awake. So it is ready only while a sound is likely soon:
//
// - while a reason given by waveOutReady(TRUE) lasts (the pointer over the speak
//   button, the button holding the focus), for at most kReadyLongestMs after the last
//   such call, so that a pointer left resting on the button, or a clock window left
//   active, does not keep the server awake for hours; and kReadyCoolMs more after waveOutReady(FALSE), so that a click
//   just after the pointer left still starts at once;
// - from kReadyAheadMs before a sound due at a known time (the next minute) until
//   kReadyCoolMs after it.
//
// The device asks Ready(now) and arms one timer for NextChange(now); times are the
// device's own monotonic milliseconds. Not thread-safe: the device's lock covers it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

constexpr int64_t kReadyCoolMs = 3000;
constexpr int64_t kReadyAheadMs = 1000;
constexpr int64_t kReadyLongestMs = 30'000;

class WaveReadiness {
 public:
  // waveOutReady: a reason began or is renewed (likely), or the last one ended.
  void Likely(bool likely, int64_t nowMs) {
    if (likely) heldUntilMs_ = nowMs + kReadyLongestMs;
    else if (heldUntilMs_ > nowMs) heldUntilMs_ = std::min(heldUntilMs_, nowMs + kReadyCoolMs);
  }
  // waveOutReadyAhead: a sound is due `inMs` from now. The window of the sound due
  // before it may still be open (the minute just begun); both are kept.
  void DueIn(int64_t inMs, int64_t nowMs) {
    const int64_t due = nowMs + std::max<int64_t>(inMs, 0);
    // An ended window gives its place; else the later one is replaced.
    Window* slot = ahead_[0].fromMs > ahead_[1].fromMs ? &ahead_[0] : &ahead_[1];
    for (Window& w : ahead_)
      if (w.untilMs <= nowMs) slot = &w;
    slot->fromMs = std::max(due - kReadyAheadMs, nowMs);
    slot->untilMs = due + kReadyCoolMs;
  }
  bool Ready(int64_t nowMs) const {
    if (nowMs < heldUntilMs_) return true;
    return std::any_of(std::begin(ahead_), std::end(ahead_),
                       [nowMs](const Window& w) { return w.fromMs <= nowMs && nowMs < w.untilMs; });
  }
  // The next time after `nowMs` at which Ready may change; -1 for none.
  int64_t NextChange(int64_t nowMs) const {
    int64_t next = -1;
    for (int64_t at : {heldUntilMs_, ahead_[0].fromMs, ahead_[0].untilMs, ahead_[1].fromMs, ahead_[1].untilMs})
      if (at > nowMs && (next < 0 || at < next)) next = at;
    return next;
  }

 private:
  struct Window {
    int64_t fromMs = -1;   // a due sound: ready from here ...
    int64_t untilMs = -1;  // ... until here
  };
  int64_t heldUntilMs_ = -1;  // a reason of waveOutReady holds the stream ready until here
  Window ahead_[2];
};
