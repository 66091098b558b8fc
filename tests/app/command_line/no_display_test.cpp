// The clock started where it can show no window: a plain message and exit status 1,
// where the toolkit alone would abort with a core dump.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/command_line/cli_support.h"

namespace cli_test {
namespace {

struct NoDisplayCase {
  const char* name;
  const char* display;  // "" counts as not set
  const char* reason;   // the message's first line, after "hourherald: the clock cannot show its window: "
};

class ClockWithoutDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(ClockWithoutDisplay, SaysWhyAndEndsWithStatusOne) {
  const NoDisplayCase& c = GetParam();
  TempFolder home, runtime;  // made private (0700), as a runtime folder must be
  WriteSettings(home.Path(), "[General]\nLanguage=1\n");
  RunResult run = RunProgram({{},
                              GeneratedVoiceFolder(),
                              home.Path(),
                              "",
                              {{"DISPLAY", c.display},
                               {"WAYLAND_DISPLAY", ""},
                               {"QT_QPA_PLATFORM", "xcb"},
                               {"XDG_RUNTIME_DIR", runtime.Path()}}});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 1) << "a status of -1 is a signal, such as an abort\n" << run.err;
  EXPECT_NE(run.err.find(std::string("hourherald: the clock cannot show its window: ") + c.reason + "\n" +
                         "hourherald: \"hourherald --speak\" says the time without a window\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("Reinstalling"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockWithoutDisplay,
    ::testing::Values(NoDisplayCase{"NoDisplaySet", "",
                                    "there is no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
                      NoDisplayCase{"ADisplayNobodyServes", ":4242",
                                    "Qt could use no window system (DISPLAY=:4242, WAYLAND_DISPLAY not set)"}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace cli_test
