// What a later start asks of the clock that is already running (platform/desktop/qt/qt_single_clock.h), and how it says that no answer came.
#pragma once

#include <string>

#include "platform/api.h"

// The requests of a later start to the running clock (SingleClock::Request), each line
// and its answer: "raise" brings the window to the front, "stop-alarm" stops the alarm,
// "snooze" snoozes it, answered "not-ringing" when no alarm rings.
constexpr const char* kRaise = "raise";
constexpr const char* kRaised = "raised";
constexpr const char* kStopAlarm = "stop-alarm";
constexpr const char* kStopped = "stopped";
constexpr const char* kSnooze = "snooze";
constexpr const char* kSnoozed = "snoozed";
constexpr const char* kNotRinging = "not-ringing";

// How long a later start waits for the running clock to answer; a clock just
// starting on a busy machine listens only once its toolkit is up.
constexpr int kRunningClockAnswerMs = 10000;

// A later start that the running clock did not answer says why on standard error, in
// the interface's language: the cause the running clock gave (`reason`, with string
// `unreachable`), or the time waited when it is empty (string `silent`).
void ReportUnanswered(UINT unreachable, UINT silent, const std::string& reason);

// One of the string table's texts on standard error.
void Report(UINT id);

// --stop-alarm: asks the running clock to stop its alarm. 0 when it answered; 1 when
// no clock runs, it cannot be reached or it did not answer (said on standard error).
int StopRunningAlarm();

// --snooze: asks the running clock to snooze its ringing alarm. 0 when it did; 1 when
// no clock runs, nothing rings, or it cannot be reached (said on standard error).
int SnoozeRunningAlarm();
