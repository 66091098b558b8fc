// The alarm clock: plays AlarmWave once when the clock reaches AlarmTime.
#pragma once

// One poll, on ALARM_TIMER while AlarmEnabled. Waits while an announcement is spoken
// or a sound plays; examines each hh:mm once.
void CheckAlarm();
