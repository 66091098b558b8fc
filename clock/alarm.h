// The alarm clock: rings once each time the clock reaches AlarmTime, and with
// AlarmRepeat again every few minutes until it is stopped.
//
// It rings with AlarmWave, or with the built-in sound when that file cannot be played
// or is not heard; the failure is then shown whatever NoMessageOnError says. An alarm
// held back by speech or a sound rings when the program is free, up to an hour late.
// While it repeats the system menu starts with "Stop alarm" and the speak button says
// so; with SpeakAfterAlarm the time is spoken after each ring that was heard.
#pragma once

// One poll, on every tick while AlarmEnabled (at each new minute, and on the fast
// ticks of speech, so that an alarm held back rings as soon as speech ends). Waits while an announcement is spoken
// or a sound plays; examines each hh:mm once.
void CheckAlarm();
// After FinishPlayback of any sound: `heard` is its result. Ends the alarm when its
// sound was heard (and has the time spoken after it when asked); otherwise rings the
// built-in sound (or leaves the alarm due for the next poll).
void AlarmSoundEnded(int heard);
// At start-up: an alarm that is on but whose file is missing says so in a box, whatever
// NoMessageOnError says; it stays on and rings with the built-in sound while the file
// is missing.
void ReportMissingAlarmFile();
// On every tick while the alarm is off: a due or held alarm is dropped.
void ForgetAlarm();
// Stops a ring under way and the repeats; the next day's alarm still rings. Returns 1
// when there was something to stop.
int StopAlarm();
// Stops the ring sounding now; it rings again Snooze_Minutes later (as often as it is
// snoozed, within the hour after its time). Returns 1 when a ring was snoozed, 0 when
// none sounds or Snooze_Minutes is 0.
int SnoozeAlarm();
// Whether SnoozeAlarm would snooze a ring now.
int AlarmCanSnooze();
// Whether any of the alarms is on.
int AnyAlarmEnabled();
// Whether an alarm that is on has its time at hh:mm of today.
int AlarmRingsAt(int hour, int minute);
// Gives the speak button "Stop alarm" while the alarm repeats, else the question of
// the current Language.
void LabelSpeakButton();
