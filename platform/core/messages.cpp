// The message queue, timers and the message loop's retrieval and dispatch.
//
// Posted messages come first; a timer message is made only when the queue is empty
// and the timer is due, as on the classic platform, so a busy queue delays ticks but
// never piles them up. Only one WM_TIMER per timer is ever outstanding. A minute
// timer (SetMinuteTimer) is due when the back end says the wall clock next begins a
// minute; a change of the wall clock makes it due at once. A minute's lead timer
// (SetMinuteLeadTimer) comes once, the wave device's start lead before a minute.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/api.h"
#include "platform/core/core_internal.h"
#include "platform/faults.h"
#include "platform/inspection.h"

namespace core {

int64_t NextDueMs(const TimerEntry& timer, int64_t now) {
  // Inside the lead of the coming minute already: at once.
  if (timer.leadMs > 0) return std::max(TheCore().backend->NextMinuteMs() - timer.leadMs, now);
  if (!timer.atMinute) return now + timer.elapseMs;
  // A minute timer that came a little early (the monotonic clock ran ahead of the
  // wall clock) is due again at the minute it came for.
  const int64_t next = TheCore().backend->NextMinuteMs();
  return next > now ? next : now + 1;
}

void DiscardMessage(const MSG& msg) {
  if (msg.message == WM_PLATFORM_INPUT) delete reinterpret_cast<Input*>(msg.lParam);
}

bool NextMessage(MSG* msg) {
  CoreState& s = TheCore();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(s.queueMutex);
      while (!s.queue.empty()) {
        *msg = s.queue.front();
        s.queue.pop_front();
        if (msg->message == WM_QUIT) return false;
        if (msg->hwnd && !IsLive(msg->hwnd)) {
          DiscardMessage(*msg);
          continue;  // addressed to a window that is gone
        }
        return true;
      }
    }
    if (s.quitPending) {
      s.quitPending = false;
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, 0};
      return false;
    }
    int64_t now = s.backend->MonotonicMs();
    TimerEntry* next = nullptr;
    for (TimerEntry& t : s.timers)
      if (!next || t.dueMs < next->dueMs || (t.dueMs == next->dueMs && t.order < next->order)) next = &t;
    if (next && next->dueMs <= now) {
      *msg = MSG{next->hwnd, WM_TIMER, next->id, 0, static_cast<DWORD>(now)};
      if (next->leadMs > 0) {  // comes once
        s.timers.erase(s.timers.begin() + (next - s.timers.data()));
        return true;
      }
      next->dueMs = NextDueMs(*next, now);
      return true;
    }
    s.backend->WaitForEvents(next ? next->dueMs : -1);
  }
}

void KillTimersOf(HWND hwnd) {
  auto& timers = TheCore().timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(), [hwnd](const TimerEntry& t) { return t.hwnd == hwnd; }),
               timers.end());
}

}  // namespace core

using core::TheCore;

BOOL GetMessage(MSG* msg, HWND, UINT, UINT) { return core::NextMessage(msg) ? 1 : 0; }

BOOL TranslateMessage(const MSG*) { return 0; }

LRESULT DispatchMessage(const MSG* msg) {
  if (msg->message == core::WM_PLATFORM_INPUT) {
    std::unique_ptr<core::Input> input(reinterpret_cast<core::Input*>(msg->lParam));
    if (core::IsLive(msg->hwnd)) core::HandleInput(msg->hwnd, *input);
    return 0;
  }
  if (!msg->hwnd || !core::IsLive(msg->hwnd)) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  TheCore().quitPending = true;
  TheCore().quitCode = exitCode;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  core::CoreState& s = TheCore();
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    s.queue.push_back(MSG{hwnd, message, wParam, lParam, 0});
  }
  if (s.backend) s.backend->Wake();
  return 1;
}

