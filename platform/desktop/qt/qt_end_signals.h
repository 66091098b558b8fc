// Ends the clock on a termination signal (SIGTERM, SIGINT, SIGHUP) as its window's "Close" does.
//
// The handler only writes the signal's number into a pipe; a QSocketNotifier on the
// thread of the QCoreApplication reads it and hands the core InputEnd for the main
// window, so the sound stops, the program's own loop ends and every destructor runs
// (the single-clock socket among them is removed). A signal that comes before the
// main window exists is acted upon as soon as it does. While an EndOnSignals lives
// the three signals no longer end the process at once; its destructor gives them
// their default action back. One at a time.
#pragma once

#include <memory>

class EndOnSignals {
 public:
  EndOnSignals();  // needs the QCoreApplication
  ~EndOnSignals();
  EndOnSignals(const EndOnSignals&) = delete;
  EndOnSignals& operator=(const EndOnSignals&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
