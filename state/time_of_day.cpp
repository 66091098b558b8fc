// The hour and minute of the current time, and the 12-hour clock's hour.
#include "state/time_of_day.h"

#include "state/program_state.h"

void ReadHourAndMinute(int* hour, int* minute) {
  char now[kTimeTextSize];
  TimeOfDayText(now);
  *hour = (now[0] - '0') * 10 + (now[1] - '0');
  *minute = (now[3] - '0') * 10 + (now[4] - '0');
}

int TwelveHourOf(int hour) {
  hour %= 12;
  return hour == 0 ? 12 : hour;
}
