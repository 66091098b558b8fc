// The section "Extras": quiet hours, volumes, silence during calls, the repeating
// alarm and the time after it, read from the file and lived through in virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/alarm.h"
#include "platform/inspection.h"
#include "settings/settings_file.h"
#include "speech/silence.h"
#include "tests/support/harness.h"

namespace {

using testbench::ProgramTest;
using Strings = std::vector<std::string>;
using Playback = SimWaveDevice::Playback;

// --- Reading the keys --------------------------------------------------------------

struct ExtrasCase {
  const char* file;  // the section's lines
  int quietEnabled;
  const char* quietFrom;
  const char* quietUntil;
  int speechVolume, alarmVolume, silentDuringCalls, alarmRepeat, speakAfterAlarm;
};

// Each case runs as its own test. The fixture only joins ProgramTest, which supplies the settings
// file and the simulator, with the parameter; it adds no state.
class ExtrasFile : public ProgramTest, public ::testing::WithParamInterface<ExtrasCase> {};

TEST_P(ExtrasFile, ReadsEachKeyWithItsFallback) {
  const ExtrasCase& c = GetParam();
  // The file holds nothing but this section, so every value checked below comes from the case's
  // lines or from a fallback.
  WriteSettings(std::string("[Extras]\n") + c.file);
  LoadSettings(nullptr);
  const Settings& set = g_State.settings;
  EXPECT_EQ(set.QuietHoursEnabled, c.quietEnabled);
  EXPECT_STREQ(set.QuietFrom, c.quietFrom);
  EXPECT_STREQ(set.QuietUntil, c.quietUntil);
  EXPECT_EQ(set.SpeechVolume, c.speechVolume);
  EXPECT_EQ(set.AlarmVolume, c.alarmVolume);
  EXPECT_EQ(set.SilentDuringCalls, c.silentDuringCalls);
  EXPECT_EQ(set.AlarmRepeat, c.alarmRepeat);
  EXPECT_EQ(set.SpeakAfterAlarm, c.speakAfterAlarm);
}

// The second row gives every key a usable value that differs from its fallback, so a key that is
// not read shows up at once. It also shows that a one-digit hour is stored padded: 6:15 becomes
// 06:15. The third row goes just past the limits, 101 for a volume and 31 for the repeat, while
// the second and fourth use 0, 30 and 100 as values still accepted.
INSTANTIATE_TEST_SUITE_P(
    Keys, ExtrasFile,
    ::testing::Values(
        // No keys at all: everything off except the silence during calls.
        ExtrasCase{"", 0, "22:00", "07:00", 100, 100, 1, 0, 0},
        ExtrasCase{"Quiet_Hours_Enabled=1\nQuiet_From=23:30\nQuiet_Until=6:15\nSpeech_Volume=40\nAlarm_Volume=0\n"
                   "Silent_During_Calls=0\nAlarm_Repeat=30\nSpeak_After_Alarm=1\n",
                   1, "23:30", "06:15", 40, 0, 0, 30, 1},
        // Unusable values take the fallback, each key on its own.
        ExtrasCase{"Quiet_Hours_Enabled=2\nQuiet_From=abc\nQuiet_Until=0012:30:45\nSpeech_Volume=101\n"
                   "Alarm_Volume=-1\nSilent_During_Calls=7\nAlarm_Repeat=31\nSpeak_After_Alarm=-1\n",
                   0, "22:00", "07:00", 100, 100, 1, 0, 0},
        ExtrasCase{"Speech_Volume=0\nAlarm_Volume=100\nAlarm_Repeat=-3\nQuiet_From=2200\n", 0, "22:00", "07:00", 0, 100,
                   1, 0, 0}));

// The file starts with keys the program does not own, one inside [Extras] itself and one in a
// section of its own. Saving must therefore change single keys in place and not write the section
// or the file anew.
TEST_F(ProgramTest, SavingTheExtrasKeepsEveryOtherKey) {
  WriteSettings("[General]\nInterval=5\n[Extras]\nSomething_Else=kept\nSpeech_Volume=10\n[Mine]\nA=b\n");
  LoadSettings(nullptr);
  g_State.settings.SpeechVolume = 55;
  g_State.settings.AlarmRepeat = 5;
  SaveExtras(nullptr);
  std::string text = SettingsText();
  EXPECT_NE(text.find("Interval=5"), std::string::npos);
  EXPECT_NE(text.find("Something_Else=kept"), std::string::npos);
  EXPECT_NE(text.find("A=b"), std::string::npos);
  EXPECT_NE(text.find("Speech_Volume=55"), std::string::npos);
  // The old value must be gone, not merely followed by a second line with the new one.
  EXPECT_EQ(text.find("Speech_Volume=10"), std::string::npos);
  // The state is reset so that the values checked next come from the saved file and not from the
  // assignments above. SilentDuringCalls was never set here and must still come back as 1.
  ResetProgramState();
  LoadSettings(nullptr);
  EXPECT_EQ(g_State.settings.SpeechVolume, 55);
  EXPECT_EQ(g_State.settings.AlarmRepeat, 5);
  EXPECT_EQ(g_State.settings.SilentDuringCalls, 1);
}

// --- Quiet hours ---------------------------------------------------------------------

struct RangeCase {
  const char* from;
  const char* until;
  const char* now;
  // Compared with the result of InQuietRange by equality, so it is exactly 1 or 0.
  int quiet;
};

// A range whose start is later than its end runs across midnight. With 22:00 (1320) to 07:00
// (420), 23:15 is 1395 and lies after the start, 06:59 is 419 and lies before the end, and 07:00
// is 420 and already outside. Equal start and end make an empty range, not a whole day: 08:00 to
// 08:00 is not quiet at 12:00.
TEST(QuietRange, HoldsFromItsStartUpToButNotIncludingItsEnd) {
  const RangeCase cases[] = {
      {"22:00", "07:00", "21:59", 0}, {"22:00", "07:00", "22:00", 1}, {"22:00", "07:00", "23:15", 1},
      {"22:00", "07:00", "00:00", 1}, {"22:00", "07:00", "06:59", 1}, {"22:00", "07:00", "07:00", 0},
      {"22:00", "07:00", "12:00", 0}, {"13:00", "14:30", "12:59", 0}, {"13:00", "14:30", "13:00", 1},
      {"13:00", "14:30", "14:29", 1}, {"13:00", "14:30", "14:30", 0}, {"00:00", "00:00", "00:00", 0},
      {"08:00", "08:00", "12:00", 0}, {"23:59", "00:00", "23:59", 1}, {"23:59", "00:00", "00:00", 0},
  };
  for (const RangeCase& c : cases)
    EXPECT_EQ(InQuietRange(MinuteOfDay(c.now), MinuteOfDay(c.from), MinuteOfDay(c.until)), c.quiet)
        << c.from << ".." << c.until << " at " << c.now;
  // MinuteOfDay is stricter than the settings file: it wants two digits for the hour and answers
  // -1 for what it cannot use, 24:00 included. Seconds are dropped, so 23:59:10 gives 1439.
  EXPECT_EQ(MinuteOfDay("7:30"), -1);
  EXPECT_EQ(MinuteOfDay("24:00"), -1);
  EXPECT_EQ(MinuteOfDay("23:59:10"), 23 * 60 + 59);
}

// A test first writes its files with SetUpClock or SetUpAlarm, then sets the start time, plans
// events on the simulator, and calls Run, during which those events happen. What was played is
// read afterwards through Rings and Words, which divide the playbacks by file name.
class Extras : public ProgramTest {
 protected:
  // English voices, every minute announced unless `interval` says otherwise.
  void SetUpClock(const std::string& extras, int interval = 1, const std::string& more = "", int wordMs = 300) {
    MakeVoices(1u << kEnglish, wordMs);
    // The ring file is written for tests without an alarm too, because the call to RingPath also
    // sets `ring`, by which Rings and Words tell the ring from speech. The length is taken from
    // ringMs here, so a test must change ringMs before its set-up call.
    testbench::WriteFile(RingPath(), testbench::WaveBytes(ringMs));
    // `more` stands before [Extras] and may open sections of its own; its last line must end with
    // a line break. A bare key at its start would still belong to [General].
    WriteSettings("[General]\nLanguage=1\nInterval=" + std::to_string(interval) + "\n" + more + "[Extras]\n" + extras);
  }
  // Interval 0 and NoTimeAtStartUp keep the clock from speaking by itself, so what is heard comes
  // from the alarm or from a click.
  void SetUpAlarm(const std::string& extras, const std::string& time = "07:00") {
    SetUpClock(extras, 0,
               "[Alarm]\nAlarm_Enabled=1\nAlarm_Wave=" + RingPath() + "\nAlarm_Time=" + time + "\n" +
                   "[Miscellaneous]\nNoTimeAtStartUp=1\n");
  }
  const std::string& RingPath() {
    ring = root + "/ring.wav";
    return ring;
  }
  std::vector<Playback> Rings() const {
    std::vector<Playback> out;
    for (const auto& p : sim.Wave().Playbacks())
      if (p.file == ring) out.push_back(p);
    return out;
  }
  // Everything that is not the ring file counts as a word, so an unexpected sound makes the word
  // counts fail instead of going unnoticed.
  std::vector<Playback> Words() const {
    std::vector<Playback> out;
    for (const auto& p : sim.Wave().Playbacks())
      if (p.file != ring) out.push_back(p);
    return out;
  }
  // Minutes of the day at which a word began, one entry per announcement (the first word).
  std::vector<std::string> AnnouncementMinutes(int64_t startClockMs, int startMinuteOfDay) const {
    std::vector<std::string> out;
    for (const auto& p : Words()) {
      // Every announcement opens with the "it is" word, so counting only that file gives one entry
      // per announcement, however many words follow.
      if (p.file.find("_itis") == std::string::npos) continue;
      // Playback times count from the start of the run, and startClockMs is how far into its
      // minute the clock started. Started at 06:58:30, a word at 90'000 ms gives 418 * 60'000 +
      // 90'000 + 30'000 = 25'200'000, which is minute 420, or 07:00. The remainder by 1440 carries
      // a run past midnight back to 00:00.
      int minute = (startMinuteOfDay * 60'000 + static_cast<int>(p.startMs + startClockMs)) / 60'000 % 1440;
      char text[8];
      FormatText(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
      out.push_back(text);
    }
    return out;
  }
  // Looks at the first entry only, as the item has to head the menu. A missing window or an empty
  // menu counts as no.
  bool MenuHasStopAlarm() const {
    HWND main = MainWindow();
    if (!main || !main->systemMenu || main->systemMenu->items.empty()) return false;
    return main->systemMenu->items.front().id == IDM_STOP_ALARM;
  }
  // Walks the whole menu, so it also finds a second copy or one left behind further down, which
  // MenuHasStopAlarm would miss.
  int CountStopAlarmItems() const {
    HWND main = MainWindow();
    int count = 0;
    if (main && main->systemMenu)
      for (const MenuItem& item : main->systemMenu->items) count += item.id == IDM_STOP_ALARM;
    return count;
  }
  std::string ring;
  int ringMs = 3'000;
};

TEST_F(Extras, QuietHoursAcrossMidnightSilenceIntervalAndStartUpButNotTheirEnd) {
  SetUpClock("Quiet_Hours_Enabled=1\nQuiet_From=22:00\nQuiet_Until=07:00\n");
  StartAt(6, 58, 30);  // in the quiet hours: no start-up announcement either
  sim.StopAtClock(7, 1, 30);
  Run();
  // 06:59 stays silent; 07:00, the first minute after the range, and 07:01 speak.
  EXPECT_EQ(AnnouncementMinutes(30'000, 6 * 60 + 58), (Strings{"07:00", "07:01"}));
}

TEST_F(Extras, QuietHoursBeginAtTheirFirstMinute) {
  SetUpClock("Quiet_Hours_Enabled=1\nQuiet_From=22:00\nQuiet_Until=07:00\n");
  StartAt(21, 58, 30);
  sim.StopAtClock(22, 2, 0);
  Run();
  // 21:58 is the start-up announcement and 21:59 the last tick before the range. The run goes on
  // through 22:00 and 22:01, which must add nothing.
  EXPECT_EQ(AnnouncementMinutes(30'000, 21 * 60 + 58), (Strings{"21:58", "21:59"}));
}

TEST_F(Extras, TheButtonSpeaksInQuietHoursAndTheAlarmRings) {
  // The range covers the whole day but its last minute, so the start-up time and every interval
  // announcement of this run fall into it. Only the click at 12:01:10 and the alarm at 12:03 are
  // left to be heard.
  SetUpClock("Quiet_Hours_Enabled=1\nQuiet_From=00:00\nQuiet_Until=23:59\n", 1,
             "[Alarm]\nAlarm_Enabled=1\nAlarm_Wave=" + RingPath() + "\nAlarm_Time=12:03\n");
  StartAt(12, 0, 30);
  int64_t clickAt = sim.MsAtClock(12, 1, 10);
  sim.At(clickAt, [&] { sim.Click(IDC_SPEAK); });
  sim.StopAtClock(12, 4, 0);
  Run();
  ASSERT_EQ(Words().size(), 4u);  // "it is twelve oh one" from the click only
  // Playbacks are listed in the order they began, so if the first word is not earlier than the
  // click, none of them is.
  EXPECT_GE(Words()[0].startMs, clickAt);
  EXPECT_EQ(Rings().size(), 1u);
}

TEST_F(Extras, QuietHoursOffChangeNothing) {
  // The same range as in the test before, which would silence all three minutes if the switch were
  // ignored.
  SetUpClock("Quiet_Hours_Enabled=0\nQuiet_From=00:00\nQuiet_Until=23:59\n");
  StartAt(23, 15, 30);
  sim.StopAtClock(23, 17, 30);
  Run();
  EXPECT_EQ(AnnouncementMinutes(30'000, 23 * 60 + 15), (Strings{"23:15", "23:16", "23:17"}));
}

// --- Calls ---------------------------------------------------------------------------

TEST_F(Extras, ACallSilencesIntervalAnnouncementsUntilItEnds) {
  SetUpClock("");  // silent during calls by default
  StartAt(9, 0, 30);
  // Set before Run, so the call is already under way when start-up decides whether to speak.
  sim.Wave().phoneCall = true;
  sim.AtClock(9, 2, 30, [&] { sim.Wave().phoneCall = false; });
  sim.StopAtClock(9, 3, 30);
  Run();
  // The start-up announcement, 09:01 and 09:02 fall in the call; 09:03 is spoken.
  EXPECT_EQ(AnnouncementMinutes(30'000, 9 * 60), (Strings{"09:03"}));
}

TEST_F(Extras, ACallStartingMidAnnouncementEndsItAfterTheWordPlaying) {
  SetUpClock("", 1, "[Miscellaneous]\nNoTimeAtStartUp=1\n", 1'000);  // _itis _9 _5: three 1 s words
  StartAt(9, 4, 59);                                                 // the tick at 09:05:00 announces it
  int64_t callAt = 2'500;                                            // during the second word
  // The words run from 1'000 to 2'000, 2'000 to 3'000 and 3'000 to 4'000 ms after the start. A
  // call at 2'500 lets the second one finish and drops the third, which leaves two playbacks.
  sim.At(callAt, [&] { sim.Wave().phoneCall = true; });
  sim.StopAtClock(9, 5, 40);
  Run();
  auto words = Words();
  ASSERT_EQ(words.size(), 2u) << ::testing::PrintToString(Played());
  EXPECT_EQ(words[1].endMs - words[1].startMs, 1'000);  // the word under way is not cut
  EXPECT_EQ(g_State.NotSpeaking, 1);
  // Speaking may have disabled the button, and dropping the rest must enable it again. After Run
  // the window can already be destroyed, in which case there is nothing to check.
  EXPECT_TRUE(IsWindowEnabled(g_State.hwndSpeakButton) || !IsWindow(g_State.hwndSpeakButton));
}

TEST_F(Extras, ACallEndingMidAnnouncementDoesNotBringTheDroppedOneBack) {
  SetUpClock("", 1, "[Miscellaneous]\nNoTimeAtStartUp=1\n", 1'000);
  StartAt(9, 5, 0);
  sim.Wave().phoneCall = true;
  sim.At(1'000, [&] { sim.Wave().phoneCall = false; });  // where its second word would be
  // Ends ten seconds before 09:06, whose own announcement would be allowed again and would fill
  // the list.
  sim.StopAtClock(9, 5, 50);
  Run();
  EXPECT_TRUE(Words().empty());
}

TEST_F(Extras, DuringACallTheButtonAndTheAlarmStillSound) {
  SetUpAlarm("");
  StartAt(6, 59, 30);
  sim.Wave().phoneCall = true;
  // The ring lasts 3 s, so it is over by now and the click is answered at once, not queued behind
  // it.
  sim.AtClock(7, 0, 20, [&] { sim.Click(IDC_SPEAK); });
  sim.StopAtClock(7, 1, 0);
  Run();
  EXPECT_EQ(Rings().size(), 1u);
  EXPECT_EQ(Words().size(), 3u);  // "it is seven o'clock"
}

TEST_F(Extras, WithSilentDuringCallsOffACallChangesNothing) {
  SetUpClock("Silent_During_Calls=0\n");
  StartAt(9, 0, 30);
  sim.Wave().phoneCall = true;
  sim.StopAtClock(9, 1, 30);
  Run();
  EXPECT_EQ(AnnouncementMinutes(30'000, 9 * 60), (Strings{"09:00", "09:01"}));
}

// --- Volume --------------------------------------------------------------------------

TEST_F(Extras, WordsAndRingPlayAtTheirOwnVolumes) {
  // Two different values, neither of them 100, so that swapped volumes and an ignored key both
  // fail the test.
  SetUpAlarm("Speech_Volume=35\nAlarm_Volume=80\n");
  StartAt(6, 59, 30);
  sim.AtClock(7, 0, 20, [&] { sim.Click(IDC_SPEAK); });
  sim.StopAtClock(7, 1, 0);
  Run();
  ASSERT_EQ(Rings().size(), 1u);
  EXPECT_EQ(Rings()[0].volume, 80u);
  ASSERT_EQ(Words().size(), 3u);
  for (const Playback& word : Words()) EXPECT_EQ(word.volume, 35u) << word.file;
}

TEST_F(Extras, VolumesDefaultToTheFilesOwnLevel) {
  SetUpAlarm("");
  StartAt(6, 59, 30);
  sim.AtClock(7, 0, 20, [&] { sim.Click(IDC_SPEAK); });
  sim.StopAtClock(7, 1, 0);
  Run();
  ASSERT_EQ(sim.Wave().Playbacks().size(), 4u) << ::testing::PrintToString(Played());
  for (const Playback& p : sim.Wave().Playbacks()) EXPECT_EQ(p.volume, 100u) << p.file;
}

// --- The repeating alarm ---------------------------------------------------------------

TEST_F(Extras, ARepeatingAlarmRingsEveryNMinutesForAnHourAndThenStops) {
  // Must come before SetUpAlarm, which writes the ring file with this length.
  ringMs = 2'000;
  SetUpAlarm("Alarm_Repeat=7\n");
  StartAt(6, 59, 30);
  bool stopShownAt0703 = false, buttonSaysStop = false;
  sim.AtClock(7, 3, 0, [&] {
    stopShownAt0703 = MenuHasStopAlarm() && CountStopAlarmItems() == 1;
    buttonSaysStop = g_State.hwndSpeakButton->text == "Stop alarm";
  });
  std::vector<int64_t> dues;
  // Worked out before Run, while the clock stands at 06:59:30 and all nine times still lie ahead:
  // 7 * 8 = 56 minutes for the last.
  for (int i = 0; i < 9; ++i) dues.push_back(sim.MsAtClock(7, 7 * i, 0));
  sim.StopAtClock(8, 5, 0);
  Run();
  auto rings = Rings();
  // 07:00, 07:07, ... 07:56: the next one, 08:03, lies beyond the hour.
  ASSERT_EQ(rings.size(), 9u);
  for (size_t i = 0; i < rings.size(); ++i) {
    int64_t due = dues[i];
    EXPECT_GE(rings[i].startMs, due) << i;
    // The ring has to start with the tick of its minute, within 2 ms, and each repeat is measured
    // against its own due time, so a delay cannot add up from ring to ring.
    EXPECT_LT(rings[i].startMs, due + 2) << i;
  }
  EXPECT_TRUE(stopShownAt0703);
  EXPECT_TRUE(buttonSaysStop);
  EXPECT_EQ(g_State.AlarmRepeating, 0);
}

TEST_F(Extras, TheRepeatsEndWhenTheHourIsOverAndTheMenuAndButtonComeBack) {
  SetUpAlarm("Alarm_Repeat=30\n");
  StartAt(6, 59, 30);
  bool stopShownAt0745 = false;
  sim.AtClock(7, 45, 0, [&] { stopShownAt0745 = MenuHasStopAlarm(); });
  sim.AtClock(8, 1, 0, [&] {
    EXPECT_FALSE(MenuHasStopAlarm());
    EXPECT_EQ(CountStopAlarmItems(), 0);
    EXPECT_EQ(g_State.hwndSpeakButton->text, "What's the time?");
  });
  sim.StopAtClock(8, 2, 0);
  Run();
  // The hour excludes its end: with a repeat of 30 the ring at 08:00 would be exactly 60 minutes
  // after the alarm time and is left out.
  EXPECT_EQ(Rings().size(), 2u);  // 07:00 and 07:30; 08:00 is an hour on
  EXPECT_FALSE(stopShownAt0745);  // nothing was left to ring after 07:30
}

enum class StopWay { Button, SpaceKey, EnterKey, Menu };

class AlarmStop : public Extras, public ::testing::WithParamInterface<StopWay> {};

std::string StopWayName(const ::testing::TestParamInfo<StopWay>& way) {
  constexpr const char* kNames[] = {"Button", "SpaceKey", "EnterKey", "Menu"};
  // The names are picked by the enum's value, so their order has to follow StopWay; a new way
  // needs its name at the same place.
  return kNames[static_cast<int>(way.param)];
}

TEST_P(AlarmStop, StopsTheRingAndTheRepeatsButNotTomorrowsAlarm) {
  // Long enough for the ring that starts at 07:05:00 to be still playing at 07:05:10, so that
  // stopping it cuts a sound and not a pause.
  ringMs = 20'000;
  SetUpAlarm("Alarm_Repeat=5\n");
  StartAt(6, 59, 30);
  int64_t stopAt = sim.MsAtClock(7, 5, 10);  // during the second ring
  sim.At(stopAt, [&] {
    switch (GetParam()) {
      case StopWay::Button: sim.Click(IDC_SPEAK); break;
      case StopWay::SpaceKey:
        // A key goes to the window that has the focus, so the button must get it before the key is
        // pressed.
        SetFocus(g_State.hwndSpeakButton);
        sim.Key(VK_SPACE);
        break;
      case StopWay::EnterKey:
        SetFocus(g_State.hwndSpeakButton);
        sim.Key(VK_RETURN);
        break;
      case StopWay::Menu: sim.SystemCommand(IDM_STOP_ALARM); break;
    }
  });
  sim.AtClock(7, 6, 0, [&] {
    EXPECT_FALSE(MenuHasStopAlarm());
    EXPECT_EQ(g_State.hwndSpeakButton->text, "What's the time?");
  });
  // 86'400'000 ms is one day. The run ends 30 s after tomorrow's alarm time, enough for that ring
  // and too early for its first repeat at 07:05, so three rings in all prove that today's repeats
  // ended and the alarm itself stayed on.
  int64_t tomorrow = sim.MsAtClock(7, 0, 0) + 86'400'000;
  sim.StopAfterMs(tomorrow + 30'000);
  Run();
  auto rings = Rings();
  ASSERT_EQ(rings.size(), 3u);
  EXPECT_TRUE(rings[1].stopped);
  EXPECT_EQ(rings[1].endMs, stopAt);
  EXPECT_GE(rings[2].startMs, tomorrow);
  EXPECT_TRUE(Words().empty()) << "stopping never speaks";
  EXPECT_EQ(LiveMemoryBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachWay, AlarmStop,
                         ::testing::Values(StopWay::Button, StopWay::SpaceKey, StopWay::EnterKey, StopWay::Menu),
                         StopWayName);

TEST_F(Extras, TheStopButtonSpeaksTheLanguageWhereWeHaveTheWords) {
  SetUpAlarm("Alarm_Repeat=10\n");
  std::string text = SettingsText();
  // SetUpAlarm always writes Language=1, so the search finds it; 10 is the length of that text.
  // German voices are made as well, because the scan for voices can change the language to one
  // that has them.
  text.replace(text.find("Language=1"), 10, "Language=0");
  WriteSettings(text);
  MakeVoices(1u << kGerman);
  StartAt(6, 59, 30);
  std::string during;
  sim.AtClock(7, 1, 0, [&] { during = g_State.hwndSpeakButton->text; });
  sim.StopAtClock(7, 2, 0);
  Run();
  EXPECT_EQ(during, "Alarm beenden");
}

TEST_F(Extras, WithoutRepeatTheAlarmRingsOnceAndTheButtonStillSpeaks) {
  SetUpAlarm("");
  StartAt(6, 59, 30);
  bool menuChanged = false;
  sim.AtClock(7, 0, 8, [&] {
    menuChanged = CountStopAlarmItems() != 0;
    sim.Click(IDC_SPEAK);
  });
  sim.StopAtClock(7, 30, 0);
  Run();
  EXPECT_EQ(Rings().size(), 1u);
  // Three words show that the click asked for the time: without repeats the button never turns
  // into a stop button.
  EXPECT_EQ(Words().size(), 3u);
  EXPECT_FALSE(menuChanged);
}

// --- The time after the alarm -----------------------------------------------------------

TEST_F(Extras, TheTimeIsSpokenOnceAfterEachRing) {
  SetUpAlarm("Speak_After_Alarm=1\nAlarm_Repeat=2\n");
  StartAt(6, 59, 30);
  // Comes after the second ring at 07:02 and its announcement, and calls off the ring due at
  // 07:04.
  sim.AtClock(7, 3, 0, [&] { sim.SystemCommand(IDM_STOP_ALARM); });
  sim.StopAtClock(7, 5, 0);
  Run();
  EXPECT_EQ(Played(), (Strings{"ring.wav", "en_itis.wav", "en_7.wav", "en_oclck.wav", "ring.wav", "en_itis.wav",
                               "en_7.wav", "en_o.wav", "en_2.wav"}));
  auto rings = Rings();
  auto words = Words();
  ASSERT_EQ(rings.size(), 2u);
  ASSERT_EQ(words.size(), 7u);
  EXPECT_GE(words[0].startMs, rings[0].endMs);
  // The words follow the end of the ring directly, without waiting for another tick of the clock.
  EXPECT_LE(words[0].startMs, rings[0].endMs + 2);
}

TEST_F(Extras, TheTimeAfterTheAlarmIsSpokenDuringQuietHoursAndCalls) {
  SetUpAlarm("Speak_After_Alarm=1\nQuiet_Hours_Enabled=1\nQuiet_From=06:00\nQuiet_Until=08:00\n");
  StartAt(6, 59, 30);
  // The call lasts for the whole run and the quiet hours surround 07:00, so both reasons for
  // silence hold at once and neither may stop the time after the alarm.
  sim.Wave().phoneCall = true;
  sim.StopAtClock(7, 1, 0);
  Run();
  EXPECT_EQ(Played(), (Strings{"ring.wav", "en_itis.wav", "en_7.wav", "en_oclck.wav"}));
}

}  // namespace
