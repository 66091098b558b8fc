// The hour and minute of the current time, and the 12-hour clock's hour.
//
// The program reads the time as the text "hh:mm:ss" of TimeOfDayText; these helpers
// say once where in that text the hour and the minute are.
#pragma once

// Reads the current hour (0..23) and minute (0..59).
void ReadHourAndMinute(int* hour, int* minute);
// The hour of `hour` (0..23) on a 12-hour clock: 12 for 0 and 12, 1..11 otherwise.
int TwelveHourOf(int hour);
