// Starts announcements (button, interval, start-up) and plays them one word per step.
#include "speech/sequencer.h"

#include "resources/resources.h"
#include "sound/wave_player.h"
#include "speech/languages.h"
#include "speech/phrase.h"
#include "speech/silence.h"
#include "speech/vocabulary.h"
#include "state/message_box.h"
#include "state/program_state.h"
#include "state/time_of_day.h"

namespace {
// An interval announcement is not repeated for its minute within this time.
constexpr DWORD kRepeatGuardMs = 60'000;

// Whether an Interval above 0 announces `minute` (0..59; the full hour counts as 60).
bool OnInterval(int minute) {
  const int16_t interval = g_State.settings.Interval;
  return interval > 0 && (minute == 0 ? 60 : minute) % interval == 0;
}

// Whether the local minute `local` was announced within the repeat guard: entered
// again after a small correction of the clock across its start, it is not said twice.
bool JustAnnounced(int32_t local) {
  return local == g_State.LastAnnouncedLocal && GetTickCount() - g_State.LastAnnouncedTick < kRepeatGuardMs;
}
}  // namespace

int StartTickTimer(UINT elapseMs) {
  const UINT set = elapseMs == kMinuteTick ? SetMinuteTimer(g_State.hwndMain, TICK_TIMER)
                                           : SetTimer(g_State.hwndMain, TICK_TIMER, elapseMs, nullptr);
  if (set) {
    g_State.TickElapseMs = elapseMs;
    return 1;
  }
  ShowStringMessage(g_State.hwndMain, IDS_NO_TIMER, MB_ICONEXCLAMATION);
  return 0;
}

void SpeakButtonClicked() {
  if (g_State.PhrasePos != 0) return;
  ComposePhrase(g_State.PhraseText);
  g_State.PhraseRequested = 1;
  g_State.StepDue = 1;
  StartTickTimer(kFastTickMs);
}

void SpeakTimeAfterRing() {
  // An announcement composed while the ring played is about to say the same.
  if (g_State.PhrasePos != 0 || g_State.PhraseText[0] != '\0') return;
  ComposePhrase(g_State.PhraseText);
  g_State.PhraseRequested = 1;
  g_State.StepDue = 1;
  StartTickTimer(kFastTickMs);
}

void ArmTickForDueStep() {
  const ProgramState& s = g_State;
  // PhraseText is emptied only by the step that ends an announcement, so it is
  // non-empty from the trigger to that last step.
  if (s.StepDue && s.DeviceIdle && s.PhraseText[0] != '\0' && s.TickElapseMs != kFastTickMs)
    StartTickTimer(kFastTickMs);
}

void SkipStartMinute() {
  ClockReading now;
  ReadClock(&now);
  g_State.LastIntervalMinute = now.minute;
  g_State.LastIntervalUtc = UtcMinuteNumber(now);
}

void CheckInterval() {
  ProgramState& s = g_State;
  if (s.settings.Interval <= 0) return;
  ClockReading now;
  ReadClock(&now);
  const int minute = now.minute;
  const int32_t utc = UtcMinuteNumber(now);
  if (minute == s.LastIntervalMinute && utc == s.LastIntervalUtc) return;
  // A clock set back shows minutes again that were examined on the way up: a minute
  // is spoken only as the clock enters it going forward, at its start (where a clock
  // set back without a word, as a faked one is, is first seen). The end of summer
  // time shows the same minutes again, but the time in UTC goes on: they are spoken.
  const bool setBack = s.LastIntervalUtc >= 0 && utc < s.LastIntervalUtc && now.second != 0;
  const bool sameMinute = minute == s.LastIntervalMinute;
  s.LastIntervalMinute = static_cast<int16_t>(minute);
  s.LastIntervalUtc = utc;
  if (sameMinute || setBack) return;
  // The minute is stored before PhrasePos is tested: an announcement due while
  // another is spoken is dropped, not postponed.
  if (OnInterval(minute) && s.PhrasePos == 0) {
    const int32_t local = LocalMinuteNumber(now);
    if (JustAnnounced(local)) return;
    // Quiet hours and calls use the minute up as well: the announcement is dropped.
    if (ScheduledSpeechSilenced()) return;
    ComposePhrase(s.PhraseText);
    s.StepDue = 1;
    s.LastAnnouncedLocal = local;
    s.LastAnnouncedTick = GetTickCount();
  }
}

