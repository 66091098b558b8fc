// --help, --version and wrong command lines of the real program.
#include <gtest/gtest.h>

#include "tests/app/command_line/cli_support.h"

namespace cli_test {
namespace {

// Runs the real program with command lines that it answers with text and an exit status, without
// showing the clock. Help and version must end with status 0 and write to standard output; a wrong
// command line must end with status 2 and write only to standard error. The tests use one new,
// empty folder both as working directory and as settings folder, so the answers can't depend on
// voices or settings there. The clock is set to kTime, except in the test that watches the loaded
// libraries.
constexpr const char* kTime = "2024-03-05 07:09:20";

TEST(Options, HelpDescribesEveryOptionAndExitsZero) {
  for (const char* option : {"--help", "-h"}) {
    TempFolder home;
    RunResult run = RunProgram({{option}, home.Path(), home.Path(), kTime});
    EXPECT_EQ(run.status, 0) << option;
    EXPECT_EQ(run.err, "") << option;
    // With the start position 0, rfind can match only at the very beginning, so the result 0 means
    // that the output starts with this text.
    EXPECT_EQ(run.out.rfind("Usage: hourherald ", 0), 0u) << run.out;
    for (const char* named : {"--speak", "--dry-run", "--check-voices [DIR]", "--play FILE", "--version"})
      EXPECT_NE(run.out.find(named), std::string::npos) << option << " does not name " << named;
  }
}

// The options' program reads the interface's catalogue with Qt only for a language
// other than English: an English run loads neither Qt nor fontconfig (what the dynamic
// loader reports with LD_DEBUG=files), a German one loads the catalogue's module, and
// with it both, and answers in German.
TEST(Options, OnlyALanguageOtherThanEnglishLoadsTheToolkit) {
  struct LanguageCase {
    const char* lang;
    const char* usage;  // how --help begins
    bool toolkit;       // Qt Core and the catalogue's module are loaded
  };
  // LANG is set by the request, which RunProgram applies after its own "C". LANGUAGE is emptied
  // because RunProgram passes on the caller's value, which could otherwise choose another
  // language.
  for (const LanguageCase& c : {LanguageCase{"C.UTF-8", "Usage: hourherald ", false},
                                LanguageCase{"de_DE.UTF-8", "Aufruf: hourherald ", true}}) {
    TempFolder home;
    // The empty time keeps libfaketime out of this run. The loader's report goes to standard
    // error, which is why err is searched here and not expected to be empty.
    RunResult run = RunProgram(
        {{"--help"}, home.Path(), home.Path(), "", {{"LANG", c.lang}, {"LANGUAGE", ""}, {"LD_DEBUG", "files"}}});
    EXPECT_EQ(run.status, 0) << c.lang;
    EXPECT_EQ(run.out.rfind(c.usage, 0), 0u) << c.lang << ": " << run.out;
    // Comparing with the flag tests both directions: the library must be reported in the German
    // run and must be absent from the English one. The catalogue's module is looked for without
    // "file=", so that a folder path may stand before its name.
    EXPECT_EQ(run.err.find("file=libQt6Core") != std::string::npos, c.toolkit) << c.lang;
    EXPECT_EQ(run.err.find("hourherald-catalogue.so") != std::string::npos, c.toolkit) << c.lang;
    EXPECT_EQ(run.err.find("file=libfontconfig") != std::string::npos, c.toolkit) << c.lang;
  }
}

// The folder holds no voices, and speaking from such a folder ends with status 1, so status 0
// shows that --speak was not carried out.
TEST(Options, HelpWinsOverOtherOptions) {
  TempFolder home;
  RunResult run = RunProgram({{"--speak", "--help"}, home.Path(), home.Path(), kTime});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Usage: hourherald ", 0), 0u);
}

TEST(Options, VersionIsTheProjectVersion) {
  TempFolder home;
  RunResult run = RunProgram({{"--version"}, home.Path(), home.Path(), kTime});
  EXPECT_EQ(run.status, 0);
  // The whole output is compared, so nothing may follow the version but one line end.
  EXPECT_EQ(run.out, std::string("hourherald ") + HH_PROJECT_VERSION + "\n");
  EXPECT_EQ(run.err, "");
}

// The problem is written without the leading "hourherald: " and without the line end; the test
// adds both.
struct WrongCommandLine {
  std::vector<std::string> arguments;
  std::string problem;  // the first line on standard error
};

void PrintTo(const WrongCommandLine& c, std::ostream* out) {
  for (const std::string& argument : c.arguments) *out << argument << ' ';
}

class WrongCommandLines : public ::testing::TestWithParam<WrongCommandLine> {};

// Standard error is compared in full, so a new option in the program's short usage, or just
// another line break in it, has to be repeated in the text below.
TEST_P(WrongCommandLines, PrintShortUsageOnStandardErrorAndExitTwo) {
  const WrongCommandLine& c = GetParam();
  TempFolder home;
  RunResult run = RunProgram({c.arguments, home.Path(), home.Path(), kTime});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "hourherald: " + c.problem +
                         "\n"
                         "Usage: hourherald [--voices DIR] [--speak [--dry-run] | --check-voices [DIR] | --play FILE | "
                         "--stop-alarm |\n"
                         "                   --snooze | --help | "
                         "--version]\n"
                         "Try 'hourherald --help' for more information.\n");
}

// No name function is given, so the cases are numbered by position and a failure is recognised by
// the arguments that PrintTo writes. Some rows fix which argument gets the blame: in
// "--check-voices a b" the first name is taken as the folder and only 'b' is unexpected. An empty
// value, as in "--play=", counts as a missing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongCommandLines,
    ::testing::Values(WrongCommandLine{{"--loud"}, "unknown option '--loud'"},
                      WrongCommandLine{{"-x"}, "unknown option '-x'"},
                      WrongCommandLine{{"--speak", "--loud"}, "unknown option '--loud'"},
                      WrongCommandLine{{"now"}, "unexpected argument 'now'"},
                      WrongCommandLine{{"--dry-run"}, "--dry-run goes with --speak"},
                      WrongCommandLine{{"--play"}, "option '--play' needs a FILE"},
                      WrongCommandLine{{"--play="}, "option '--play' needs a FILE"},
                      WrongCommandLine{{"--speak=1"}, "option '--speak' takes no value"},
                      WrongCommandLine{{"--speak", "--play", "a.wav"},
                                       "choose one of --speak, --check-voices, --play, --stop-alarm and --snooze"},
                      WrongCommandLine{{"--stop-alarm", "--speak"},
                                       "choose one of --speak, --check-voices, --play, --stop-alarm and --snooze"},
                      WrongCommandLine{{"--stop-alarm=now"}, "option '--stop-alarm' takes no value"},
                      WrongCommandLine{{"--snooze", "--stop-alarm"},
                                       "choose one of --speak, --check-voices, --play, --stop-alarm and --snooze"},
                      WrongCommandLine{{"--snooze=5"}, "option '--snooze' takes no value"},
                      WrongCommandLine{{"--check-voices", "a", "b"}, "unexpected argument 'b'"},
                      WrongCommandLine{{"--check-voices", "--dry-run"}, "--dry-run goes with --speak"},
                      WrongCommandLine{{"--voices"}, "option '--voices' needs a DIR"},
                      WrongCommandLine{{"--voices="}, "option '--voices' needs a DIR"},
                      WrongCommandLine{{"--voices", "a", "--voices", "b"}, "option '--voices' is given twice"},
                      WrongCommandLine{{"--voices", "a", "--play", "x.wav"},
                                       "--voices goes with the clock, --speak and --check-voices"},
                      WrongCommandLine{{"--voices", "a", "--check-voices", "b"},
                                       "give the folder to --check-voices or to --voices, not to both"}));

}  // namespace
}  // namespace cli_test
