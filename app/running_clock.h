// What a later start asks of the clock that is already running (platform/desktop/qt/qt_single_clock.h), and how it says that no answer came.
#pragma once

#include <string>

// How long a later start waits for the running clock to answer; a clock just
// starting on a busy machine listens only once its toolkit is up.
constexpr int kRunningClockAnswerMs = 10000;

// A later start that the running clock did not answer says why on standard error:
// the cause the running clock gave (`reason`), or the time waited when it is empty.
// `what` is the start's situation ("a clock is running already").
void ReportUnanswered(const char* what, const std::string& reason);

// --stop-alarm: asks the running clock to stop its alarm. 0 when it answered; 1 when
// no clock runs, it cannot be reached or it did not answer (said on standard error).
int StopRunningAlarm();
