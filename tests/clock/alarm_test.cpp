// The alarm clock: one play in the alarm minute, in turn with speech.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/faults.h"
#include "platform/inspection.h"
#include "sound/alarm_tone.h"
#include "tests/support/harness.h"

namespace {

// The name of a case whose parameter is the NoMessageOnError setting.
std::string NoMessageOnErrorName(const ::testing::TestParamInfo<int>& c) {
  return c.param ? "NoMessageOnError" : "MessageOnError";
}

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

TEST_F(Alarm, RingsOnceAsTheMinuteBegins) {
  SetUpAlarm("07:00");
  StartAt(6, 59, 30);
  int64_t minuteStart = sim.MsAtClock(7, 0, 0);
  sim.StopAtClock(7, 3, 0);
  Run();
  auto rings = Rings();
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_GE(rings[0].startMs, minuteStart);
  EXPECT_LE(rings[0].startMs, minuteStart + 2) << "the alarm rings as its minute begins";
  EXPECT_EQ(rings[0].endMs - rings[0].startMs, 3'000);
  EXPECT_EQ(LiveMemoryBlocks(), 0);
}

// An announcement from 06:59:58 (_itis _6 _50 _9) that is still spoken when the alarm
// minute begins holds the ring back until its last word ends, also when it lasts into
// the next minute.
struct HeldRingCase {
  const char* name;
  int wordMs;  // four words of this length
  int stopMinute;
};
const HeldRingCase kHeldRingCases[] = {
    {"IntoTheAlarmMinute", 1'250, 2},  // speech until 07:00:03
    {"IntoTheNextMinute", 16'000, 5},  // 64 s of speech, until 07:01:02
};

class HeldRing : public Alarm, public ::testing::WithParamInterface<HeldRingCase> {};

std::string HeldRingName(const ::testing::TestParamInfo<HeldRingCase>& c) { return c.param.name; }

TEST_P(HeldRing, RingsAsTheAnnouncementEnds) {
  const HeldRingCase& c = GetParam();
  SetUpAlarm("07:00", c.wordMs, 3'000, 1, "");
  StartAt(6, 59, 58);
  sim.StopAtClock(7, c.stopMinute, 0);
  Run();
  auto words = Words();
  ASSERT_EQ(words.size(), 4u);
  auto rings = Rings();
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_GE(rings[0].startMs, words.back().endMs);
  EXPECT_LE(rings[0].startMs, words.back().endMs + 2);
}

INSTANTIATE_TEST_SUITE_P(Announcement, HeldRing, ::testing::ValuesIn(kHeldRingCases), HeldRingName);

TEST_F(Alarm, AClickDuringTheRingIsSpokenAfterIt) {
  SetUpAlarm("07:00", 300, 5'000);
  StartAt(6, 59, 50);
  int64_t clickAt = -1;
  sim.AtClock(7, 0, 3, [&] {  // the ring plays from 07:00:00 to 07:00:05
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
  ASSERT_EQ(words.size(), 3u);  // composed at 07:00:03: "it is seven o'clock"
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

// "Alarm0000_12Hour_From2359_Rings": the case's fields, as a test name may hold them.
std::string WhenCaseName(const ::testing::TestParamInfo<WhenCase>& row) {
  const WhenCase& c = row.param;
  std::string time;
  for (const char* p = c.alarmTime; *p; ++p)
    if (std::isdigit(static_cast<unsigned char>(*p))) time += *p;
  char start[8];
  std::snprintf(start, sizeof start, "%02d%02d", c.startHour, c.startMinute);
  return "Alarm" + time + (c.twelveHour ? "_12Hour" : "_24Hour") + "_From" + start + (c.rings ? "_Rings" : "_Silent");
}

TEST_P(AlarmWhen, ComparesTheTwentyFourHourTime) {
  const WhenCase& c = GetParam();
  SetUpAlarm(
      c.alarmTime, 300, 1'000, 1,
      "[Miscellaneous]\nNoTimeAtStartUp=1\n[General]\nTwelve-Hour-Display=" + std::to_string(c.twelveHour) + "\n");
  StartAt(c.startHour, c.startMinute, 30);
  sim.StopAfterMs(90'000);
  Run();
  EXPECT_EQ(Rings().size(), c.rings ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(MidnightAndNoon, AlarmWhen,
                         ::testing::Values(WhenCase{"00:00", 0, 23, 59, true}, WhenCase{"00:00", 1, 23, 59, true},
                                           WhenCase{"12:00", 1, 11, 59, true}, WhenCase{"12:00", 1, 23, 59, false},
                                           WhenCase{"12:00", 0, 23, 59, false}),
                         WhenCaseName);

// The built-in sound: what the program makes by itself, no file opened for it.
std::vector<char> BuiltInSamples() {
  std::vector<char> samples(AlarmToneBytes());
  MakeAlarmTone(samples.data());
  return samples;
}

std::vector<SimWaveDevice::Playback> BuiltInRings(const SimWaveDevice& device) {
  std::vector<SimWaveDevice::Playback> out;
  for (const auto& p : device.Playbacks())
    if (p.file.empty()) out.push_back(p);
  return out;
}

const std::string kFallbackNote = "\n\nThe alarm rings with its built-in sound instead.";

class AlarmFileGone : public Alarm, public ::testing::WithParamInterface<int> {};

// The alarm file vanished after start-up: the built-in sound rings each day, and the
// message says which file and why, even with NoMessageOnError on.
TEST_P(AlarmFileGone, RingsTheBuiltInSoundAndSaysWhyEachDay) {
  const int quiet = GetParam();
  SetUpAlarm("07:00", 300, 1'000, 1,
             "[Miscellaneous]\nNoTimeAtStartUp=1\nNoMessageOnError=" + std::to_string(quiet) + "\n");
  StartAt(6, 59, 30);
  sim.At(1'000, [&] { std::filesystem::remove(ring); });
  int64_t alarmMinute = sim.MsAtClock(7, 0, 0);
  int64_t clickAt = sim.MsAtClock(7, 0, 30);
  sim.At(clickAt, [&] { sim.Click(IDC_SPEAK); });
  sim.StopAfterMs(sim.MsAtClock(7, 2, 0) + 86'400'000);  // into the next day
  Run();
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);  // today and tomorrow
  EXPECT_EQ(boxes[0].text, "Failed to open file\n" + ring + kFallbackNote);
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_GE(boxes[0].ms, alarmMinute);
  EXPECT_LT(boxes[0].ms, alarmMinute + 2);
  EXPECT_GE(boxes[1].ms, alarmMinute + 86'400'000);

  auto builtIn = BuiltInRings(sim.Wave());
  ASSERT_EQ(builtIn.size(), 2u);
  // The sound starts before the box is shown, so a sleeper hears it at once.
  EXPECT_EQ(builtIn[0].startMs, boxes[0].ms);
  EXPECT_EQ(builtIn[0].samples, BuiltInSamples());
  EXPECT_EQ(builtIn[0].format.wf.nSamplesPerSec, kAlarmToneRate);
  EXPECT_GE(builtIn[0].endMs - builtIn[0].startMs, 5'000);  // long enough to wake
  EXPECT_EQ(builtIn[1].startMs, boxes[1].ms);

  EXPECT_EQ(Words().size() - builtIn.size(), 3u);  // "it is seven oh", spoken after the ring
  EXPECT_EQ(g_State.DeviceIdle, 1);
  EXPECT_EQ(g_State.AlarmDue, 0);
  EXPECT_EQ(LiveMemoryBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(MessagesOnAndOff, AlarmFileGone, ::testing::Values(0, 1), NoMessageOnErrorName);

class AlarmFileMissingAtStart : public Alarm, public ::testing::WithParamInterface<int> {};

// The alarm file is missing at start-up (a drive mounted later): the alarm stays on,
// a box names the file at once, even with NoMessageOnError on, and the built-in sound
// rings at the alarm time. A confirmed Options dialog keeps the alarm and its file.
TEST_P(AlarmFileMissingAtStart, IsReportedAtStartUpStaysOnAndRingsTheBuiltInSound) {
  const int quiet = GetParam();
  SetUpAlarm("07:00", 300, 1'000, 1,
             "[Miscellaneous]\nNoTimeAtStartUp=1\nNoMessageOnError=" + std::to_string(quiet) + "\n");
  std::filesystem::remove(ring);
  StartAt(6, 59, 0);
  sim.At(5'000, [&] { sim.SystemCommand(IDM_OPTIONS); });
  sim.At(5'500, [&] { sim.Type(IDC_ALARM_WAVE, ring); });  // the box gets the focus
  sim.At(6'000, [&] { sim.Click(IDOK); });                 // and loses it to OK
  const int64_t alarmMinute = sim.MsAtClock(7, 0, 0);
  sim.StopAtClock(7, 1, 0);
  Run();

  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "The alarm file\n" + ring +
                               "\nis missing.\n\nThe alarm stays on. If the file is still missing at the alarm time, "
                               "the alarm rings with its built-in sound instead.");
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_LT(boxes[0].ms, 1'000);
  EXPECT_EQ(boxes[1].text, "Failed to open file\n" + ring + kFallbackNote);
  EXPECT_GE(boxes[1].ms, alarmMinute);

  std::vector<std::string> writes;
  for (const auto& e : sim.Entries(SimBackend::EntryKind::ProfileWrite)) writes.push_back(e.text);
  EXPECT_NE(std::find(writes.begin(), writes.end(), "Alarm/Alarm_Enabled=1"), writes.end()) << "the dialog saved";
  EXPECT_NE(std::find(writes.begin(), writes.end(), "Alarm/Alarm_Wave=" + ring), writes.end());
  EXPECT_EQ(g_State.settings.AlarmEnabled, 1);
  auto builtIn = BuiltInRings(sim.Wave());
  ASSERT_EQ(builtIn.size(), 1u);
  EXPECT_GE(builtIn[0].startMs, alarmMinute);
  EXPECT_LT(builtIn[0].startMs, alarmMinute + 2);
}

INSTANTIATE_TEST_SUITE_P(MessagesOnAndOff, AlarmFileMissingAtStart, ::testing::Values(0, 1), NoMessageOnErrorName);

// An alarm file whose name is no UTF-8 (Latin-1 "café", as another program may have
// named it) is used as it is stored and rings.
TEST_F(Alarm, AFileWhoseNameIsNoUtf8RingsAsStored) {
  SetUpAlarm("07:00");
  const std::string latin1 = root + "/caf\xE9.wav";
  std::filesystem::rename(ring, latin1);
  ring = latin1;
  WriteSettings("[General]\nLanguage=1\nInterval=0\n[Alarm]\nAlarm_Enabled=1\nAlarm_Wave=" + ring +
                "\nAlarm_Time=07:00\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  StartAt(6, 59, 30);
  sim.StopAtClock(7, 1, 0);
  Run();
  EXPECT_TRUE(Boxes().empty());
  ASSERT_EQ(Rings().size(), 1u);
  EXPECT_TRUE(BuiltInRings(sim.Wave()).empty());
}

// An alarm switched on with an empty file name rings the built-in sound as well.
TEST_F(Alarm, AnEmptyFileNameRingsTheBuiltInSound) {
  SetUpAlarm("07:00");
  StartAt(6, 59, 30);
  sim.At(500, [&] { g_State.settings.AlarmWave[0] = '\0'; });
  sim.StopAtClock(7, 1, 0);
  Run();
  ASSERT_EQ(BuiltInRings(sim.Wave()).size(), 1u);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Failed to open file\n" + kFallbackNote);
}

// The device gave the alarm file back unplayed (its server went away): the alarm has
// not rung, so the built-in sound rings after it, with a message.
TEST_F(Alarm, AFileThatWasNotHeardIsFollowedByTheBuiltInSound) {
  SetUpAlarm("07:00", 300, 2'000);
  sim.Wave().heard = [this](const std::string& file) { return file != ring; };
  StartAt(6, 59, 30);
  sim.StopAtClock(7, 1, 0);
  Run();
  auto rings = Rings();
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_FALSE(rings[0].heard);
  auto builtIn = BuiltInRings(sim.Wave());
  ASSERT_EQ(builtIn.size(), 1u);
  EXPECT_TRUE(builtIn[0].heard);
  EXPECT_EQ(builtIn[0].startMs, rings[0].endMs);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, ring + "\nwas not heard: the sound output stopped before playing it" + kFallbackNote);
  EXPECT_EQ(g_State.AlarmDue, 0);
}

// Neither the file nor the built-in sound can be played while the device refuses every
// open: one message says so, and the built-in sound rings as soon as the device works.
TEST_F(Alarm, WhenNothingCanPlayTheBuiltInSoundIsTriedAgainUntilItRings) {
  SetUpAlarm("07:00");
  StartAt(6, 59, 30);
  sim.AtClock(6, 59, 50, [] { ArmFault(Fault::WaveOpen, 1, FaultMode::FromThenOn); });
  int64_t deviceBack = sim.MsAtClock(7, 0, 40);
  sim.At(deviceBack, [] { DisarmAllFaults(); });
  sim.StopAtClock(7, 2, 0);
  Run();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text,
            "Failed to open waveform output device\nfor " + ring +
                "\n\nThe built-in alarm sound cannot be played either. It is tried again for an hour.");
  auto builtIn = BuiltInRings(sim.Wave());
  ASSERT_EQ(builtIn.size(), 1u);
  EXPECT_GE(builtIn[0].startMs, deviceBack);
  EXPECT_LT(builtIn[0].startMs, deviceBack + 6'667);
  EXPECT_TRUE(Rings().empty());
  EXPECT_EQ(g_State.AlarmDue, 0);
}

struct HoldCase {
  const char* name;
  int closeHour, closeMinute;  // when the user closes the voice file's error box
  int64_t wallShiftMs;         // moved at 06:59:59 while the box is open: a suspend
  bool rings;
};

void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }

class AlarmHeldBack : public Alarm, public ::testing::WithParamInterface<HoldCase> {};

// An announcement waits under the unattended error box of a broken voice file from
// 06:59:50: the alarm minute passes. Once the box is closed and the words are over,
// the alarm rings, up to an hour late, also when a suspend during the hold skipped the
// alarm minute.
TEST_P(AlarmHeldBack, RingsWhenTheProgramIsFreeAgain) {
  const HoldCase& c = GetParam();
  SetUpAlarm("07:00", 300, 2'000, 1, "[Miscellaneous]\nNoTimeAtStartUp=1\nNoMessageOnError=0\n");
  StartAt(6, 59, 40);
  sim.messageBoxCloseMs = -1;
  sim.AtClock(6, 59, 50, [&] {
    testbench::WriteFile(voiceDir + "/en_itis.wav", "broken");
    sim.Click(IDC_SPEAK);
  });
  if (c.wallShiftMs != 0) sim.At(sim.MsAtClock(6, 59, 59), [&] { sim.ShiftWallClock(c.wallShiftMs); });
  int64_t closeAt = -1;
  sim.AtClock(c.closeHour, c.closeMinute, 0, [&] {
    closeAt = sim.NowMs();
    sim.CloseTopMessageBox();
  });
  sim.StopAfterMs(sim.MsAtClock(c.closeHour, c.closeMinute, 0) + 60'000);
  Run();
  ASSERT_GE(closeAt, 0);
  ASSERT_EQ(Boxes().size(), 1u);  // the voice file's, no other
  auto words = Words();
  ASSERT_FALSE(words.empty());
  EXPECT_GE(words[0].startMs, closeAt) << "the rest of the announcement follows the box";
  auto rings = Rings();
  if (c.rings) {
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_GE(rings[0].startMs, words.back().endMs);
    EXPECT_LE(rings[0].startMs, words.back().endMs + 2);
  } else {
    EXPECT_TRUE(rings.empty());
  }
  EXPECT_TRUE(BuiltInRings(sim.Wave()).empty());
}

INSTANTIATE_TEST_SUITE_P(Holds, AlarmHeldBack,
                         ::testing::Values(HoldCase{"BoxClosedAtSevenPastSeven", 7, 7, 0, true},
                                           HoldCase{"BoxClosedFiftyEightMinutesLate", 7, 58, 0, true},
                                           HoldCase{"BoxClosedMoreThanAnHourLate", 8, 5, 0, false},
                                           HoldCase{"SuspendAcrossTheAlarmDuringTheHold", 7, 40, 20 * 60'000, true}),
                         [](const ::testing::TestParamInfo<HoldCase>& row) { return std::string(row.param.name); });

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

// --- Days of the week, more alarms, snooze ---------------------------------------

struct DaysCase {
  const char* days;
  int day;  // of March 1997: the 5th is a Wednesday, the 8th a Saturday
  bool rings;
};

class AlarmDays : public Alarm, public ::testing::WithParamInterface<DaysCase> {};

TEST_P(AlarmDays, RingsOnlyOnItsDays) {
  const DaysCase& c = GetParam();
  SetUpAlarm("07:00", 300, 3'000, 1, std::string("Alarm_Days=") + c.days + "\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  StartAt(6, 59, 30, 1997, 3, c.day);
  sim.StopAtClock(7, 3, 0);
  Run();
  EXPECT_EQ(Rings().size(), c.rings ? 1u : 0u) << c.days << " on " << c.day << " March";
}

std::string DaysCaseName(const ::testing::TestParamInfo<DaysCase>& param) {
  std::string name = std::string(param.param.days) + "_On" + std::to_string(param.param.day);
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, AlarmDays,
                         ::testing::Values(DaysCase{"0000011", 8, true},    // the weekend, on a Saturday
                                           DaysCase{"0000011", 5, false},   // and on a Wednesday
                                           DaysCase{"1111100", 5, true},    // weekdays, on a Wednesday
                                           DaysCase{"0000001", 9, true},    // Sunday only, on a Sunday
                                           DaysCase{"0000001", 10, false},  // and on a Monday
                                           DaysCase{"1000000", 10, true},   // Monday only, on a Monday
                                           DaysCase{"0000000", 5, false},   // no day at all
                                           // Anything but seven 0s and 1s is every day.
                                           DaysCase{"00000110", 5, true}, DaysCase{"000001", 5, true},
                                           DaysCase{"0000021", 5, true}, DaysCase{"weekend", 5, true}),
                         DaysCaseName);

// [Alarm2] .. [Alarm9] ring at their own times and days; two in the same minute ring
// one after the other, the first section first.
TEST_F(Alarm, MoreAlarmsRingAtTheirTimesAndTwoInOneMinuteOneAfterTheOther) {
  SetUpAlarm("07:00", 300, 3'000, 1, "[Miscellaneous]\nNoTimeAtStartUp=1\n");
  const std::string second = root + "/second.wav", third = root + "/third.wav", off = root + "/off.wav";
  for (const std::string& file : {second, third, off}) testbench::WriteFile(file, testbench::WaveBytes(2'000));
  WriteSettings(SettingsText() + "[Alarm2]\nAlarm_Enabled=1\nAlarm_Wave=" + second +
                "\nAlarm_Time=07:02\n[Alarm9]\nAlarm_Enabled=1\nAlarm_Wave=" + third +
                "\nAlarm_Time=07:00\n[Alarm5]\nAlarm_Enabled=0\nAlarm_Wave=" + off +
                "\nAlarm_Time=07:01\n[Alarm3]\nAlarm_Enabled=1\nAlarm_Wave=" + off +
                "\nAlarm_Time=07:01\nAlarm_Days=1101111\n");  // not on a Wednesday
  StartAt(6, 59, 30);
  const int64_t seven = sim.MsAtClock(7, 0, 0), sevenTwo = sim.MsAtClock(7, 2, 0);
  sim.StopAtClock(7, 5, 0);
  Run();
  std::vector<SimWaveDevice::Playback> plays = sim.Wave().Playbacks();
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_EQ(plays[0].file, ring);
  EXPECT_EQ(plays[1].file, third);
  EXPECT_EQ(plays[2].file, second);
  EXPECT_LT(plays[0].startMs, seven + 6'667);
  // The second of the minute rings at the first poll after the first has ended.
  EXPECT_GE(plays[1].startMs, plays[0].endMs);
  EXPECT_LE(plays[1].startMs, plays[0].endMs + 6'667);
  EXPECT_GE(plays[2].startMs, sevenTwo);
  EXPECT_LT(plays[2].startMs, sevenTwo + 6'667);
  EXPECT_EQ(g_State.AlarmDue, 0);
  EXPECT_EQ(LiveMemoryBlocks(), 0);
}

bool MenuHas(UINT id) {
  HWND main = MainWindow();
  if (!main || !main->systemMenu) return false;
  for (const MenuItem& item : main->systemMenu->items)
    if (item.id == id) return true;
  return false;
}

// Snooze stops the ring at once and rings it again Snooze_Minutes later, as often as
// it is snoozed within the hour after the alarm's time. "Snooze" and "Stop alarm" head
// the menu while it rings, and only then.
TEST_F(Alarm, SnoozeStopsTheRingAndRingsItAgainAfterItsMinutesWithinTheHour) {
  SetUpAlarm("07:00", 300, 60'000, 1, "[Miscellaneous]\nNoTimeAtStartUp=1\n[Extras]\nSnooze_Minutes=20\n");
  StartAt(6, 59, 30);
  bool itemsBefore = true, itemsWhileRinging = false, stopWhileSnoozed = false, snoozeWhileSnoozed = true,
       itemsAtTheEnd = true;
  std::vector<int64_t> snoozes;
  sim.AtClock(6, 59, 50, [&] { itemsBefore = MenuHas(IDM_SNOOZE) || MenuHas(IDM_STOP_ALARM); });
  // Each ring is snoozed 20 s into it: 07:00, 07:20, 07:40; 08:00 lies beyond the hour.
  for (int minute : {0, 20, 40})
    sim.AtClock(7, minute, 27, [&] {
      HWND main = MainWindow();
      itemsWhileRinging =
          main->systemMenu->items[0].id == IDM_STOP_ALARM && main->systemMenu->items[1].id == IDM_SNOOZE;
      snoozes.push_back(sim.NowMs());
      sim.SystemCommand(IDM_SNOOZE);
    });
  // While it is snoozed, "Stop alarm" stays to call the snooze off.
  sim.AtClock(7, 1, 0, [&] {
    stopWhileSnoozed = MenuHas(IDM_STOP_ALARM);
    snoozeWhileSnoozed = MenuHas(IDM_SNOOZE);
  });
  sim.AtClock(8, 10, 0, [&] { itemsAtTheEnd = MenuHas(IDM_SNOOZE) || MenuHas(IDM_STOP_ALARM); });
  const int64_t dues[] = {sim.MsAtClock(7, 0, 0), sim.MsAtClock(7, 20, 0), sim.MsAtClock(7, 40, 0)};
  sim.StopAtClock(8, 30, 0);
  Run();
  EXPECT_FALSE(itemsBefore);
  EXPECT_TRUE(itemsWhileRinging);
  EXPECT_TRUE(stopWhileSnoozed);
  EXPECT_FALSE(snoozeWhileSnoozed);
  EXPECT_FALSE(itemsAtTheEnd);
  auto rings = Rings();
  ASSERT_EQ(rings.size(), 3u);
  ASSERT_EQ(snoozes.size(), 3u);
  for (size_t i = 0; i < rings.size(); ++i) {
    EXPECT_TRUE(rings[i].stopped) << i;
    EXPECT_EQ(rings[i].endMs, snoozes[i]) << "the sound stops at once";
    if (i > 0) {
      // At the first poll of the minute 20 minutes after the snooze.
      EXPECT_GE(rings[i].startMs, dues[i]) << i;
      EXPECT_LT(rings[i].startMs, dues[i] + 6'667) << i;
    }
  }
  EXPECT_EQ(g_State.SnoozedAlarm, -1);
  EXPECT_EQ(LiveMemoryBlocks(), 0);
}

// "Stop alarm" while the alarm is snoozed calls the snooze off.
TEST_F(Alarm, StopAlarmWhileSnoozedCallsTheSnoozeOff) {
  SetUpAlarm("07:00", 300, 60'000, 1, "[Miscellaneous]\nNoTimeAtStartUp=1\n[Extras]\nSnooze_Minutes=5\n");
  StartAt(6, 59, 30);
  sim.AtClock(7, 0, 20, [&] { sim.SystemCommand(IDM_SNOOZE); });
  sim.AtClock(7, 2, 0, [&] { sim.SystemCommand(IDM_STOP_ALARM); });
  bool itemsLeft = true;
  sim.AtClock(7, 3, 0, [&] { itemsLeft = MenuHas(IDM_SNOOZE) || MenuHas(IDM_STOP_ALARM); });
  sim.StopAtClock(7, 20, 0);
  Run();
  EXPECT_EQ(Rings().size(), 1u);
  EXPECT_FALSE(itemsLeft);
}

// Escape in the main window snoozes as the menu does; without a ring it does nothing.
TEST_F(Alarm, EscapeInTheMainWindowSnoozesTheRing) {
  SetUpAlarm("07:00", 300, 60'000, 1, "[Miscellaneous]\nNoTimeAtStartUp=1\n[Extras]\nSnooze_Minutes=5\n");
  StartAt(6, 59, 30);
  sim.AtClock(6, 59, 40, [&] { sim.Key(VK_ESCAPE); });  // nothing rings
  int64_t pressedAt = -1;
  sim.AtClock(7, 0, 30, [&] {
    pressedAt = sim.NowMs();
    SetFocus(g_State.hwndSpeakButton);
    sim.Key(VK_ESCAPE);
  });
  const int64_t again = sim.MsAtClock(7, 5, 0);
  sim.StopAtClock(7, 7, 0);
  Run();
  auto rings = Rings();
  ASSERT_EQ(rings.size(), 2u);
  EXPECT_TRUE(rings[0].stopped);
  EXPECT_EQ(rings[0].endMs, pressedAt);
  EXPECT_GE(rings[1].startMs, again);
  EXPECT_LT(rings[1].startMs, again + 6'667);
  EXPECT_TRUE(Words().empty());
}

// Snooze_Minutes=0 offers no snooze; out of its range it is the default, 9.
TEST_F(Alarm, SnoozeMinutesZeroOffersNoSnooze) {
  SetUpAlarm("07:00", 300, 30'000, 1, "[Miscellaneous]\nNoTimeAtStartUp=1\n[Extras]\nSnooze_Minutes=0\n");
  StartAt(6, 59, 30);
  bool snoozeShown = true, stopShown = false;
  sim.AtClock(7, 0, 20, [&] {
    snoozeShown = MenuHas(IDM_SNOOZE);
    stopShown = MenuHas(IDM_STOP_ALARM);
    sim.SystemCommand(IDM_SNOOZE);  // does nothing
  });
  sim.StopAtClock(7, 30, 0);
  Run();
  EXPECT_FALSE(snoozeShown);
  EXPECT_TRUE(stopShown);
  ASSERT_EQ(Rings().size(), 1u);
  EXPECT_FALSE(Rings()[0].stopped);
}

}  // namespace
