// The Alarms dialog: all nine alarms ([Alarm], [Alarm2] .. [Alarm9]) in a summary, a
// line each, and the one chosen by the alarm number box edited below it: switched on
// or off, its time, its days, its file, which "Try" plays at the alarm volume.
//
// The dialog edits copies of the alarms. "Add" goes to the first alarm not set (off
// and without a file) and switches it on; "Remove" switches the chosen alarm off and
// clears it. OK refuses an alarm that is on without an existing file (as Options
// does), else takes the copies into the settings and saves the sections of all alarms
// at once; Cancel (or Escape) changes nothing. A "Try" still playing stops whenever the
// dialog ends.
#pragma once

#include "platform/api.h"

// The dialog procedure of the "ALARMS" template.
BOOL APPALARMS(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Stops a "Try" still playing (the dialog ends, the program ends). Returns 1 when one played.
int StopAlarmTry();
// After FinishPlayback of a sound that is over: when it was a "Try", it is done and
// the button reads "Try" again. Returns 1 when it was one.
int AlarmTryEnded();
