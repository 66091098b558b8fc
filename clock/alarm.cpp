// Checks the clock at each new minute and rings the alarm once each time the clock reaches the alarm minute.
//
// The alarm rings with the user's file; when that cannot be played, or the device gave
// it back unheard, the built-in sound rings instead and a message names the file and
// the reason, whatever NoMessageOnError says: an alarm never fails in silence.
//
// A poll held back because speech or a sound is under way leaves a note; when the
// program is free again the alarm still rings if its minute passed during the hold, up
// to an hour late. So does an alarm minute that the clock skipped: summer time
// beginning, the clock set forward, a resume from sleep. The same minute shown again
// does not ring twice: the end of summer time, or a small correction of the clock;
// a clock set back further passes the alarm time again, and it rings again.
//
// With AlarmRepeat n the alarm rings again every n minutes after its time until it is
// stopped, for at most an hour; meanwhile the system menu starts with "Stop alarm" and
// the speak button says so. With SpeakAfterAlarm the time is spoken after each ring
// that was heard.
#include "clock/alarm.h"

#include <cstdlib>
#include <cstring>

#include "resources/resources.h"
#include "sound/alarm_tone.h"
#include "sound/wave_player.h"
#include "speech/languages.h"
#include "speech/sequencer.h"
#include "speech/silence.h"
#include "speech/vocabulary.h"
#include "state/program_state.h"
#include "state/time_of_day.h"

