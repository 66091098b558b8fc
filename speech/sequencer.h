// Announcement triggers and the word sequencer, driven by the tick timer.
//
// Flags (ProgramState): StepDue lets the sequencer take its next step; DeviceIdle is 0
// while the alarm sound plays; NotSpeaking is 0 while an announcement is spoken. A
// completed or failed playback sets StepDue and DeviceIdle again.
#pragma once

#include "platform/api.h"

// Sets TICK_TIMER of the main window to `elapseMs`, or with kMinuteTick to come at
// the start of each minute of the wall clock; on failure shows "No timer available!"
// and returns 0.
int StartTickTimer(UINT elapseMs);
// At start-up, before the first tick: the minute the program starts in counts as
// examined by the interval trigger, so that only the start-up announcement (unless
// NoTimeAtStartUp) speaks in it, and the next multiple of Interval speaks next.
void SkipStartMinute();
// The button trigger: a new announcement unless one is under way.
void SpeakButtonClicked();
// The time spoken after a ring of the alarm (SpeakAfterAlarm): a new announcement
// unless one is under way or waiting, spoken like a click's, during calls as well.
void SpeakTimeAfterRing();
// The interval trigger, on every tick before SpeakNextWord.
void CheckInterval();
// Whether the interval trigger would speak at `minute` (0..59) of the hour, as far as
// can be told ahead: Interval, quiet hours and a call as they are now.
int IntervalSpeaksAt(int minute);
// On LEAD_TIMER: the interval announcement of the minute about to begin, started
// ahead of it by the wave device's start lead, so that its first sample is heard as
// the minute begins. Only in the last second before a minute whose interval
// announcement is due, with nothing spoken, played or waiting; otherwise nothing
// happens and the minute's own tick decides as always. The minute then counts as
// examined by the interval trigger, so it is not spoken twice.
void StartIntervalAhead();
// One step of the sequencer, on every tick.
void SpeakNextWord();
// The tick runs at the fast rate only while a step is due, so that the sequencer
// costs nothing while a word plays or a box waits. Called after a playback ended
// (MM_WOM_DONE) or an alarm attempt: when StepDue and DeviceIdle are set and an
// announcement is pending or under way, re-arms the fast tick, so its next word
// follows one fast tick after the previous one's end.
void ArmTickForDueStep();
