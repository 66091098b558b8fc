// Announcements: the button, interval and start-up triggers and the word sequencer.
#include <gtest/gtest.h>

#include <string>

#include "platform/backend.h"
#include "platform/inspection.h"
#include "speech/sequencer.h"
#include "tests/support/harness.h"

namespace {

using testbench::ProgramTest;
using Strings = std::vector<std::string>;

class Speaking : public ProgramTest {};

std::string BaseNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

const char* kQuietEnglish =
    "[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\nNoMessageOnError=1\n";

// The start lead of a simulated device whose server takes this long from a write to
// the first sample heard.
constexpr int64_t kLeadMs = 40;

TEST_F(Speaking, ClickAtFivePastNineSpeaksFourWordsEachOneFastTickAfterTheLast) {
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
    EXPECT_GE(plays[i].startMs - plays[i - 1].endMs, 0);
    EXPECT_LE(plays[i].startMs - plays[i - 1].endMs, 1) << "the completion re-arms the 1 ms tick";
  }
  EXPECT_EQ(tickDuring, kMinuteTick) << "while a word plays no step is due: the tick idles";
  EXPECT_EQ(buttonDuring, 0);
  EXPECT_EQ(tickAfter, kMinuteTick);
  EXPECT_EQ(buttonAfter, 1);
  EXPECT_EQ(LiveMemoryBlocks(), 0);
  EXPECT_EQ(sim.Wave().OpenStreams(), 0);
}

