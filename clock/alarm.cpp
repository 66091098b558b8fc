// Polls the clock and rings the alarm once each time the clock reaches the alarm minute.
//
// The alarm rings with the user's file; when that cannot be played, or the device gave
// it back unheard, the built-in sound rings instead and a message names the file and
// the reason, whatever NoMessageOnError says: an alarm never fails in silence.
//
// A poll held back because speech or a sound is under way leaves a note; when the
// program is free again the alarm still rings if its minute passed during the hold, up
// to an hour late. A hold in which the wall clock moved otherwise than the monotonic
// clock (a clock change or a suspend) makes nothing up: the alarm then rings only when
// a poll falls within its minute.
#include "clock/alarm.h"

#include <cstdlib>
#include <cstring>

#include "resources/resources.h"
#include "sound/alarm_tone.h"
#include "sound/wave_player.h"
#include "state/program_state.h"

namespace {

constexpr int kMinutesPerDay = 24 * 60;
constexpr int kSecondsPerDay = 24 * 60 * 60;
constexpr int kMaxLateMinutes = 60;
constexpr DWORD kDueLimitMs = 60u * 60u * 1000u;  // a due alarm is tried this long
// Within a hold the wall clock and the monotonic clock may drift apart this much
// before the difference counts as a clock change.
constexpr int64_t kJumpToleranceMs = 90'000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Minutes since midnight of an "hh:mm" text, or -1 when it is not one.
int MinuteOfDay(const char* text) {
  if (!IsDigit(text[0]) || !IsDigit(text[1]) || text[2] != ':' || !IsDigit(text[3]) || !IsDigit(text[4])) return -1;
  int hours = 10 * (text[0] - '0') + (text[1] - '0');
  int minutes = 10 * (text[3] - '0') + (text[4] - '0');
  if (hours > 23 || minutes > 59) return -1;
  return 60 * hours + minutes;
}

// Seconds since midnight of an "hh:mm:ss" text.
int SecondOfDay(const char* text) {
  int minute = MinuteOfDay(text);
  if (minute < 0 || !IsDigit(text[6]) || !IsDigit(text[7])) return 0;
  return 60 * minute + 10 * (text[6] - '0') + (text[7] - '0');
}

// A held-back poll: the first of a hold notes when it came.
void NoteHeldPoll() {
  ProgramState& s = g_State;
  if (s.AlarmHeldSince[0] != '\0') return;
  char now[kTimeTextSize];
  TimeOfDayText(now);
  s.AlarmHeldWallSecond = SecondOfDay(now);
  s.AlarmHeldTick = GetTickCount();
  now[kHourMinuteSize - 1] = '\0';
  CopyText(s.AlarmHeldSince, kAlarmTimeSize, now);
}

// Whether the alarm minute passed unexamined while polls were held back, at most an
// hour ago, with the wall clock running in step with the monotonic clock.
bool MissedWhileHeld(const char* now, int nowSecond) {
  const ProgramState& s = g_State;
  const int alarm = MinuteOfDay(s.settings.AlarmTime);
  const int held = MinuteOfDay(s.AlarmHeldSince);
  const int current = MinuteOfDay(now);
  if (alarm < 0 || held < 0 || current < 0) return false;
  const int64_t monotonicMs = static_cast<int64_t>(GetTickCount() - s.AlarmHeldTick);
  const int64_t wallMs =
      static_cast<int64_t>(((nowSecond - s.AlarmHeldWallSecond) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay) *
      1000;
  if (std::llabs(wallMs - monotonicMs) > kJumpToleranceMs) return false;
  const int sinceHold = (alarm - held + kMinutesPerDay) % kMinutesPerDay;
  const int holdSpan = (current - held + kMinutesPerDay) % kMinutesPerDay;
  if (sinceHold > holdSpan) return false;
  // The minute of the first held poll may have been examined before the hold began.
  if (sinceHold == 0 && std::strcmp(s.AlarmHeldSince, s.LastAlarmCheck) == 0) return false;
  return (current - alarm + kMinutesPerDay) % kMinutesPerDay <= kMaxLateMinutes;
}

// Rings the built-in sound; `messageId` (0: none) is the failure of `path` to show.
void RingBuiltInSound(const char* path, UINT messageId, int nameFirst) {
  ProgramState& s = g_State;
  s.AlarmAttempts = 2;  // from now on only the built-in sound is tried
  // Cleared first: ticks dispatched under the message box must start no other sound.
  s.DeviceIdle = 0;
  s.AlarmSounding = 1;
  const int playing = PlayAlarmTone();
  if (!playing) {
    s.AlarmSounding = 0;
    s.DeviceIdle = 1;  // later polls try again while the alarm is due
  }
  if (messageId != 0)
    ShowWaveError(s.hwndMain, path, messageId, nameFirst, playing ? IDS_ALARM_FALLBACK : IDS_ALARM_NO_SOUND);
}

// Starts a sound for the due alarm: the user's file the first time, else the built-in sound.
void RingAlarm() {
  ProgramState& s = g_State;
  if (s.AlarmAttempts > 0) return RingBuiltInSound("", 0, 0);
  s.AlarmAttempts = 1;
  // Cleared first: ticks dispatched while PlayWave works must start no other sound.
  s.DeviceIdle = 0;
  s.AlarmSounding = 1;
  s.DeferWaveError = 1;
  s.DeferredWaveError = 0;
  PlayWave(s.settings.AlarmWave);
  s.DeferWaveError = 0;
  if (s.DeferredWaveError == 0) return;  // the file plays
  s.AlarmSounding = 0;
  RingBuiltInSound(s.settings.AlarmWave, s.DeferredWaveError, s.DeferredNameFirst);
}

}  // namespace

void CheckAlarm() {
  ProgramState& s = g_State;
  // A poll held back here does not use up the minute.
  if (s.NotSpeaking == 0 || s.DeviceIdle == 0) return NoteHeldPoll();
  char now[kTimeTextSize];
  TimeOfDayText(now);
  const int nowSecond = SecondOfDay(now);
  now[kHourMinuteSize - 1] = '\0';  // "hh:mm"
  if (std::strcmp(now, s.LastAlarmCheck) != 0) {
    const bool missed = MissedWhileHeld(now, nowSecond);
    CopyText(s.LastAlarmCheck, kAlarmTimeSize, now);
    if (missed || std::strcmp(now, s.settings.AlarmTime) == 0) {
      s.AlarmDue = 1;
      s.AlarmDueTick = GetTickCount();
      s.AlarmAttempts = 0;
    }
  }
  s.AlarmHeldSince[0] = '\0';
  if (!s.AlarmDue) return;
  if (GetTickCount() - s.AlarmDueTick > kDueLimitMs) {
    s.AlarmDue = 0;
    return;
  }
  RingAlarm();
}

void AlarmSoundEnded(int heard) {
  ProgramState& s = g_State;
  if (!s.AlarmSounding) return;
  s.AlarmSounding = 0;
  if (heard) {
    s.AlarmDue = 0;
    return;
  }
  // Not heard: the alarm has not rung. The first time the user's file is named;
  // a built-in sound that went unheard is tried again at the next free poll.
  if (s.AlarmAttempts == 1) {
    RingBuiltInSound(s.settings.AlarmWave, IDS_NOT_HEARD, 1);
  }
}

void ForgetAlarm() {
  ProgramState& s = g_State;
  s.AlarmDue = 0;
  s.AlarmHeldSince[0] = '\0';
}
