// Announcements: the button, interval and start-up triggers and the word sequencer.
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/inspection.h"
#include "speech/sequencer.h"
#include "tests/support/harness.h"

namespace {

using testbench::ProgramTest;
using Strings = std::vector<std::string>;

class Speaking : public ProgramTest {};

const char* kQuietEnglish =
    "[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\nNoMessageOnError=1\n";

TEST_F(Speaking, ClickAtFivePastNineSpeaksFourWordsWithAFastTick) {
  MakeVoices();
  WriteSettings(kQuietEnglish);
  StartAt(9, 4, 50);
  UINT tickDuring = 0, tickAfter = 0;
  BOOL buttonDuring = -1, buttonAfter = -1;
  sim.At(10'000, [&] { sim.Click(IDC_SPEAK); });
  sim.At(10'500, [&] {
    tickDuring = TimerElapse(g_State.hwndMain, TICK_TIMER);
    buttonDuring = IsWindowEnabled(g_State.hwndSpeakButton);
  });
  sim.At(13'000, [&] {
    tickAfter = TimerElapse(g_State.hwndMain, TICK_TIMER);
    buttonAfter = IsWindowEnabled(g_State.hwndSpeakButton);
    EXPECT_STREQ(g_State.PhraseText, "");
    EXPECT_EQ(g_State.PhrasePos, 0);
    EXPECT_EQ(g_State.NotSpeaking, 1);
  });
  sim.StopAfterMs(15'000);
  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(Played(), (Strings{"en_itis.wav", "en_9.wav", "en_o.wav", "en_5.wav"}));
  const auto& plays = sim.Wave().Playbacks();
  ASSERT_EQ(plays.size(), 4u);
  EXPECT_GE(plays[0].startMs, 10'000);
  EXPECT_LE(plays[0].startMs, 10'010);
  for (size_t i = 1; i < plays.size(); ++i) {
    EXPECT_EQ(plays[i - 1].endMs - plays[i - 1].startMs, 300);
    EXPECT_LE(plays[i].startMs - plays[i - 1].endMs, 2) << "the next word follows on the next 1 ms tick";
  }
  EXPECT_EQ(tickDuring, 1u);
  EXPECT_EQ(buttonDuring, 0);
  EXPECT_EQ(tickAfter, 5555u);
  EXPECT_EQ(buttonAfter, 1);
  EXPECT_EQ(LiveMemoryBlocks(), 0);
  EXPECT_EQ(sim.Wave().OpenStreams(), 0);
}

TEST_F(Speaking, IntervalOneSpeaksAtStartUpAndEveryMinuteEvenWithNoTimeAtStartUp) {
  MakeVoices();
  WriteSettings("[General]\nLanguage=1\nInterval=1\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  StartAt(9, 4, 50);
  sim.StopAtClock(9, 7, 30);
  Run();
  EXPECT_EQ(Played(), (Strings{"en_itis.wav", "en_9.wav", "en_o.wav", "en_4.wav",  // first tick: a new minute
                               "en_itis.wav", "en_9.wav", "en_o.wav", "en_5.wav",  //
                               "en_itis.wav", "en_9.wav", "en_o.wav", "en_6.wav",  //
                               "en_itis.wav", "en_9.wav", "en_o.wav", "en_7.wav"}));
}

TEST_F(Speaking, IntervalSevenSkipsTheFullHour) {
  MakeVoices();
  WriteSettings("[General]\nLanguage=1\nInterval=7\n[Miscellaneous]\nNoTimeAtStartUp=1\nNoItIs=1\n");
  StartAt(9, 54, 0);
  sim.StopAtClock(10, 8, 0);
  Run();
  EXPECT_EQ(Played(), (Strings{"en_9.wav", "en_50.wav", "en_6.wav",  // 09:56
                               "en_10.wav", "en_o.wav", "en_7.wav"}));  // 10:07, not 10:00
}

TEST_F(Speaking, IntervalZeroAndNoStartUpAnnouncementStaySilent) {
  MakeVoices();
  WriteSettings(kQuietEnglish);
  StartAt(9, 4, 50);
  sim.StopAtClock(9, 10, 0);
  Run();
  EXPECT_TRUE(Played().empty());
}

TEST_F(Speaking, StartUpAnnouncementUnlessSwitchedOff) {
  MakeVoices();
  WriteSettings("[General]\nLanguage=4\nInterval=0\n");
  StartAt(10, 30, 10);
  sim.StopAfterMs(5'000);
  Run();
  EXPECT_EQ(Played(), (Strings{"jp_10.wav", "jp_ji.wav", "jp_3.wav", "jp_10.wav", "jp_fun.wav", "jp_desu.wav"}));
}

TEST_F(Speaking, AnAnnouncementRunningPastTheMinuteSuppressesThatMinute) {
  MakeVoices(0x1F, 2'000);  // words of two seconds
  WriteSettings("[General]\nLanguage=1\nInterval=1\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  StartAt(9, 4, 55);  // 09:04 starts at once and lasts 8 s, past 09:05:00
  sim.StopAtClock(9, 6, 30);
  Run();
  EXPECT_EQ(Played(), (Strings{"en_itis.wav", "en_9.wav", "en_o.wav", "en_4.wav",  //
                               "en_itis.wav", "en_9.wav", "en_o.wav", "en_6.wav"}));
}

TEST_F(Speaking, AClickDuringAnAnnouncementDoesNothing) {
  MakeVoices();
  WriteSettings(kQuietEnglish);
  StartAt(9, 4, 50);
  sim.At(10'000, [&] { sim.Click(IDC_SPEAK); });
  sim.At(10'400, [&] { sim.Click(IDC_SPEAK); });  // the button is disabled now
  sim.At(10'700, [&] { SpeakButtonClicked(); });   // and the trigger itself ignores it
  sim.StopAfterMs(15'000);
  Run();
  EXPECT_EQ(Played().size(), 4u);
}

struct MissingWordCase {
  int noMessage;
  size_t boxes;
};

class MissingWord : public ProgramTest, public ::testing::WithParamInterface<MissingWordCase> {};

TEST_P(MissingWord, IsSkippedAndTheAnnouncementReachesItsEnd) {
  MakeVoices();
  RemoveVoice("en_o.wav");
  WriteSettings(std::string("[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\nNoMessageOnError=") +
                std::to_string(GetParam().noMessage) + "\n");
  StartAt(9, 4, 50);
  sim.At(10'000, [&] { sim.Click(IDC_SPEAK); });
  sim.StopAfterMs(20'000);
  // The language is found incomplete at start-up; ask for it anyway afterwards.
  sim.At(9'000, [&] { g_State.settings.Language = kEnglish; });
  Run();
  EXPECT_EQ(Played(), (Strings{"en_itis.wav", "en_9.wav", "en_5.wav"}));
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), GetParam().boxes);
  if (!boxes.empty()) {
    EXPECT_EQ(boxes[0].text, "Failed to open file\n" + voiceDir + "/en_o.wav");
    EXPECT_EQ(boxes[0].extra, "HourHerald");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
  }
  EXPECT_EQ(g_State.PhrasePos, 0);
  EXPECT_EQ(g_State.NotSpeaking, 1);
  EXPECT_EQ(g_State.DeviceIdle, 1);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutMessages, MissingWord,
                         ::testing::Values(MissingWordCase{1, 0}, MissingWordCase{0, 1}));

TEST_F(Speaking, ANewLanguageAppliesFromTheNextWord) {
  MakeVoices();
  WriteSettings(kQuietEnglish);
  StartAt(9, 4, 50);
  sim.At(10'000, [&] { sim.Click(IDC_SPEAK); });
  sim.At(10'450, [&] { g_State.settings.Language = kGerman; });  // during the second word
  sim.StopAfterMs(15'000);
  Run();
  // German has no "_o": its file is tried and skipped, then the minute is German too.
  EXPECT_EQ(Played(), (Strings{"en_itis.wav", "en_9.wav", "ge_5.wav"}));
}

}  // namespace
