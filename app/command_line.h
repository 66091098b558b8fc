// The command line of the desktop program, and the options that run without the clock's window.
//
// With no arguments the program is the clock (WinMain). Each option does one thing
// and ends:
//   --speak               speaks the current time once, as the clock's button would
//   --speak --dry-run     prints the file of each word --speak would play, plays nothing
//   --voices DIR          (with the clock, --speak, --check-voices) DIR is the only voice folder
//   --check-voices [DIR]  tells per language whether its voice files are all in DIR
//   --play FILE           plays one WAV file as the alarm would
//   --stop-alarm          asks the running clock to stop its alarm
//   --snooze              asks the running clock to snooze its ringing alarm
//   --help, --version
// Exit statuses: 0 success, 1 failure (kExitFailure), 2 a wrong command line
// (kExitUsage).
//
// SpeakOnce, ListSpokenFiles and PlayOnce run the clock's own procedures on the
// installed back end, whose message boxes the caller routes to standard error; they
// return when their work is done and leave no window behind. CheckVoices needs no
// back end.
#pragma once

#include <cstdio>
#include <string>

#include "platform/api.h"

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

enum class CommandAction {
  Clock,        // no arguments: the talking clock
  Speak,        // --speak
  DryRun,       // --speak --dry-run
  CheckVoices,  // --check-voices [DIR]
  Play,         // --play FILE
  StopAlarm,    // --stop-alarm
  Snooze,       // --snooze
  Help,         // --help (or -h)
  Version,      // --version
  Invalid,      // anything else
};

struct CommandLine {
  CommandAction action = CommandAction::Clock;
  std::string operand;  // DIR of --check-voices (empty: the current directory); FILE of --play
  std::string problem;  // Invalid only: what is wrong, e.g. "unknown option '--loud'"
  std::string voices;   // DIR of --voices: the only voice folder
  bool voicesGiven = false;
};

// Reads argv[1..argc-1]. An option's value may follow it ("--play FILE") or be
// joined to it ("--play=FILE"); DIR is taken from the next argument only when that
// does not start with "-". --help and --version win over everything else.
CommandLine ParseCommandLine(int argc, const char* const* argv);

void PrintHelp(std::FILE* out);
void PrintVersion(std::FILE* out);  // "hourherald 1.0.0"
// The problem and a one-line usage summary.
void PrintUsage(std::FILE* out, const std::string& problem);

// --speak: the clock's start-up steps (settings, language scan), then one
// announcement through ComposePhrase, the sequencer and the wave player; returns
// when the last word has ended. 0 when every word was played; 1 when no language
// is available, no timer could be set, or a word could not be played (the others
// are still spoken).
int SpeakOnce(HINSTANCE instance);
// --speak --dry-run: the same start-up steps, then one line on `out` per word of
// the announcement due now, naming its file ("en_itis.wav"). 0, or 1 when no
// language is available.
int ListSpokenFiles(HINSTANCE instance, std::FILE* out);
// --play: PlayWave on `path` as the alarm calls it, waiting for the sound's end.
// Every failure is reported through a message box, whatever NoMessageOnError says.
// 0 when the sound was played, 1 otherwise.
int PlayOnce(HINSTANCE instance, const char* path);
// --check-voices: per language "complete" or the files missing from `folder`, on
// `out`; what is wrong with the folder itself (does not exist, is not a folder, cannot
// be read, too long) on `errors`; 0 when at least one language is complete, else 1.
// With an empty `folder`, every folder the clock searches, in its order, each with
// what is wrong with it or its languages, then the folder the clock would use, all on
// `out`; 0 when there is one, else 1.
int CheckVoices(HINSTANCE instance, const char* folder, std::FILE* out, std::FILE* errors);
