// Polls the clock and plays the alarm file once in the alarm minute.
#include "clock/alarm.h"

#include <cstring>

#include "state/program_state.h"
#include "sound/wave_player.h"

void CheckAlarm() {
  ProgramState& s = g_State;
  // A poll held back here does not use up the minute.
  if (s.NotSpeaking == 0 || s.DeviceIdle == 0) return;
  char now[9];
  TimeOfDayText(now);
  now[5] = '\0';
  if (std::strcmp(now, s.LastAlarmCheck) == 0) return;
  CopyText(s.LastAlarmCheck, kAlarmTimeSize, now);
  if (std::strcmp(now, s.settings.AlarmTime) != 0) return;
  // Cleared first: ticks dispatched while PlayWave works (under its error box) must
  // start no other sound.
  s.DeviceIdle = 0;
  PlayWave(s.settings.AlarmWave);
}