namespace {

constexpr int kMinutesPerDay = 24 * 60;
constexpr int kSecondsPerDay = 24 * 60 * 60;
constexpr int kMaxLateMinutes = 60;
constexpr DWORD kDueLimitMs = 60u * 60u * 1000u;  // a due alarm is tried this long
// Within a hold the wall clock and the monotonic clock may drift apart this much
// before the difference counts as a clock change.
constexpr int64_t kJumpToleranceMs = 90'000;
// The alarm minute shown again within this time of the alarm coming in it is the same
// coming (the clock was corrected a little), not the clock passing it again.
constexpr DWORD kSameComingMs = 10u * 60u * 1000u;

// AlarmMenuItems: which of the alarm's menu items the system menu holds.
constexpr int16_t kStopItem = 1;
constexpr int16_t kSnoozeItem = 2;

// The speak button's text while an alarm repeats, per language; Japanese in romaji.
constexpr const char* kStopAlarmWords[kLanguageCount] = {
    "Alarm beenden", "Stop alarm", "Arr\u00eater l'alarme", "Stoppa larmet", "Araamu o tomeru",
};
// The Japanese button's two texts in Japanese script, for a screen with a font for it.
constexpr const char* kJapaneseScriptQuestion = "\u4F55\u6642\u3067\u3059\u304B\uFF1F";  // 何時ですか？
constexpr const char* kJapaneseScriptStopAlarm =
    "\u30A2\u30E9\u30FC\u30E0\u3092\u6B62\u3081\u308B";  // アラームを止める

// What the check needs of alarm `i` (0 = [Alarm], 1..8 = [Alarm2] .. [Alarm9]).
struct AlarmView {
  int16_t enabled;
  const char* wave;
  const char* time;
  const char* days;
};

AlarmView AlarmAt(int i) {
  const Settings& set = g_State.settings;
  if (i == 0) return {set.AlarmEnabled, set.AlarmWave, set.AlarmTime, set.AlarmDays};
  const MoreAlarm& more = set.MoreAlarms[i - 1];
  return {more.Enabled, more.Wave, more.Time, more.Days};
}

// Today's day of the week, 0 Monday .. 6 Sunday, from the clock's date.
int DayOfWeek() {
  ClockReading now{};
  ReadClock(&now);
  // Days from 1 March of year 0 of the proleptic Gregorian calendar, a Wednesday.
  const int year = now.year - (now.month <= 2 ? 1 : 0);
  const int era = year / 400;
  const int yearOfEra = year - era * 400;
  const int dayOfYear = (153 * (now.month + (now.month > 2 ? -3 : 9)) + 2) / 5 + now.day - 1;
  const long days = era * 146097L + yearOfEra * 365L + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return static_cast<int>((days + 2) % 7);
}

// Whether alarm `i`, at minute `alarmMinute` of the day, rings on the day it fell on:
// today, or yesterday for a minute after `currentMinute` (one held back past midnight).
bool RingsOnItsDay(int i, int alarmMinute, int currentMinute) {
  int day = DayOfWeek();
  if (alarmMinute > currentMinute) day = (day + 6) % 7;
  return AlarmAt(i).days[day] == '1';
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
bool MissedWhileHeld(const char* alarmTime, const char* now, int nowSecond) {
  const ProgramState& s = g_State;
  const int alarm = MinuteOfDay(alarmTime);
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

// Whether the clock skipped the alarm minute since the minute examined last, at most
// an hour ago: summer time beginning, the clock set forward, a resume from sleep (or
// polls held back meanwhile). Such an alarm rings as soon as the program is free.
bool SkippedByTheClock(const char* alarmTime, int32_t nowLocal) {
  const ProgramState& s = g_State;
  const int alarm = MinuteOfDay(alarmTime);
  if (alarm < 0 || s.LastAlarmLocal < 0) return false;
  // Minutes from the alarm minute's last occurrence before now to now.
  const int32_t sinceAlarm = ((nowLocal - 1 - alarm) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay + 1;
  return nowLocal - sinceAlarm > s.LastAlarmLocal && sinceAlarm <= kMaxLateMinutes;
}

// Whether alarm `i` came at its latest time (as the clock shows it) already: the end
// of summer time shows the minute again an hour later while the time in UTC goes on,
// and a small correction of the clock shows it again a few minutes later. A clock set
// back further brings the alarm time round again, and it rings. Otherwise notes that
// it comes now.
bool CameAlready(int i, const char* alarmTime, int32_t nowLocal, int32_t nowUtc) {
  AlarmComing& last = g_State.AlarmCame[i];
  const int alarm = MinuteOfDay(alarmTime);
  const int32_t sinceAlarm = alarm < 0 ? 0 : ((nowLocal - alarm) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
  const int32_t local = nowLocal - sinceAlarm, utc = nowUtc - sinceAlarm;
  if (local == last.local && (utc > last.utc || GetTickCount() - last.tick < kSameComingMs)) return true;
  last = AlarmComing{local, utc, GetTickCount()};
  return false;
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
// Starts a sound for the first due alarm: its file the first time, else the built-in sound.
void RingAlarm() {
  ProgramState& s = g_State;
  if (s.AlarmRinging < 0) {
    for (int i = 0; i < kAlarmCount; ++i)
      if (s.AlarmDue & (1 << i)) {
        s.AlarmRinging = static_cast<int16_t>(i);
        break;
      }
    s.AlarmAttempts = 0;
  }
  if (s.AlarmAttempts > 0) return RingBuiltInSound("", 0, 0);
  s.AlarmAttempts = 1;
  // Cleared first: ticks dispatched while PlayWave works must start no other sound.
  s.DeviceIdle = 0;
  s.AlarmSounding = 1;
  // The file is streamed, so that a recording of any length rings without reading it
  // whole. Its failure is shown here, once the built-in sound has started.
  const char* wave = AlarmAt(s.AlarmRinging).wave;
  const UINT failure = PlayWave(wave, s.settings.AlarmVolume, WaveLoad::Streamed, WaveErrors::Returned);
  if (failure == 0) return;  // the file plays
  s.AlarmSounding = 0;
  RingBuiltInSound(wave, failure, WaveErrorNameFirst(failure));
}

// The ringing alarm is over (heard, stopped or snoozed): the next due one rings next.
void EndRinging() {
  ProgramState& s = g_State;
  if (s.AlarmRinging >= 0) s.AlarmDue = static_cast<int16_t>(s.AlarmDue & ~(1 << s.AlarmRinging));
  s.AlarmRinging = -1;
  s.AlarmAttempts = 0;
}

// A due alarm none of whose sounds could be started is tried again every few seconds
// (the tick comes only at each new minute); otherwise the retry timer is off.
void ArmRetry() {
  const ProgramState& s = g_State;
  if (s.AlarmDue && !s.AlarmSounding && s.DeviceIdle) SetTimer(s.hwndMain, ALARM_TIMER, kAlarmRetryMs, nullptr);
  else KillTimer(s.hwndMain, ALARM_TIMER);
}

// Minutes since the alarm time that began the repeats, across midnight.
int MinutesSinceAlarm(const char* now) {
  return (MinuteOfDay(now) - g_State.AlarmStartMinute + kMinutesPerDay) % kMinutesPerDay;
}

// The menu items of a ringing or repeating alarm, at the top of the system menu (and
// so of the tray menu): "Stop alarm" while it rings, repeats or is snoozed, "Snooze" below it
// while it rings and can be snoozed. The button is labelled first: a tray menu built
// from both then offers "Stop alarm" once.
void UpdateAlarmMenu() {
  ProgramState& s = g_State;
  HMENU menu = GetSystemMenu(s.hwndMain, 0);
  const int16_t wanted =
      static_cast<int16_t>(((s.AlarmRepeating || s.AlarmSounding || s.SnoozedAlarm >= 0) ? kStopItem : 0) |
                           ((s.AlarmSounding && s.settings.SnoozeMinutes > 0) ? kSnoozeItem : 0));
  if (wanted == s.AlarmMenuItems) return;
  LabelSpeakButton();
  char text[kTextSize];
  if (s.AlarmMenuItems & kSnoozeItem) DeleteMenu(menu, IDM_SNOOZE, MF_BYCOMMAND);
  if ((s.AlarmMenuItems & kStopItem) && !(wanted & kStopItem)) DeleteMenu(menu, IDM_STOP_ALARM, MF_BYCOMMAND);
  if ((wanted & kStopItem) && !(s.AlarmMenuItems & kStopItem)) {
    LoadString(s.hInstance, IDS_MENU_STOP_ALARM, text, kTextSize);
    InsertMenu(menu, 0, MF_BYPOSITION | MF_STRING, IDM_STOP_ALARM, text);
  }
  if (wanted & kSnoozeItem) {
    LoadString(s.hInstance, IDS_MENU_SNOOZE, text, kTextSize);
    InsertMenu(menu, 1, MF_BYPOSITION | MF_STRING, IDM_SNOOZE, text);
  }
  s.AlarmMenuItems = wanted;
}

// The alarm `i` came with AlarmRepeat set: the repeats count from its time.
void BeginRepeats(int i, const char* now) {
  ProgramState& s = g_State;
  const char* alarmTime = AlarmAt(i).time;
  s.AlarmRepeatOf = static_cast<int16_t>(i);
  s.AlarmStartMinute = static_cast<int16_t>(MinuteOfDay(alarmTime) >= 0 ? MinuteOfDay(alarmTime) : MinuteOfDay(now));
  s.NextRepeatAfter = s.settings.AlarmRepeat;
  // An alarm rung late (held back) skips the repeats whose time has passed.
  while (s.NextRepeatAfter <= MinutesSinceAlarm(now)) s.NextRepeatAfter += s.settings.AlarmRepeat;
  if (s.AlarmRepeating) return;
  s.AlarmRepeating = 1;
  LabelSpeakButton();
  UpdateAlarmMenu();
}

void EndRepeats() {
  ProgramState& s = g_State;
  if (!s.AlarmRepeating) return;
  s.AlarmRepeating = 0;
  UpdateAlarmMenu();
  LabelSpeakButton();
  EnableWindow(s.hwndSpeakButton, s.NotSpeaking ? 1 : 0);
}

// The alarm (or one of its repeats) is due from now on.
void MakeDue(int i) {
  ProgramState& s = g_State;
  if (s.AlarmDue == 0) s.AlarmDueTick = GetTickCount();
  s.AlarmDue = static_cast<int16_t>(s.AlarmDue | (1 << i));
}

}  // namespace

void LabelSpeakButton() {
  ProgramState& s = g_State;
  const int language = SpokenLanguage(s.settings.Language);
  const char* text = s.AlarmRepeating ? kStopAlarmWords[language] : LanguageOf(language).question;
  if (language == kJapanese && ShowsJapaneseScript())
    text = s.AlarmRepeating ? kJapaneseScriptStopAlarm : kJapaneseScriptQuestion;
  SendMessage(s.hwndSpeakButton, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void CheckAlarm() {
  ProgramState& s = g_State;
  // A poll held back here does not use up the minute.
  if (s.NotSpeaking == 0 || s.DeviceIdle == 0) return NoteHeldPoll();
  ClockReading reading;
  ReadClock(&reading);
  const int32_t nowLocal = LocalMinuteNumber(reading);
  const int32_t nowUtc = UtcMinuteNumber(reading);
  char now[kTimeTextSize];
  FormatText(now, sizeof now, "%02d:%02d:%02d", reading.hour, reading.minute, reading.second);
  const int nowSecond = SecondOfDay(now);
  now[kHourMinuteSize - 1] = '\0';  // "hh:mm"
  // The repeats end an hour after the alarm time, or once the last ring of that hour
  // has been played.
  if (s.AlarmRepeating && !s.AlarmDue &&
      (s.NextRepeatAfter >= kAlarmRepeatSpan || MinutesSinceAlarm(now) >= kAlarmRepeatSpan))
    EndRepeats();
  if (std::strcmp(now, s.LastAlarmCheck) != 0) {
    bool missed[kAlarmCount];
    for (int i = 0; i < kAlarmCount; ++i)
      missed[i] = MissedWhileHeld(AlarmAt(i).time, now, nowSecond) || SkippedByTheClock(AlarmAt(i).time, nowLocal);
    CopyText(s.LastAlarmCheck, kAlarmTimeSize, now);
    s.LastAlarmLocal = nowLocal;
    const int current = MinuteOfDay(now);
    bool came = false;
    for (int i = 0; i < kAlarmCount; ++i) {
      const AlarmView alarm = AlarmAt(i);
      if (!alarm.enabled || !(missed[i] || std::strcmp(now, alarm.time) == 0)) continue;
      if (!RingsOnItsDay(i, MinuteOfDay(alarm.time), current)) continue;
      if (CameAlready(i, alarm.time, nowLocal, nowUtc)) continue;
      MakeDue(i);
      if (s.settings.AlarmRepeat > 0 && !came) BeginRepeats(i, now);
      came = true;
    }
    // A snoozed alarm rings again at its minute, or at the first free poll after it.
    if (s.SnoozedAlarm >= 0 && (current - s.SnoozeMinute + kMinutesPerDay) % kMinutesPerDay < kMaxLateMinutes) {
      MakeDue(s.SnoozedAlarm);
      s.SnoozedAlarm = -1;
      came = true;
    }
    if (!came && s.AlarmRepeating && MinutesSinceAlarm(now) >= s.NextRepeatAfter) {
      // A repeat whose minute was held back (speech, another ring) rings at the next free poll.
      while (s.NextRepeatAfter <= MinutesSinceAlarm(now))
        s.NextRepeatAfter += s.settings.AlarmRepeat > 0 ? s.settings.AlarmRepeat : kAlarmRepeatSpan;
      MakeDue(s.AlarmRepeatOf);
    }
  }
  s.AlarmHeldSince[0] = '\0';
  if (!s.AlarmDue) return ArmRetry();
  if (GetTickCount() - s.AlarmDueTick > kDueLimitMs) {
    s.AlarmDue = 0;
    s.AlarmRinging = -1;
    return ArmRetry();
  }
  RingAlarm();
  UpdateAlarmMenu();
  ArmRetry();
}

void AlarmSoundEnded(int heard) {
  ProgramState& s = g_State;
  if (!s.AlarmSounding) return;
  s.AlarmSounding = 0;
  UpdateAlarmMenu();
  if (heard) {
    EndRinging();
    if (s.settings.SpeakAfterAlarm) SpeakTimeAfterRing();
    return ArmRetry();  // another alarm of the same minute rings next
  }
  // Not heard: the alarm has not rung. The first time the user's file is named;
  // a built-in sound that went unheard is tried again at the next free poll.
  if (s.AlarmAttempts == 1) {
    RingBuiltInSound(AlarmAt(s.AlarmRinging >= 0 ? s.AlarmRinging : 0).wave, IDS_NOT_HEARD, 1);
    UpdateAlarmMenu();
  }
  ArmRetry();
}

void ReportMissingAlarmFile() {
  ProgramState& s = g_State;
  if (!s.settings.AlarmEnabled || s.settings.AlarmWave[0] == '\0' || FileExists(s.settings.AlarmWave)) return;
  char format[kTextSize];
  char text[2 * kTextSize];
  LoadString(s.hInstance, IDS_ALARM_FILE_MISSING, format, kTextSize);
  FormatText(text, sizeof text, format, s.settings.AlarmWave);
  MessageBox(s.hwndMain, text, kAppName, MB_OK | MB_ICONEXCLAMATION);
}

void ForgetAlarm() {
  ProgramState& s = g_State;
  s.AlarmDue = 0;
  s.AlarmRinging = -1;
  s.SnoozedAlarm = -1;
  s.AlarmHeldSince[0] = '\0';
  UpdateAlarmMenu();
  ArmRetry();
}

int AnyAlarmEnabled() {
  for (int i = 0; i < kAlarmCount; ++i)
    if (AlarmAt(i).enabled) return 1;
  return 0;
}

int AlarmRingsAt(int hour, int minute) {
  char time[kTimeTextSize];
  FormatText(time, sizeof time, "%02d:%02d", hour, minute);
  const int day = DayOfWeek();
  for (int i = 0; i < kAlarmCount; ++i) {
    const AlarmView alarm = AlarmAt(i);
    if (alarm.enabled && std::strcmp(alarm.time, time) == 0 && alarm.days[day] == '1') return 1;
  }
  return 0;
}

int StopAlarm() {
  ProgramState& s = g_State;
  int stopped = s.AlarmRepeating || s.AlarmDue;
  // A ring whose failure box is open has no device yet and is left to its box.
  if (s.AlarmSounding && s.hWaveOut) {
    StopPlayback();  // its MM_WOM_DONE, if already posted, is dropped by FinishPlayback
    s.DeviceIdle = 1;
    s.StepDue = 1;
    stopped = 1;
  }
  s.AlarmSounding = 0;
  s.AlarmDue = 0;
  s.AlarmRinging = -1;
  s.SnoozedAlarm = -1;
  EndRepeats();
  UpdateAlarmMenu();
  ArmRetry();
  return stopped;
}

int AlarmCanSnooze() {
  const ProgramState& s = g_State;
  // Only a ring that sounds now is snoozed; one whose failure box is open has no device yet.
  return s.AlarmSounding && s.hWaveOut && s.settings.SnoozeMinutes > 0 && s.AlarmRinging >= 0;
}

int SnoozeAlarm() {
  ProgramState& s = g_State;
  if (!AlarmCanSnooze()) return 0;
  const int alarm = s.AlarmRinging;
  StopPlayback();  // its MM_WOM_DONE, if already posted, is dropped by FinishPlayback
  s.DeviceIdle = 1;
  s.StepDue = 1;
  s.AlarmSounding = 0;
  EndRinging();
  EndRepeats();
  // It rings again Snooze_Minutes from now, as often as it is snoozed, within the hour
  // after its time; a snooze past that hour ends it as "Stop alarm" does.
  char now[kTimeTextSize];
  TimeOfDayText(now);
  now[kHourMinuteSize - 1] = '\0';
  const int current = MinuteOfDay(now);
  const int next = (current + s.settings.SnoozeMinutes) % kMinutesPerDay;
  const int alarmMinute = MinuteOfDay(AlarmAt(alarm).time);
  const int sinceAlarm = alarmMinute < 0 ? 0 : (next - alarmMinute + kMinutesPerDay) % kMinutesPerDay;
  s.SnoozedAlarm = -1;
  if (sinceAlarm < kAlarmRepeatSpan) {
    s.SnoozedAlarm = static_cast<int16_t>(alarm);
    s.SnoozeMinute = static_cast<int16_t>(next);
  }
  UpdateAlarmMenu();
  ArmRetry();
  return 1;
}