void StartIntervalAhead() {
  ProgramState& s = g_State;
  if (s.settings.Interval <= 0 || s.PhrasePos != 0 || s.PhraseText[0] != '\0' || s.StepDue || !s.DeviceIdle) return;
  ClockReading now, next;
  ReadClock(&now);
  // Late (the minute has begun), or the clock was changed since the timer was set.
  if (now.second != 59) return;
  // The coming minute as the clock will show it, summer time begun or ended included.
  ReadClockAhead(1000, &next);
  const int32_t utc = UtcMinuteNumber(next);
  if (utc != UtcMinuteNumber(now) + 1 || next.second > 1) return;
  const int minute = next.minute;
  if (!OnInterval(minute)) return;
  if (minute == s.LastIntervalMinute && utc == s.LastIntervalUtc) return;
  const int32_t local = LocalMinuteNumber(next);
  if (JustAnnounced(local)) return;
  if (InQuietHoursAt(next.hour * 60 + minute) || SilencedByCall()) return;
  ComposePhraseFor(s.PhraseText, next.hour, minute);
  if (s.PhraseText[0] == '\0') return;
  s.LastIntervalMinute = static_cast<int16_t>(minute);
  s.LastIntervalUtc = utc;
  s.LastAnnouncedLocal = local;
  s.LastAnnouncedTick = GetTickCount();
  s.StepDue = 1;
  SpeakNextWord();
}

int IntervalSpeaksAt(int minute) {
  if (!OnInterval(minute)) return 0;
  return ScheduledSpeechSilenced() ? 0 : 1;
}

void SpeakNextWord() {
  ProgramState& s = g_State;
  if (s.StepDue == 0 || s.DeviceIdle == 0) {
    // A pending announcement waits for the alarm sound; nothing is due until a
    // playback ends, and its completion re-arms the fast tick.
    if (s.TickElapseMs == kFastTickMs) StartTickTimer(kMinuteTick);
    return;
  }
  if (s.PhrasePos == 0) StartTickTimer(kFastTickMs);
  s.StepDue = 0;

  CopyText(s.CurrentWord, kTextSize, s.PhraseText + s.PhrasePos);
  // A call that begins during an interval or start-up announcement ends it before its
  // next word; one asked for is spoken to its end.
  if (s.CurrentWord[0] != '\0' && !s.PhraseRequested && SilencedByCall()) s.CurrentWord[0] = '\0';
  if (s.CurrentWord[0] == '\0') {
    EnableWindow(s.hwndSpeakButton, 1);
    s.PhrasePos = 0;
    s.PhraseRequested = 0;
    s.NotSpeaking = 1;
    s.PhraseText[0] = '\0';
    StartTickTimer(kMinuteTick);
    return;
  }

  // While an alarm repeats the button reads "Stop alarm" and must stay usable.
  if (!s.AlarmRepeating) EnableWindow(s.hwndSpeakButton, 0);
  s.NotSpeaking = 0;
  s.WordLen = static_cast<int16_t>(WordLength(s.CurrentWord));
  s.CurrentWord[s.WordLen] = '\0';

  // The code is looked up for every word, so a new Language applies from the next word.
  // The last word of the announcement ends as a statement does where the set holds its ending form.
  s.PhrasePos = static_cast<int16_t>(s.PhrasePos + s.WordLen);
  ChooseWordFile(s.WordFileName, s.WordFilePath, s.VoiceFolder, s.settings.Language, s.CurrentWord,
                 s.PhraseText[s.PhrasePos] == '\0');
  // While the word plays no step is due: the tick idles, under the error box PlayWave
  // may show as well, until the word's end arrives as MM_WOM_DONE, which sets StepDue
  // again and re-arms the fast tick (ArmTickForDueStep).
  StartTickTimer(kMinuteTick);
  PlayWave(s.WordFilePath, s.settings.SpeechVolume);
  if (s.StepDue) StartTickTimer(kFastTickMs);  // the word failed: the next step is due at once
}
