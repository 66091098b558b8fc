// The alarm clock: the ring in the alarm minute, its repeats, and the time after it.
//
// CheckAlarm runs on every alarm poll. It rings once in the alarm minute; with
// AlarmRepeat n it rings again every n minutes until StopAlarm, for at most an hour
// after the alarm time, and while it repeats the system menu starts with "Stop alarm"
// and the speak button says so. With SpeakAfterAlarm the time is spoken after each
// ring that played to its end.
#pragma once

void CheckAlarm();
// Stops a ring under way and the repeats; the next day's alarm still rings. Returns 1
// when there was something to stop.
int StopAlarm();
// The window procedure calls this when the ring's sound has ended (its MM_WOM_DONE).
void RingEnded();
// Gives the speak button "Stop alarm" while the alarm repeats, else the question of
// the current Language.
void LabelSpeakButton();