namespace {

UINT SetTimerEntry(HWND hwnd, UINT id, UINT elapseMs, bool atMinute, int64_t leadMs = 0) {
  if (FaultFires(Fault::SetTimer)) return 0;
  core::CoreState& s = TheCore();
  if (hwnd && !core::IsLive(hwnd)) return 0;
  if (elapseMs == 0) elapseMs = 1;
  const int64_t now = s.backend->MonotonicMs();
  core::TimerEntry entry{hwnd, id, elapseMs, 0, s.timerOrder, atMinute, leadMs};
  entry.dueMs = core::NextDueMs(entry, now);
  for (core::TimerEntry& t : s.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      entry.order = t.order;
      t = entry;
      return id;
    }
  }
  ++s.timerOrder;
  s.timers.push_back(entry);
  return id;
}

}  // namespace

UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs, TIMERPROC) { return SetTimerEntry(hwnd, id, elapseMs, false); }

UINT SetMinuteTimer(HWND hwnd, UINT id) { return SetTimerEntry(hwnd, id, MINUTE_TIMER_ELAPSE, true); }

UINT SetMinuteLeadTimer(HWND hwnd, UINT id) {
  const DWORD lead = waveOutStartLead(WAVE_MAPPER);
  if (lead == 0) return 0;
  return SetTimerEntry(hwnd, id, MINUTE_LEAD_TIMER_ELAPSE, false, lead);
}

void WallClockChanged() {
  core::CoreState& s = TheCore();
  for (HWND top : s.topLevels) PostMessage(top, WM_TIMECHANGE, 0, 0);
  const int64_t now = s.backend->MonotonicMs();
  for (core::TimerEntry& t : s.timers) {
    if (t.atMinute) t.dueMs = now;
    if (t.leadMs > 0) t.dueMs = core::NextDueMs(t, now);  // before the changed clock's next minute
  }
}

BOOL KillTimer(HWND hwnd, UINT id) {
  auto& timers = TheCore().timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const core::TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers.end()) return 0;
  timers.erase(it);
  return 1;
}

int64_t NextMessageDueMs() {
  core::CoreState& s = TheCore();
  if (s.quitPending) return -1;
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    if (!s.queue.empty()) return s.queue.front().message == WM_QUIT ? -1 : 0;
  }
  int64_t next = -1;
  for (const core::TimerEntry& t : s.timers)
    if (next < 0 || t.dueMs < next) next = t.dueMs;
  return next;
}

void DispatchPendingMessages() {
  core::CoreState& s = TheCore();
  // What has come by now, once: a timer re-armed while its message is handled waits
  // for the next call, so a 1 ms tick cannot keep this loop going.
  size_t posted;
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    posted = s.queue.size();
  }
  for (; posted > 0 && !s.quitPending; --posted) {
    MSG msg;
    {
      std::lock_guard<std::mutex> lock(s.queueMutex);
      if (s.queue.empty() || s.queue.front().message == WM_QUIT) return;  // the quit ends the core's own loop
      msg = s.queue.front();
      s.queue.pop_front();
    }
    DispatchMessage(&msg);
  }
  const int64_t now = s.backend->MonotonicMs();
  std::vector<std::pair<HWND, UINT>> due;
  for (const core::TimerEntry& t : s.timers)
    if (t.dueMs <= now) due.emplace_back(t.hwnd, t.id);
  for (const auto& entry : due) {
    // Named copies, not a structured binding: clang 14 cannot capture a binding in the
    // lambda below.
    const HWND hwnd = entry.first;
    const UINT id = entry.second;
    if (s.quitPending) return;
    auto it = std::find_if(s.timers.begin(), s.timers.end(),
                           [&](const core::TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == s.timers.end() || it->dueMs > now) continue;  // killed or set anew meanwhile
    it->dueMs = core::NextDueMs(*it, now);
    MSG msg{hwnd, WM_TIMER, id, 0, static_cast<DWORD>(now)};
    DispatchMessage(&msg);
  }
}

UINT TimerElapse(HWND hwnd, UINT id) {
  for (const core::TimerEntry& t : TheCore().timers)
    if (t.hwnd == hwnd && t.id == id) return t.elapseMs;
  return 0;
}
