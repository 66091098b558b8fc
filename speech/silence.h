// When interval and start-up announcements stay silent: in the quiet hours, and
// during a call (a stream of the sound server whose role is "phone").
//
// Only these two triggers ask. The speak button, --speak, the alarm and the time
// spoken after it always sound: they are asked for, or meant to wake.
#pragma once

#include "state/time_of_day.h"  // MinuteOfDay gives the minutes that InQuietRange takes

// 1 when `minute` lies in the range from `from` up to, not including, `until`; a
// range whose end comes before its start passes midnight; equal ends hold no minute.
int InQuietRange(int minute, int from, int until);
// 1 when QuietHoursEnabled and the clock's minute lies in QuietFrom..QuietUntil.
int InQuietHours();
// The same for the minute of the day `minuteOfDay` (0..1439).
int InQuietHoursAt(int minuteOfDay);
// 1 when SilentDuringCalls and the sound server has a call under way.
int SilencedByCall();
// 1 when an interval or start-up announcement must not be spoken now.
int ScheduledSpeechSilenced();
