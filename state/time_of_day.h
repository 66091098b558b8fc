// Times of day: the hour and minute of the current time, the 12-hour clock's hour,
// and the one reader of a time text, whether the program wrote it or a person typed it.
//
// The program reads the time as the text "hh:mm:ss" of TimeOfDayText and keeps its
// own times as "hh:mm"; MinuteOfDay reads those. ReadTypedTime reads what a person
// types into a time box or writes into the settings file.
#pragma once

#include <cstdint>

struct ClockReading;

// Reads the current hour (0..23) and minute (0..59).
void ReadHourAndMinute(int* hour, int* minute);
// Minutes since 1 January 1970 of a reading: as the local clock shows it, and in UTC
// (the local time less its offset). The local number repeats an hour when summer time
// ends; the UTC number goes back only when the clock is set back.
int32_t LocalMinuteNumber(const ClockReading& reading);
int32_t UtcMinuteNumber(const ClockReading& reading);
// The hour of `hour` (0..23) on a 12-hour clock: 12 for 0 and 12, 1..11 otherwise.
int TwelveHourOf(int hour);
// Minute of the day (0..1439) of a text that starts "hh:mm" (two digits each, a
// colon between, hour 0..23, minute 0..59), or -1 for any other text.
int MinuteOfDay(const char* text);
// Second of the day (0..86399) of an "hh:mm:ss" text, or 0 for any other text.
int SecondOfDay(const char* text);
// Reads `text` as a person writes a time of day. Blanks may stand around the time
// and before a suffix; letters may be in either case. Accepted:
//   hour and minute around ":", ".", "," or "h", or blanks ("7:30", "7.30", "7,30",
//   "7 30", "19h30"): the hour one or two digits, the minute exactly two;
//   three or four digits alone, HMM or HHMM ("730", "0730");
//   one or two digits alone, or before "h", the hour on the full hour ("7", "19h");
//   any of these followed by "am" or "pm" ("a.m.", "p.m." too), the hour then 1..12:
//   12 am is midnight, 12 pm noon ("7:30pm", "7:30 PM", "7:30am").
// Returns 1 and sets *hour (0..23) and *minute (0..59); returns 0 for any other text,
// an out-of-range field included ("25:00", "12:60", "13pm"), and leaves both unset.
int ReadTypedTime(const char* text, int* hour, int* minute);
