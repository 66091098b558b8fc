// When the wave device is kept ready for a sound: pointing at the speak button, its
// keyboard focus, and an announcement or alarm due at the next minute; and the
// cool-down that lets the sound server sleep otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wave_readiness.h"
#include "tests/support/harness.h"

// Found by the test framework's printer for the type's namespace.
void PrintTo(const SimWaveDevice::ReadyPeriod& p, std::ostream* out) {
  *out << "[" << p.fromMs << ", " << p.untilMs << ")";
}

namespace {

using testbench::ProgramTest;
using Period = SimWaveDevice::ReadyPeriod;

class Readiness : public ProgramTest {
 protected:
  // The ready periods up to the end of the run, relative to the start.
  std::vector<Period> Periods() const { return sim.Wave().ReadyPeriods(sim.NowMs()); }
};

const char* kQuietEnglish =
    "[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\nNoMessageOnError=1\n";

// The ways a user comes to the speak button before pressing it: the device is ready
// from the moment they arrive, the press is heard on the ready stream, and it cools
// down a few seconds after they leave. Each case leaves the button at 15 s.
struct ArrivalCase {
  const char* id;
  void (*arrive)(SimBackend&);
  void (*press)(SimBackend&);
  void (*leave)(SimBackend&);
};

const ArrivalCase kArrivals[] = {
    {"Pointer", [](SimBackend& sim) { sim.Point(IDC_SPEAK, true); }, [](SimBackend& sim) { sim.Click(IDC_SPEAK); },
     [](SimBackend& sim) { sim.Point(IDC_SPEAK, false); }},
    {"KeyboardFocus", [](SimBackend& sim) { sim.KeyboardFocus(IDC_SPEAK, true); },
     [](SimBackend& sim) {
       SetFocus(g_State.hwndSpeakButton);
       sim.Key(VK_SPACE);
     },
     [](SimBackend& sim) { sim.KeyboardFocus(IDC_SPEAK, false); }},
};

class Arrival : public Readiness, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(Arrival, ReadiesTheDeviceUntilAFewSecondsAfterLeaving) {
  const ArrivalCase& c = GetParam();
  {
    MakeVoices();
    WriteSettings(kQuietEnglish);
    StartAt(9, 4, 50);
    sim.At(10'000, [&] { c.arrive(sim); });
    sim.At(12'000, [&] { c.press(sim); });
    sim.At(15'000, [&] { c.leave(sim); });
    sim.StopAfterMs(30'000);
    EXPECT_EQ(Run(), 0);

    const auto& plays = sim.Wave().Playbacks();
    ASSERT_EQ(plays.size(), 4u);
    for (const auto& play : plays) EXPECT_TRUE(play.ready) << play.file << " at " << play.startMs;
    EXPECT_EQ(Periods(), (std::vector<Period>{{10'000, 15'000 + kReadyCoolMs}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Readiness, Arrival, ::testing::ValuesIn(kArrivals),
                         [](const ::testing::TestParamInfo<ArrivalCase>& param) {
                           return std::string(param.param.id);
                         });

TEST_F(Readiness, APressWithoutArrivingFirstFindsTheDeviceCold) {
  MakeVoices();
  WriteSettings(kQuietEnglish);
  StartAt(9, 4, 50);
  sim.At(12'000, [&] { sim.Click(IDC_SPEAK); });
  sim.StopAfterMs(20'000);
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(sim.Wave().Playbacks().size(), 4u);
  EXPECT_FALSE(sim.Wave().Playbacks()[0].ready);
  EXPECT_TRUE(Periods().empty());
}

// The pointer and the focus are two reasons: the cool-down begins when the last ends.
// A pointer left resting on the button, or a window left active for an hour, keeps
// the server awake for kReadyLongestMs at most.
TEST_F(Readiness, CoolsDownAfterTheLastReasonAndAfterTheLongestHold) {
  MakeVoices();
  WriteSettings(kQuietEnglish);
  StartAt(9, 4, 50);
  sim.At(10'000, [&] { sim.Point(IDC_SPEAK, true); });
  sim.At(11'000, [&] { sim.KeyboardFocus(IDC_SPEAK, true); });
  sim.At(12'000, [&] { sim.Point(IDC_SPEAK, false); });
  sim.At(14'000, [&] { sim.KeyboardFocus(IDC_SPEAK, false); });
  sim.At(100'000, [&] { sim.Point(IDC_SPEAK, true); });  // and left there
  sim.StopAfterMs(400'000);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Played().empty());
  EXPECT_EQ(Periods(), (std::vector<Period>{{10'000, 14'000 + kReadyCoolMs}, {100'000, 100'000 + kReadyLongestMs}}));
}

// Ready from a second before each due minute until a few seconds after it, the first
// word on the ready device; the minutes with nothing due leave it cold.
struct DueCase {
  const char* id;
  const char* settings;
  std::vector<int> dueMinutes;  // of 9 o'clock, between 9:04:50 and 9:21:30
};

class DueMinute : public Readiness, public ::testing::WithParamInterface<DueCase> {};

TEST_P(DueMinute, ReadyAheadOfEachMinuteThatHasSomethingToSay) {
  const DueCase& c = GetParam();
  MakeVoices();
  const std::string ring = root + "/ring.wav";
  testbench::WriteFile(ring, testbench::WaveBytes(2'000));
  std::string settings = c.settings;
  if (size_t at = settings.find("RING"); at != std::string::npos) settings.replace(at, 4, ring);
  WriteSettings(settings);
  StartAt(9, 4, 50);
  std::vector<Period> expected;
  for (int minute : c.dueMinutes) {
    const int64_t at = sim.MsAtClock(9, minute, 0);
    expected.push_back(Period{at - kReadyAheadMs, at + kReadyCoolMs});
  }
  sim.StopAtClock(9, 21, 30);
  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(Periods(), expected);
  for (const auto& play : sim.Wave().Playbacks()) EXPECT_TRUE(play.ready) << play.file << " at " << play.startMs;
  EXPECT_EQ(sim.Wave().Playbacks().empty(), c.dueMinutes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Readiness, DueMinute,
    ::testing::Values(DueCase{"EveryFiveMinutes",
                              "[General]\nLanguage=1\nInterval=5\n[Miscellaneous]\nNoTimeAtStartUp=1\n",
                              {5, 10, 15, 20}},
                      DueCase{
                          "AnAlarm",
                          "[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\nNoMessageOnError=1\n"
                          "[Alarm]\nAlarm_Enabled=1\nAlarm_Wave=RING\nAlarm_Time=09:12\n",
                          {12}},
                      DueCase{"QuietHours",
                              "[General]\nLanguage=1\nInterval=5\n[Miscellaneous]\nNoTimeAtStartUp=1\n[Extras]\n"
                              "Quiet_Hours_Enabled=1\nQuiet_From=09:00\nQuiet_Until=10:00\n",
                              {}},
                      DueCase{"NothingDue", kQuietEnglish, {}}),
    [](const ::testing::TestParamInfo<DueCase>& param) { return std::string(param.param.id); });

}  // namespace
