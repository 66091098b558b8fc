// The requests of a later start to the running clock: --stop-alarm, and the message when the running clock does not answer.
#include "app/running_clock.h"

#include <cstdio>

#include "app/command_line.h"
#include "platform/desktop/qt/qt_single_clock.h"

void ReportUnanswered(const char* what, const std::string& reason) {
  if (!reason.empty()) std::fprintf(stderr, "hourherald: %s but cannot be reached: %s\n", what, reason.c_str());
  else std::fprintf(stderr, "hourherald: %s but did not answer within %d s\n", what, kRunningClockAnswerMs / 1000);
}

int StopRunningAlarm() {
  SingleClock single;
  switch (single.Claim()) {
    case SingleClock::Role::First:
      std::fprintf(stderr, "hourherald: no clock is running, so there is no alarm to stop\n");
      return kExitFailure;
    case SingleClock::Role::Alone:
      std::fprintf(stderr, "hourherald: the running clock cannot be reached\n");
      return kExitFailure;
    case SingleClock::Role::Second: break;
  }
  std::string reason;
  if (single.Ask(SingleClock::kStopAlarm, SingleClock::kStopped, kRunningClockAnswerMs, &reason)) return kExitSuccess;
  ReportUnanswered("a clock is running", reason);
  return kExitFailure;
}