TEST_F(Speaking, IntervalOneSpeaksAtTheStartOfEveryMinuteAndNotAtStartUpWithNoTimeAtStartUp) {
  MakeVoices();
  WriteSettings("[General]\nLanguage=1\nInterval=1\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  StartAt(9, 4, 50);
  sim.StopAtClock(9, 7, 30);
  Run();
  EXPECT_EQ(Played(), (Strings{"en_itis.wav", "en_9.wav", "en_o.wav", "en_5.wav",  //
                               "en_itis.wav", "en_9.wav", "en_o.wav", "en_6.wav",  //
                               "en_itis.wav", "en_9.wav", "en_o.wav", "en_7.wav"}));
  for (const auto& p : sim.Wave().Playbacks()) {
    if (BaseNameOf(p.file) != "en_itis.wav") continue;
    EXPECT_EQ((p.startMs + 50'000) % 60'000, 0) << "the first word starts as the minute begins";
  }
}

// Started in any minute, at its first or last second, with any interval: the clock
// says the time at most once at start-up (never with NoTimeAtStartUp), and the next
// interval announcement comes as the next multiple of Interval begins.
TEST_F(Speaking, AtStartUpTheTimeIsSaidAtMostOnceAndTheIntervalWaitsForItsNextMultiple) {
  MakeVoices(1u << kEnglish, 10);
  for (int64_t lead : {int64_t{0}, kLeadMs})
    for (int noTime : {1, 0})
      for (int interval : {1, 7, 60})
        for (int minute = 0; minute < 60; ++minute)
          for (int second : {0, 59}) {
            SCOPED_TRACE("NoTimeAtStartUp=" + std::to_string(noTime) + " Interval=" + std::to_string(interval) +
                         " start 10:" + std::to_string(minute) + ":" + std::to_string(second) + " start lead " +
                         std::to_string(lead) + " ms");
            ResetProgramState();
            g_State.hInstance = &kProgramResources;
            WriteSettings("[General]\nLanguage=1\nInterval=" + std::to_string(interval) +
                          "\n[Miscellaneous]\nNoTimeAtStartUp=" + std::to_string(noTime) + "\n");
            StartAt(10, minute, second);
            sim.Wave().startLatencyMs = lead;
            // The next multiple after the start minute (minute 0 counting as 60).
            int next = minute + 1;
            while ((next % 60 == 0 ? 60 : next % 60) % interval != 0) ++next;
            const int64_t nextMs = (next - minute) * 60'000 - second * 1'000;
            sim.StopAfterMs(nextMs + 1'000);
            Run();
            std::vector<int64_t> starts;
            for (const auto& p : sim.Wave().Playbacks())
              if (BaseNameOf(p.file) == "en_itis.wav") starts.push_back(p.startMs);
            std::vector<int64_t> expected;
            if (!noTime) expected.push_back(0);  // the first tick, 1 ms after the start
            expected.push_back(nextMs);
            ASSERT_EQ(starts.size(), expected.size());
            EXPECT_LE(starts[0], noTime ? nextMs : 2 + lead);
            EXPECT_EQ(starts.back(), nextMs) << "heard as the minute begins";
          }
}

// --- Started ahead by the device's start lead -------------------------------------

// A device whose server takes kLeadMs from a write to the first sample: each interval
// announcement is written that much before its minute, composed for that minute, and
// heard as it begins; the title still changes at the minute itself.

std::vector<int64_t> FirstWordStarts(const SimBackend& sim) {
  std::vector<int64_t> starts;
  for (const auto& p : sim.Wave().Playbacks())
    if (BaseNameOf(p.file) == "en_itis.wav") starts.push_back(p.startMs);
  return starts;
}

TEST_F(Speaking, WithAStartLeadEachIntervalAnnouncementIsWrittenAheadAndHeardAsItsMinuteBegins) {
  MakeVoices();
  WriteSettings("[General]\nLanguage=1\nInterval=1\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  StartAt(9, 4, 50);
  sim.Wave().startLatencyMs = kLeadMs;
  sim.StopAtClock(9, 7, 30);
  const int64_t minuteMs[] = {sim.MsAtClock(9, 5, 0), sim.MsAtClock(9, 6, 0), sim.MsAtClock(9, 7, 0)};
  Run();
  EXPECT_EQ(Played(), (Strings{"en_itis.wav", "en_9.wav", "en_o.wav", "en_5.wav",  //
                               "en_itis.wav", "en_9.wav", "en_o.wav", "en_6.wav",  //
                               "en_itis.wav", "en_9.wav", "en_o.wav", "en_7.wav"}));
  EXPECT_EQ(FirstWordStarts(sim), (std::vector<int64_t>{minuteMs[0], minuteMs[1], minuteMs[2]}));
  std::vector<int64_t> written;
  for (const auto& e : sim.Entries(SimBackend::EntryKind::PlayStart))
    if (BaseNameOf(e.text) == "en_itis.wav") written.push_back(e.ms);
  EXPECT_EQ(written, (std::vector<int64_t>{minuteMs[0] - kLeadMs, minuteMs[1] - kLeadMs, minuteMs[2] - kLeadMs}));
  for (int minute : {5, 6, 7}) {
    const std::string shown = "09:0" + std::to_string(minute);
    int64_t at = -1;
    for (const auto& e : sim.Entries(SimBackend::EntryKind::WindowText))
      if (at < 0 && e.text.find(shown) != std::string::npos) at = e.ms;
    EXPECT_EQ(at, minuteMs[minute - 5]) << shown << " is shown as its minute begins, not ahead";
  }
}

// The clock changed between the tick that timed the early start and the minute: the
// start follows the changed clock, and what is heard is the minute shown as it is heard.
struct AheadChangeCase {
  const char* id;
  int64_t shiftMs;               // the wall clock moved at 9:04:59.900
  std::vector<int64_t> heardAt;  // the first words, ms after 9:04:59.900 on the virtual clock
  Strings minutes;               // the minute word of each announcement
};

class AheadChange : public Speaking, public ::testing::WithParamInterface<AheadChangeCase> {};

TEST_P(AheadChange, SpeaksTheMinuteTheChangedClockShowsAsItIsHeard) {
  const AheadChangeCase& c = GetParam();
  MakeVoices();
  WriteSettings("[General]\nLanguage=1\nInterval=1\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  StartAt(9, 4, 50);
  sim.Wave().startLatencyMs = kLeadMs;
  const int64_t changeAt = sim.MsAtClock(9, 5, 0) - 100;
  sim.At(changeAt, [&] { sim.ShiftWallClock(c.shiftMs); });
  sim.StopAfterMs(changeAt + 64'000);
  Run();
  std::vector<int64_t> heard;
  for (int64_t start : FirstWordStarts(sim)) heard.push_back(start - changeAt);
  EXPECT_EQ(heard, c.heardAt);
  Strings minutes;
  for (const std::string& file : Played())
    if (file != "en_itis.wav" && file != "en_9.wav" && file != "en_o.wav") minutes.push_back(file);
  EXPECT_EQ(minutes, c.minutes);
}

INSTANTIATE_TEST_SUITE_P(
    Speaking, AheadChange,
    ::testing::Values(
        // 9:04:57.900: 9:05 begins 2.1 s later and is started ahead of it there.
        AheadChangeCase{"SetBackTwoSeconds", -2'000, {2'100, 62'100}, {"en_5.wav", "en_6.wav"}},
        // 9:05:29.900: 9:05 is entered going forward and spoken at once, as without a
        // lead; 9:06 is started ahead of its new time.
        AheadChangeCase{"SetForwardIntoTheMinute", 30'000, {kLeadMs, 30'100}, {"en_5.wav", "en_6.wav"}},
        // 9:05:59.900: 9:05 at once, still spoken as 9:06 begins, which is left out as
        // without a lead; 9:07 started ahead of its start.
        AheadChangeCase{"SetForwardToTheEndOfTheMinute", 60'000, {kLeadMs, 60'100}, {"en_5.wav", "en_7.wav"}}),
    [](const ::testing::TestParamInfo<AheadChangeCase>& param) { return std::string(param.param.id); });

// Quiet hours that begin with the coming minute: nothing is started ahead into them.
TEST_F(Speaking, NothingIsStartedAheadIntoQuietHours) {
  MakeVoices();
  WriteSettings(
      "[General]\nLanguage=1\nInterval=1\n[Miscellaneous]\nNoTimeAtStartUp=1\n[Extras]\nQuiet_Hours_Enabled=1\n"
      "Quiet_From=09:06\nQuiet_Until=10:00\n");
  StartAt(9, 4, 50);
  sim.Wave().startLatencyMs = kLeadMs;
  sim.StopAtClock(9, 7, 30);
  const int64_t five = sim.MsAtClock(9, 5, 0);
  Run();
  EXPECT_EQ(FirstWordStarts(sim), (std::vector<int64_t>{five}));
}

TEST_F(Speaking, IntervalSevenSkipsTheFullHour) {
  MakeVoices();
  WriteSettings("[General]\nLanguage=1\nInterval=7\n[Miscellaneous]\nNoTimeAtStartUp=1\nNoItIs=1\n");
  StartAt(9, 54, 0);
  sim.StopAtClock(10, 8, 0);
  Run();
  EXPECT_EQ(Played(), (Strings{"en_9.wav", "en_50.wav", "en_6.wav",     // 09:56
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
  WriteSettings("[General]\nLanguage=1\nInterval=1\n");
  StartAt(9, 4, 55);  // the start-up announcement of 09:04 lasts 8 s, past 09:05:00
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
  sim.At(10'700, [&] { SpeakButtonClicked(); });  // and the trigger itself ignores it
  sim.StopAfterMs(15'000);
  Run();
  EXPECT_EQ(Played().size(), 4u);
}

struct MissingWordCase {
  int noMessage;
  size_t boxes;
};

class MissingWord : public ProgramTest, public ::testing::WithParamInterface<MissingWordCase> {};

std::string MissingWordName(const ::testing::TestParamInfo<MissingWordCase>& c) {
  return c.param.noMessage ? "NoMessageOnError" : "MessageOnError";
}

TEST_P(MissingWord, IsSkippedAndTheAnnouncementReachesItsEnd) {
  MakeVoices();
  RemoveVoice("en_o.wav");
  WriteSettings(
      std::string("[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\nNoMessageOnError=") +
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
                         ::testing::Values(MissingWordCase{1, 0}, MissingWordCase{0, 1}), MissingWordName);

// While the error box of a failed word waits for the user, the sequencer has nothing
// to do: the tick idles, and the program wakes only at the start of each minute.
TEST_F(Speaking, AnUnattendedErrorBoxIdlesTheTickAndTheRestFollowsItsClose) {
  MakeVoices();
  RemoveVoice("en_o.wav");
  WriteSettings("[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\nNoMessageOnError=0\n");
  StartAt(9, 4, 50);
  sim.messageBoxCloseMs = 60'000;  // the user comes back after a minute
  sim.At(9'000, [&] { g_State.settings.Language = kEnglish; });
  sim.At(10'000, [&] { sim.Click(IDC_SPEAK); });
  UINT tickUnderBox = 0;
  int64_t wakeupsAtOpen = -1, wakeupsBeforeClose = -1;
  sim.At(20'000, [&] {
    wakeupsAtOpen = sim.Wakeups();
    tickUnderBox = TimerElapse(g_State.hwndMain, TICK_TIMER);
  });
  sim.At(65'000, [&] { wakeupsBeforeClose = sim.Wakeups(); });
  sim.StopAfterMs(80'000);
  Run();

  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(tickUnderBox, kMinuteTick);
  // 45 s under the box, across one start of a minute (09:05:00 is 10 s after the
  // start): one tick, where a 1 ms tick would have woken the program 45000 times.
  EXPECT_LE(wakeupsBeforeClose - wakeupsAtOpen, 1);
  const auto& plays = sim.Wave().Playbacks();
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_EQ(sim.PlayedFiles(), (Strings{"en_itis.wav", "en_9.wav", "en_5.wav"}));
  const int64_t boxClosed = Boxes()[0].ms + 60'000;
  EXPECT_GE(plays[2].startMs, boxClosed);
  EXPECT_LE(plays[2].startMs, boxClosed + 1) << "the closed box lets the next word go at once";
}

// A click while the alarm sound plays: the announcement waits with the tick idle, and
// its first word follows the alarm's end on the next fast tick.
TEST_F(Speaking, AClickDuringTheAlarmSoundWaitsWithAnIdleTick) {
  MakeVoices();
  testbench::WriteFile(root + "/alarm.wav", testbench::WaveBytes(10'000));
  WriteSettings("[General]\nLanguage=1\nInterval=0\n[Alarm]\nAlarm_Enabled=1\nAlarm_Time=09:05\nAlarm_Wave=" + root +
                "/alarm.wav\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  StartAt(9, 4, 50);
  UINT tickWhileWaiting = 0;
  int64_t alarmStart = -1;
  sim.AtClock(9, 5, 8, [&] {  // the alarm rings from 09:05:00
    ASSERT_FALSE(sim.Wave().Playbacks().empty());
    alarmStart = sim.Wave().Playbacks()[0].startMs;
    sim.Click(IDC_SPEAK);
  });
  sim.AtClock(9, 5, 9, [&] { tickWhileWaiting = TimerElapse(g_State.hwndMain, TICK_TIMER); });
  sim.StopAtClock(9, 5, 30);
  Run();

  const auto& plays = sim.Wave().Playbacks();
  ASSERT_EQ(plays.size(), 5u);
  EXPECT_EQ(plays[0].file, root + "/alarm.wav");
  EXPECT_EQ(plays[0].endMs - alarmStart, 10'000);
  EXPECT_EQ(tickWhileWaiting, kMinuteTick);
  EXPECT_EQ(BaseNameOf(plays[1].file), "en_itis.wav");
  EXPECT_GE(plays[1].startMs, plays[0].endMs);
  EXPECT_LE(plays[1].startMs, plays[0].endMs + 1);
}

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
