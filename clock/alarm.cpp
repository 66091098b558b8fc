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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The speak button's text while an alarm repeats, per language; Japanese in romaji.
constexpr const char* kStopAlarmWords[kLanguageCount] = {
    "Alarm beenden", "Stop alarm", "Arr\u00eater l'alarme", "Stoppa larmet", "Araamu o tomeru",
};
// The Japanese button's two texts in Japanese script, for a screen with a font for it.
constexpr const char* kJapaneseScriptQuestion = "\u4F55\u6642\u3067\u3059\u304B\uFF1F";  // 何時ですか？
constexpr const char* kJapaneseScriptStopAlarm =
    "\u30A2\u30E9\u30FC\u30E0\u3092\u6B62\u3081\u308B";  // アラームを止める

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

// Whether the clock skipped the alarm minute since the minute examined last, at most
// an hour ago: summer time beginning, the clock set forward, a resume from sleep (or
// polls held back meanwhile). Such an alarm rings as soon as the program is free.
bool SkippedByTheClock(int32_t nowLocal) {
  const ProgramState& s = g_State;
  const int alarm = MinuteOfDay(s.settings.AlarmTime);
  if (alarm < 0 || s.LastAlarmLocal < 0) return false;
  // Minutes from the alarm minute's last occurrence before now to now.
  const int32_t sinceAlarm = ((nowLocal - 1 - alarm) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay + 1;
  return nowLocal - sinceAlarm > s.LastAlarmLocal && sinceAlarm <= kMaxLateMinutes;
}

// Whether the alarm came at its latest time (as the clock shows it) already: the end
// of summer time shows the minute again an hour later while the time in UTC goes on,
// and a small correction of the clock shows it again a few minutes later. A clock set
// back further brings the alarm time round again, and it rings. Otherwise notes that
// it comes now.
bool CameAlready(int32_t nowLocal, int32_t nowUtc) {
  ProgramState& s = g_State;
  const int alarm = MinuteOfDay(s.settings.AlarmTime);
  const int32_t sinceAlarm = alarm < 0 ? 0 : ((nowLocal - alarm) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
  const int32_t local = nowLocal - sinceAlarm, utc = nowUtc - sinceAlarm;
  if (local == s.AlarmCameLocal && (utc > s.AlarmCameUtc || GetTickCount() - s.AlarmCameTick < kSameComingMs))
    return true;
  s.AlarmCameLocal = local;
  s.AlarmCameUtc = utc;
  s.AlarmCameTick = GetTickCount();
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
void RingAlarm() {
  ProgramState& s = g_State;
  if (s.AlarmAttempts > 0) return RingBuiltInSound("", 0, 0);
  s.AlarmAttempts = 1;
  // Cleared first: ticks dispatched while PlayWave works must start no other sound.
  s.DeviceIdle = 0;
  s.AlarmSounding = 1;
  // The file is streamed, so that a recording of any length rings without reading it
  // whole. Its failure is shown here, once the built-in sound has started.
  const UINT failure = PlayWave(s.settings.AlarmWave, s.settings.AlarmVolume, WaveLoad::Streamed, WaveErrors::Returned);
  if (failure == 0) return;  // the file plays
  s.AlarmSounding = 0;
  RingBuiltInSound(s.settings.AlarmWave, failure, WaveErrorNameFirst(failure));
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

// The alarm came with AlarmRepeat set: the repeats count from its time.
void BeginRepeats(const char* now) {
  ProgramState& s = g_State;
  s.AlarmStartMinute = static_cast<int16_t>(MinuteOfDay(s.settings.AlarmTime) >= 0 ? MinuteOfDay(s.settings.AlarmTime)
                                                                                   : MinuteOfDay(now));
  s.NextRepeatAfter = s.settings.AlarmRepeat;
  // An alarm rung late (held back) skips the repeats whose time has passed.
  while (s.NextRepeatAfter <= MinutesSinceAlarm(now)) s.NextRepeatAfter += s.settings.AlarmRepeat;
  if (s.AlarmRepeating) return;
  s.AlarmRepeating = 1;
  // The button first: a tray menu built from both then offers "Stop alarm" once.
  LabelSpeakButton();
  char text[kTextSize];
  LoadString(s.hInstance, IDS_MENU_STOP_ALARM, text, kTextSize);
  InsertMenu(GetSystemMenu(s.hwndMain, 0), 0, MF_BYPOSITION | MF_STRING, IDM_STOP_ALARM, text);
}

void EndRepeats() {
  ProgramState& s = g_State;
  if (!s.AlarmRepeating) return;
  s.AlarmRepeating = 0;
  DeleteMenu(GetSystemMenu(s.hwndMain, 0), IDM_STOP_ALARM, MF_BYCOMMAND);
  LabelSpeakButton();
  EnableWindow(s.hwndSpeakButton, s.NotSpeaking ? 1 : 0);
}

// The alarm (or one of its repeats) is due from now on.
void MakeDue() {
  ProgramState& s = g_State;
  s.AlarmDue = 1;
  s.AlarmDueTick = GetTickCount();
  s.AlarmAttempts = 0;
}

}  // namespace

void LabelSpeakButton() {
  ProgramState& s = g_State;
  // LanguageOf's rule: a Language out of range speaks as German.
  const int language = IsLanguage(s.settings.Language) ? s.settings.Language : static_cast<int>(kGerman);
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
    const bool missed = MissedWhileHeld(now, nowSecond) || SkippedByTheClock(nowLocal);
    CopyText(s.LastAlarmCheck, kAlarmTimeSize, now);
    s.LastAlarmLocal = nowLocal;
    if ((missed || std::strcmp(now, s.settings.AlarmTime) == 0) && !CameAlready(nowLocal, nowUtc)) {
      MakeDue();
      if (s.settings.AlarmRepeat > 0) BeginRepeats(now);
    } else if (s.AlarmRepeating && MinutesSinceAlarm(now) >= s.NextRepeatAfter) {
      // A repeat whose minute was held back (speech, another ring) rings at the next free poll.
      while (s.NextRepeatAfter <= MinutesSinceAlarm(now))
        s.NextRepeatAfter += s.settings.AlarmRepeat > 0 ? s.settings.AlarmRepeat : kAlarmRepeatSpan;
      MakeDue();
    }
  }
  s.AlarmHeldSince[0] = '\0';
  if (!s.AlarmDue) return ArmRetry();
  if (GetTickCount() - s.AlarmDueTick > kDueLimitMs) {
    s.AlarmDue = 0;
    return ArmRetry();
  }
  RingAlarm();
  ArmRetry();
}

void AlarmSoundEnded(int heard) {
  ProgramState& s = g_State;
  if (!s.AlarmSounding) return;
  s.AlarmSounding = 0;
  if (heard) {
    s.AlarmDue = 0;
    if (s.settings.SpeakAfterAlarm) SpeakTimeAfterRing();
    return;
  }
  // Not heard: the alarm has not rung. The first time the user's file is named;
  // a built-in sound that went unheard is tried again at the next free poll.
  if (s.AlarmAttempts == 1) {
    RingBuiltInSound(s.settings.AlarmWave, IDS_NOT_HEARD, 1);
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
  s.AlarmHeldSince[0] = '\0';
  ArmRetry();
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
  EndRepeats();
  ArmRetry();
  return stopped;
}
