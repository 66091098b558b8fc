// The alarm clock: rings once each time the clock reaches AlarmTime.
//
// It rings with AlarmWave, or with the built-in sound when that file cannot be played
// or is not heard; the failure is then shown whatever NoMessageOnError says. An alarm
// held back by speech or a sound rings when the program is free, up to an hour late.
#pragma once

// One poll, on ALARM_TIMER while AlarmEnabled. Waits while an announcement is spoken
// or a sound plays; examines each hh:mm once.
void CheckAlarm();
// After FinishPlayback of any sound: `heard` is its result. Ends the alarm when its
// sound was heard; otherwise rings the built-in sound (or leaves the alarm due for
// the next poll).
void AlarmSoundEnded(int heard);
// On ALARM_TIMER while the alarm is off: a due or held alarm is dropped.
void ForgetAlarm();
