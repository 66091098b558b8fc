// The requests of a later start to the running clock: --stop-alarm, --snooze, and the message when the running clock does not answer.
#include "app/running_clock.h"

#include <cstdio>

#include "app/command_line.h"
#include "platform/desktop/qt/qt_single_clock.h"
#include "resources/resources.h"
#include "state/program_state.h"

void ReportUnanswered(UINT unreachable, UINT silent, const std::string& reason) {
  char format[kTextSize], text[2 * kTextSize];
  LoadString(&kProgramResources, reason.empty() ? silent : unreachable, format, kTextSize);
  if (!reason.empty()) FormatText(text, sizeof text, format, reason.c_str());
  else FormatText(text, sizeof text, format, kRunningClockAnswerMs / 1000);
  std::fprintf(stderr, "hourherald: %s\n", text);
}

void Report(UINT id) {
  char text[kTextSize];
  LoadString(&kProgramResources, id, text, kTextSize);
  std::fprintf(stderr, "hourherald: %s\n", text);
}

namespace {

// Finds the running clock; false (said on standard error, `noClock` when none runs)
// when there is none to ask.
bool FindRunningClock(SingleClock& single, UINT noClock) {
  switch (single.Claim()) {
    case SingleClock::Role::First: Report(noClock); return false;
    case SingleClock::Role::Alone: Report(IDS_CLOCK_UNREACHABLE); return false;
    case SingleClock::Role::Second: break;
  }
  return true;
}

}  // namespace

int StopRunningAlarm() {
  SingleClock single(&kProgramResources);
  if (!FindRunningClock(single, IDS_NO_CLOCK_NO_ALARM)) return kExitFailure;
  std::string reason;
  if (single.Ask(kStopAlarm, kStopped, kRunningClockAnswerMs, &reason)) return kExitSuccess;
  ReportUnanswered(IDS_RUNNING_UNREACHABLE, IDS_RUNNING_SILENT, reason);
  return kExitFailure;
}

int SnoozeRunningAlarm() {
  SingleClock single(&kProgramResources);
  if (!FindRunningClock(single, IDS_NO_CLOCK_NO_SNOOZE)) return kExitFailure;
  std::string reason, answered;
  if (single.Ask(kSnooze, kSnoozed, kRunningClockAnswerMs, &reason, &answered)) return kExitSuccess;
  if (answered == kNotRinging) {
    Report(IDS_NOTHING_TO_SNOOZE);
    return kExitFailure;
  }
  ReportUnanswered(IDS_RUNNING_UNREACHABLE, IDS_RUNNING_SILENT, reason);
  return kExitFailure;
}
