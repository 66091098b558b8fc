// The clock: the one place where the program's time is read, and its time and date texts.
//
// Everything that needs the time asks ReadClock, which asks the installed back end:
// the desktop reads the real local time, the simulation its virtual clock.

#include "platform/api.h"
#include "platform/backend.h"

void ReadClock(ClockReading* out) { CurrentBackend().ReadClock(out); }

void ReadClockAhead(DWORD aheadMs, ClockReading* out) { CurrentBackend().ReadClockAhead(aheadMs, out); }

char* TimeOfDayText(char* out) {
  ClockReading now;
  ReadClock(&now);
  unsigned h = static_cast<unsigned>(now.hour) % 24u, m = static_cast<unsigned>(now.minute) % 60u,
           sec = static_cast<unsigned>(now.second) % 60u;
  // Written digit by digit: the idle clock reads the time at every tick, and
  // formatting it through snprintf was a tenth of its work.
  const unsigned parts[] = {h, m, sec};
  char* p = out;
  for (unsigned part : parts) {
    if (p != out) *p++ = ':';
    *p++ = static_cast<char>('0' + part / 10);
    *p++ = static_cast<char>('0' + part % 10);
  }
  *p = '\0';
  return out;
}

void LocalDate(int16_t* day, int16_t* month, int16_t* year) {
  ClockReading now;
  ReadClock(&now);
  *day = now.day;
  *month = now.month;
  *year = static_cast<int16_t>(((now.year % 100) + 100) % 100);
}

DWORD GetTickCount() {
  Backend* backend = CurrentBackendOrNull();
  return backend ? static_cast<DWORD>(backend->MonotonicMs()) : 0;
}
