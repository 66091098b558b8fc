// The alarm clock: one play in the alarm minute, in turn with speech.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/inspection.h"
#include "tests/support/harness.h"

namespace {

using testbench::ProgramTest;
using Strings = std::vector<std::string>;

class Alarm : public ProgramTest {
 protected:
  // English voices of `wordMs`, a ring of `ringMs`, the alarm at `time`.
  void SetUpAlarm(const std::string& time, int wordMs = 300, int ringMs = 3'000, int enabled = 1,
                  const std::string& extra = "[Miscellaneous]\nNoTimeAtStartUp=1\n", int interval = 0) {
    MakeVoices(1u << kEnglish, wordMs);
    ring = root + "/ring.wav";
    testbench::WriteFile(ring, testbench::WaveBytes(ringMs));
    WriteSettings("[General]\nLanguage=1\nInterval=" + std::to_string(interval) + "\n[Alarm]\nAlarm_Enabled=" +
                  std::to_string(enabled) + "\nAlarm_Wave=" + ring + "\nAlarm_Time=" + time + "\n" + extra);
  }
  std::vector<SimWaveDevice::Playback> Rings() const {
    std::vector<SimWaveDevice::Playback> out;
    for (const auto& p : sim.Wave().Playbacks())
      if (p.file == ring) out.push_back(p);
    return out;
  }
  std::vector<SimWaveDevice::Playback> Words() const {
    std::vector<SimWaveDevice::Playback> out;
    for (const auto& p : sim.Wave().Playbacks())
      if (p.file != ring) out.push_back(p);
    return out;
  }
  std::string ring;
};

TEST_F(Alarm, RingsOnceWithinTheFirstPollOfTheMinute) {
  SetUpAlarm("07:00");
  StartAt(6, 59, 30);
  int64_t minuteStart = sim.MsAtClock(7, 0, 0);
  sim.StopAtClock(7, 3, 0);
  Run();
  auto rings = Rings();
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_GE(rings[0].startMs, minuteStart);
  EXPECT_LT(rings[0].startMs, minuteStart + 6'667);
  EXPECT_EQ(rings[0].endMs - rings[0].startMs, 3'000);
  EXPECT_EQ(LiveMemoryBlocks(), 0);
}

TEST_F(Alarm, WaitsForAnAnnouncementThatRunsIntoTheAlarmMinute) {
  // _itis _6 _50 _9 at 06:59:58, four words of 1.25 s: speech until 07:00:03.
  SetUpAlarm("07:00", 1'250, 3'000, 1, "");
  StartAt(6, 59, 58);
  sim.StopAtClock(7, 2, 0);
  Run();
  auto words = Words();
  ASSERT_EQ(words.size(), 4u);
  auto rings = Rings();
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_GE(rings[0].startMs, words.back().endMs);
  EXPECT_LE(rings[0].startMs, words.back().endMs + 6'667);
}

TEST_F(Alarm, AnAnnouncementLastingIntoTheNextMinuteMeansNoAlarmThatDay) {
  SetUpAlarm("07:00", 16'000, 3'000, 1, "");  // 64 s of speech from 06:59:58
  StartAt(6, 59, 58);
  sim.StopAtClock(7, 5, 0);
  Run();
  EXPECT_EQ(Words().size(), 4u);
  EXPECT_TRUE(Rings().empty());
}

TEST_F(Alarm, AClickDuringTheRingIsSpokenAfterIt) {
  SetUpAlarm("07:00", 300, 5'000);
  StartAt(6, 59, 50);
  int64_t clickAt = -1;
  sim.AtClock(7, 0, 8, [&] {
    clickAt = sim.NowMs();
    sim.Click(IDC_SPEAK);
  });
  sim.StopAtClock(7, 1, 0);
  Run();
  auto rings = Rings();
  auto words = Words();
  ASSERT_EQ(rings.size(), 1u);
  ASSERT_LT(rings[0].startMs, clickAt);
  ASSERT_GT(rings[0].endMs, clickAt);
  ASSERT_EQ(words.size(), 3u);  // composed at 07:00:08: "it is seven o'clock"
  EXPECT_GE(words[0].startMs, rings[0].endMs);
  EXPECT_LE(words[0].startMs, rings[0].endMs + 2);
  EXPECT_EQ(Played(), (Strings{"ring.wav", "en_itis.wav", "en_7.wav", "en_oclck.wav"}));
}

TEST_F(Alarm, DisabledAlarmPlaysNothing) {
  SetUpAlarm("07:00", 300, 3'000, 0);
  StartAt(6, 59, 30);
  sim.StopAtClock(7, 3, 0);
  Run();
  EXPECT_TRUE(Rings().empty());
}

struct WhenCase {
  const char* alarmTime;
  int twelveHour;
  int startHour, startMinute;
  bool rings;
};

class AlarmWhen : public Alarm, public ::testing::WithParamInterface<WhenCase> {};

TEST_P(AlarmWhen, ComparesTheTwentyFourHourTime) {
  const WhenCase& c = GetParam();
  SetUpAlarm(c.alarmTime, 300, 1'000, 1,
             "[Miscellaneous]\nNoTimeAtStartUp=1\n[General]\nTwelve-Hour-Display=" + std::to_string(c.twelveHour) +
                 "\n");
  StartAt(c.startHour, c.startMinute, 30);
  sim.StopAfterMs(90'000);
  Run();
  EXPECT_EQ(Rings().size(), c.rings ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(MidnightAndNoon, AlarmWhen,
                         ::testing::Values(WhenCase{"00:00", 0, 23, 59, true}, WhenCase{"00:00", 1, 23, 59, true},
                                           WhenCase{"12:00", 1, 11, 59, true}, WhenCase{"12:00", 1, 23, 59, false},
                                           WhenCase{"12:00", 0, 23, 59, false}));

TEST_F(Alarm, AMissingFileGivesOneMessageADayAndSpeechGoesOn) {
  SetUpAlarm("07:00", 300, 1'000, 1, "[Miscellaneous]\nNoTimeAtStartUp=1\nNoMessageOnError=0\n");
  StartAt(6, 59, 30);
  sim.At(1'000, [&] { std::filesystem::remove(ring); });  // gone after start-up
  int64_t alarmMinute = sim.MsAtClock(7, 0, 0);
  int64_t clickAt = sim.MsAtClock(7, 0, 30);
  sim.At(clickAt, [&] { sim.Click(IDC_SPEAK); });
  sim.StopAfterMs(sim.MsAtClock(7, 2, 0) + 86'400'000);  // into the next day
  Run();
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);  // today and tomorrow
  EXPECT_EQ(boxes[0].text, "Failed to open file\n" + ring);
  EXPECT_GE(boxes[0].ms, alarmMinute);
  EXPECT_LT(boxes[0].ms, alarmMinute + 6'667);
  EXPECT_GE(boxes[1].ms, alarmMinute + 86'400'000);
  EXPECT_EQ(Words().size(), 3u);  // "it is seven thirty", spoken after the box closed
  EXPECT_GT(Words()[0].startMs, clickAt - 1);
  EXPECT_EQ(g_State.DeviceIdle, 1);
}

TEST_F(Alarm, SettingTheAlarmToAnExaminedMinuteWaitsForTheNextDay) {
  SetUpAlarm("08:00");
  StartAt(7, 0, 5);
  sim.AtClock(7, 0, 40, [&] { CopyText(g_State.settings.AlarmTime, kAlarmTimeSize, "07:00"); });
  int64_t nextDay = sim.MsAtClock(7, 0, 0);  // 07:00 has passed today: tomorrow's
  sim.StopAfterMs(nextDay + 60'000);
  Run();
  auto rings = Rings();
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_GE(rings[0].startMs, nextDay);
}

}  // namespace
