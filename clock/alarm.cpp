// Polls the clock and plays the alarm file in the alarm minute; repeats it until it is
// stopped when AlarmRepeat asks, and has the time spoken after a ring when
// SpeakAfterAlarm asks.
#include "clock/alarm.h"

#include <cstring>

#include "state/program_state.h"
#include "sound/wave_player.h"
#include "speech/sequencer.h"
#include "speech/silence.h"
#include "speech/vocabulary.h"

namespace {

constexpr int kMinutesPerDay = 24 * 60;

// The speak button's text while an alarm repeats, per language (Windows-1252). The
// Japanese button keeps the English words: there is no checked wording for it yet.
constexpr const char* kStopAlarmWords[kLanguageCount] = {
    "Alarm beenden", "Stop alarm", "Arr\xEAter l'alarme", "Stoppa larmet", "Stop alarm",
};

int CurrentLanguage() {
  int language = g_State.settings.Language;
  return language >= 0 && language < kLanguageCount ? language : 0;
}

void Ring() {
  ProgramState& s = g_State;
  // Cleared first: ticks dispatched while PlayWave works (under its error box) must
  // start no other sound.
  s.DeviceIdle = 0;
  s.TimeAfterRing = s.settings.SpeakAfterAlarm;
  PlayWave(s.settings.AlarmWave, s.settings.AlarmVolume);
  // A ring that could not be played is followed by nothing.
  if (!s.hWaveOut) s.TimeAfterRing = 0;
}

void BeginRepeats(const char* now) {
  ProgramState& s = g_State;
  s.AlarmStartMinute = static_cast<int16_t>(MinuteOfDay(now));
  s.NextRepeatAfter = s.settings.AlarmRepeat;
  if (s.AlarmRepeating) return;
  s.AlarmRepeating = 1;
  // The button first: a tray menu built from both then offers "Stop alarm" once.
  LabelSpeakButton();
  InsertMenu(GetSystemMenu(s.hwndMain, 0), 0, MF_BYPOSITION | MF_STRING, IDM_STOP_ALARM, "&Stop alarm");
}

void EndRepeats() {
  ProgramState& s = g_State;
  if (!s.AlarmRepeating) return;
  s.AlarmRepeating = 0;
  DeleteMenu(GetSystemMenu(s.hwndMain, 0), IDM_STOP_ALARM, MF_BYCOMMAND);
  LabelSpeakButton();
  EnableWindow(s.hwndSpeakButton, s.NotSpeaking ? 1 : 0);
}

// Minutes since the ring that began the repeats, across midnight.
int MinutesSinceFirstRing(const char* now) {
  int minute = MinuteOfDay(now);
  return (minute - g_State.AlarmStartMinute + kMinutesPerDay) % kMinutesPerDay;
}

}  // namespace

void LabelSpeakButton() {
  ProgramState& s = g_State;
  const char* text = s.AlarmRepeating ? kStopAlarmWords[CurrentLanguage()] : LanguageTable[CurrentLanguage()].question;
  SendMessage(s.hwndSpeakButton, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void CheckAlarm() {
  ProgramState& s = g_State;
  // A poll held back here does not use up the minute.
  if (s.NotSpeaking == 0 || s.DeviceIdle == 0) return;
  char now[9];
  TimeOfDayText(now);
  now[5] = '\0';
  // The repeats end an hour after the first ring, or once the last ring of that hour
  // has been played.
  if (s.AlarmRepeating && (s.NextRepeatAfter >= kAlarmRepeatSpan || MinutesSinceFirstRing(now) >= kAlarmRepeatSpan))
    EndRepeats();
  if (std::strcmp(now, s.LastAlarmCheck) == 0) return;
  CopyText(s.LastAlarmCheck, kAlarmTimeSize, now);
  if (std::strcmp(now, s.settings.AlarmTime) == 0) {
    if (s.settings.AlarmRepeat > 0) BeginRepeats(now);
    Ring();
    return;
  }
  // A repeat whose minute was held back (speech, another ring) rings at the next poll.
  if (s.AlarmRepeating && MinutesSinceFirstRing(now) >= s.NextRepeatAfter) {
    while (s.NextRepeatAfter <= MinutesSinceFirstRing(now)) s.NextRepeatAfter += s.settings.AlarmRepeat > 0 ? s.settings.AlarmRepeat : kAlarmRepeatSpan;
    Ring();
  }
}

int StopAlarm() {
  ProgramState& s = g_State;
  int stopped = 0;
  // DeviceIdle is 0 only while the ring is being started or played; a ring whose
  // failure box is open has no device yet and is left to its box.
  if (s.DeviceIdle == 0 && s.hWaveOut) {
    StopPlayback();
    s.DeviceIdle = 1;
    s.StepDue = 1;
    stopped = 1;
  }
  s.TimeAfterRing = 0;
  if (s.AlarmRepeating) stopped = 1;
  EndRepeats();
  return stopped;
}

void RingEnded() {
  ProgramState& s = g_State;
  if (!s.TimeAfterRing) return;
  s.TimeAfterRing = 0;
  SpeakTimeAfterRing();
}
