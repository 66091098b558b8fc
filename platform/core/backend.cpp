// The installed back end, and resetting the whole core between test runs.
#include "platform/backend.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/core/core_internal.h"
#include "platform/faults.h"
#include "platform/inspection.h"

namespace core {
// The record is built on the first call, so a static initialiser in another file can already use
// it.
CoreState& TheCore() {
  static CoreState state;
  return state;
}
}  // namespace core

void InstallBackend(Backend* backend) { core::TheCore().backend = backend; }

Backend* CurrentBackendOrNull() { return core::TheCore().backend; }

void Backend::DebugOutput(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

// A null text is dropped. Before a back end is installed the text goes straight to standard error,
// where CurrentBackend would abort.
void OutputDebugString(LPCSTR text) {
  if (!text) return;
  if (Backend* backend = CurrentBackendOrNull()) {
    backend->DebugOutput(text);
  } else {
    std::fputs(text, stderr);
  }
}

// The local fields go through timegm and gmtime_r as if they were UTC, so only the calendar
// carries and no zone rule applies: 23:59:59 with aheadMs 1500 adds (1500 + 500) / 1000 = 2 s and
// gives 00:00:01 the next day. ReadClock's utcOffset stays in `out`.
void Backend::ReadClockAhead(int64_t aheadMs, ClockReading* out) {
  ReadClock(out);
  std::tm t{};
  t.tm_year = out->year - 1900;
  t.tm_mon = out->month - 1;
  t.tm_mday = out->day;
  t.tm_hour = out->hour;
  t.tm_min = out->minute;
  t.tm_sec = out->second;
  // The reading has whole seconds: the nearest one.
  const std::time_t later = timegm(&t) + static_cast<std::time_t>((aheadMs + 500) / 1000);
  gmtime_r(&later, &t);
  SetClockReading(t, out);
}

void SetClockReading(const std::tm& t, ClockReading* out) {
  out->year = static_cast<int16_t>(t.tm_year + 1900);
  out->month = static_cast<int16_t>(t.tm_mon + 1);
  out->day = static_cast<int16_t>(t.tm_mday);
  out->hour = static_cast<int16_t>(t.tm_hour);
  out->minute = static_cast<int16_t>(t.tm_min);
  out->second = static_cast<int16_t>(t.tm_sec);
}

// At second 0 this adds a full 60000 ms, not 0, so the result lies after now; at second 59 it adds
// 1000.
int64_t Backend::NextMinuteMs() {
  ClockReading now;
  ReadClock(&now);
  return MonotonicMs() + (60 - now.second % 60) * 1000;
}

Backend& CurrentBackend() {
  Backend* b = core::TheCore().backend;
  if (!b) {
    std::fputs("platform: no back end installed\n", stderr);
    std::abort();
  }
  return *b;
}

void ResetPlatform() {
  core::CoreState& s = core::TheCore();
  core::ResetWindows();
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    // The inputs still queued own their records: a reset drops them undelivered.
    for (const MSG& msg : s.queue) core::DiscardMessage(msg);
    s.queue.clear();
  }
  // The installed back end and timerOrder are not cleared here; timerOrder only ranks timers
  // against each other, so it may keep counting.
  s.quitPending = false;
  s.quitCode = 0;
  s.timers.clear();
  s.classes.clear();
  s.menus.clear();
  s.gdiObjects.clear();
  s.liveProcInstances = 0;
  ReleaseAllMemoryBlocks();
  CloseAllMmioFiles();
  DisarmAllFaults();
}

int LiveProcInstances() { return core::TheCore().liveProcInstances; }
