// Changes of the wall clock: set back and forward, a suspend, summer time beginning and ending, another time zone.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/inspection.h"
#include "tests/reliability/clock_oracle.h"
#include "tests/support/harness.h"

namespace {

using reliability::EnglishAnnouncement;
using reliability::EnglishCaption;
using reliability::kDayMs;
using reliability::kHourMs;
using reliability::kMinuteMs;
using reliability::WallAt;
using reliability::WallTime;
using testbench::ProgramTest;

constexpr int kWordMs = 100;

// A minute of the clock: days after the start date, hour, minute.
using Minute = std::array<int, 3>;

// Every minute from `from` to `to`, both included.
std::vector<Minute> Minutes(Minute from, Minute to) {
  std::vector<Minute> out;
  for (Minute m = from;;) {
    out.push_back(m);
    if (m == to) break;
    if (++m[2] == 60) m[2] = 0, ++m[1];
    if (m[1] == 24) m[1] = 0, ++m[0];
  }
  return out;
}

std::vector<Minute> Join(std::vector<Minute> a, const std::vector<Minute>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// How the clock changes: set (or resumed from sleep; the program is told), by the
// zone's rules for summer time (the local time moves, UTC does not; nobody is told,
// the minute's start shows it), or to another time zone by the user (told).
enum class Change { Set, SummerTime, Zone };

struct JumpCase {
  const char* name;
  Change change;
  std::array<int, 3> start;  // wall time of the start, on 5 March 1997
  const char* alarmTime;
  std::array<int, 3> jumpAt;      // first wall time after the start at which the clock jumps
  bool duringAWord;               // from jumpAt on, wait until a word is playing
  int64_t shiftMs;                // how far the wall clock moves
  int64_t runAfterJumpMs;         // how long the program runs on after the jump
  std::vector<Minute> announced;  // every minute that is announced, in order
  std::vector<Minute> alarms;     // every minute in which the alarm rings
};

void PrintTo(const JumpCase& c, std::ostream* out) { *out << c.name; }

const JumpCase kCases[] = {
    // The minute 09:00 was examined already (as 10:00): no announcement for it, the
    // caption waits for 09:01; the alarm minute is passed through again and rings again.
    {"BackAnHour",
     Change::Set,
     {9, 59, 0},
     "10:00",
     {10, 0, 30},
     false,
     -kHourMs,
     61 * kMinuteMs + 20'000,
     Join(Minutes({0, 9, 59}, {0, 10, 0}), Minutes({0, 9, 1}, {0, 10, 1})),
     {{0, 10, 0}, {0, 10, 0}}},
    // The same minute a day later: the date in the caption changes at 07:00; the alarm
    // of the skipped day is not made up, the next one rings.
    {"ForwardADay",
     Change::Set,
     {6, 58, 0},
     "07:00",
     {6, 59, 20},
     false,
     kDayMs,
     2 * kMinuteMs + 10'000,
     Join(Minutes({0, 6, 58}, {0, 6, 59}), Minutes({1, 7, 0}, {1, 7, 1})),
     {{1, 7, 0}}},
    // Asleep from 23:00:30 to 07:00:30 (the timers' clock stands still meanwhile): the
    // alarm time 03:00 passes unheard and is not made up; the next night it rings.
    {"SuspendOfEightHoursAcrossTheAlarm",
     Change::Set,
     {22, 59, 0},
     "03:00",
     {23, 0, 30},
     false,
     8 * kHourMs,
     20 * kHourMs + kMinuteMs,
     Join(Join(Minutes({0, 22, 59}, {0, 23, 0}), Minutes({1, 7, 1}, {1, 23, 59})), Minutes({2, 0, 0}, {2, 3, 1})),
     {{2, 3, 0}}},
    // Back an hour while a word plays: the announcement already begun ends as composed.
    {"BackAnHourDuringAnAnnouncement",
     Change::Set,
     {9, 59, 50},
     "12:00",
     {10, 0, 0},
     true,
     -kHourMs,
     2 * kMinuteMs + 10'000,
     Join(Minutes({0, 9, 59}, {0, 10, 0}), Minutes({0, 9, 1}, {0, 9, 2})),
     {}},
    // Corrected by 1.5 s, back across the start of the alarm minute just spoken and
    // rung: neither is doubled when 10:00 begins again half a second later.
    {"BackAcrossTheMinuteJustSpoken",
     Change::Set,
     {9, 59, 50},
     "10:00",
     {10, 0, 1},
     false,
     -1'500,
     2 * kMinuteMs + 20'000,
     Minutes({0, 9, 59}, {0, 10, 2}),
     {{0, 10, 0}}},
    // Set forward by 5 s across the start of 10:00: it is spoken and rings at once.
    {"ForwardAcrossTheAlarmMinute",
     Change::Set,
     {9, 59, 40},
     "10:00",
     {9, 59, 57},
     false,
     5'000,
     kMinuteMs + 20'000,
     Minutes({0, 9, 59}, {0, 10, 1}),
     {{0, 10, 0}}},
    // Woken at 07:20:30 from a sleep since 06:50:30: the time is said at once, and the
    // alarm of 07:00, twenty minutes ago, rings after it.
    {"ResumeTwentyMinutesAfterTheAlarm",
     Change::Set,
     {6, 49, 30},
     "07:00",
     {6, 50, 30},
     false,
     30 * kMinuteMs,
     kMinuteMs + 20'000,
     Join(Minutes({0, 6, 49}, {0, 6, 50}), Minutes({0, 7, 20}, {0, 7, 21})),
     {{0, 7, 20}}},
    // 02:00 becomes 03:00: the alarm of 02:30, in the hour that is left out, rings at
    // the jump, after 03:00 is spoken.
    {"SummerTimeBegins",
     Change::SummerTime,
     {1, 58, 30},
     "02:30",
     {2, 0, 0},
     false,
     kHourMs,
     kMinuteMs + 30'000,
     Join(Minutes({0, 1, 58}, {0, 1, 59}), Minutes({0, 3, 0}, {0, 3, 1})),
     {{0, 3, 0}}},
    // 03:00 becomes 02:00: every minute of the hour shown twice is spoken (each is a
    // minute that passes), the alarm of 02:30 rings once.
    {"SummerTimeEnds",
     Change::SummerTime,
     {2, 29, 30},
     "02:30",
     {3, 0, 0},
     false,
     -kHourMs,
     35 * kMinuteMs + 30'000,
     Join(Minutes({0, 2, 29}, {0, 2, 59}), Minutes({0, 2, 0}, {0, 2, 35})),
     {{0, 2, 30}}},
    // The user moves the clock 5 h 30 min east at 10:00:20: the caption shows 15:30 at
    // once, and the new minute is spoken.
    {"AnotherTimeZone",
     Change::Zone,
     {9, 59, 30},
     "12:00",
     {10, 0, 20},
     false,
     5 * kHourMs + 30 * kMinuteMs,
     kMinuteMs + 20'000,
     Join(Minutes({0, 9, 59}, {0, 10, 0}), Minutes({0, 15, 30}, {0, 15, 31})),
     {}},
};

class ClockJump : public ProgramTest, public ::testing::WithParamInterface<JumpCase> {
 protected:
  // The wall clock at virtual time `ms`: before the jump, and after it.
  int64_t WallMs(int64_t ms) const { return epochMs + ms + (ms >= jumpMs ? GetParam().shiftMs : 0); }

  int64_t epochMs = 0;
  int64_t jumpMs = INT64_MAX;
};

TEST_P(ClockJump, TheProgramGoesOnAndFollowsTheClockByItsRules) {
  const JumpCase& c = GetParam();
  MakeVoices(1u << kEnglish, kWordMs);
  const std::string alarm = root + "/alarm.wav";
  testbench::WriteFile(alarm, testbench::WaveBytes(500));
  WriteSettings("[General]\nLanguage=1\nInterval=1\n[Alarm]\nAlarm_Enabled=1\nAlarm_Wave=" + alarm +
                "\nAlarm_Time=" + c.alarmTime + "\n[Miscellaneous]\nNoMessageOnError=0\nShowCurrentDate=1\n");
  StartAt(c.start[0], c.start[1], c.start[2]);
  epochMs = reliability::EpochMs(1997, 3, 5, c.start[0], c.start[1], c.start[2]);

  const int64_t jumpFrom = sim.MsAtClock(c.jumpAt[0], c.jumpAt[1], c.jumpAt[2]);
  std::function<void(int64_t)> jumpWhenDue = [&](int64_t at) {
    sim.At(at, [&, at] {
      if (c.duringAWord && sim.Wave().OpenStreams() == 0) return jumpWhenDue(at + 10);
      jumpMs = sim.NowMs();
      switch (c.change) {
        case Change::Set: sim.ShiftWallClock(c.shiftMs); break;
        case Change::SummerTime: sim.ChangeUtcOffset(c.shiftMs, SimBackend::ChangeNotice::None); break;
        case Change::Zone: sim.ChangeUtcOffset(c.shiftMs, SimBackend::ChangeNotice::Told); break;
      }
      sim.StopAfterMs(jumpMs + c.runAfterJumpMs);
    });
  };
  jumpWhenDue(jumpFrom);
  sim.StopAfterMs(jumpFrom + kDayMs);  // replaced at the jump

  EXPECT_EQ(Run(), 0);
  ASSERT_NE(jumpMs, INT64_MAX) << "the clock never jumped";

  // Announcements: words close together form one; each says the minute it began in.
  const int firstDay = WallAt(epochMs).day;
  auto minuteOf = [&](int64_t ms) {
    const WallTime w = WallAt(WallMs(ms));
    return Minute{w.day - firstDay, w.hour, w.minute};
  };
  std::vector<Minute> announced, alarms;
  std::vector<std::string> words;
  int64_t lastEnd = -kMinuteMs, firstStart = 0;
  auto finishAnnouncement = [&] {
    if (words.empty()) return;
    const Minute m = minuteOf(firstStart);
    EXPECT_EQ(words, EnglishAnnouncement(m[1], m[2], false)) << "announcement at " << m[1] << ":" << m[2];
    announced.push_back(m);
    words.clear();
  };
  for (const auto& p : sim.Wave().Playbacks()) {
    const std::string name = p.file.substr(p.file.rfind('/') + 1);
    if (name == "alarm.wav") {
      alarms.push_back(minuteOf(p.startMs));
      continue;
    }
    if (p.startMs - lastEnd > 1000) {
      finishAnnouncement();
      firstStart = p.startMs;
    }
    words.push_back(name);
    lastEnd = p.endMs;
    EXPECT_EQ(p.endMs - p.startMs, kWordMs) << name << " was cut";
  }
  finishAnnouncement();
  EXPECT_EQ(announced, c.announced);
  EXPECT_EQ(alarms, c.alarms) << "the alarm rings in the alarm minute only, once each time the clock passes it";

  // Every caption is right for the moment it is written, and the changed clock shows at
  // once.
  std::vector<SimBackend::Entry> captions;
  for (const auto& e : sim.Entries(SimBackend::EntryKind::WindowText))
    if (e.window == g_State.hwndMain) captions.push_back(e);
  ASSERT_FALSE(captions.empty());
  for (const auto& e : captions) EXPECT_EQ(e.text, EnglishCaption(WallAt(WallMs(e.ms)), false, true)) << e.ms << " ms";
  const SimBackend::Entry* afterJump = nullptr;
  for (const auto& e : captions)
    if (e.ms >= jumpMs && !afterJump) afterJump = &e;
  ASSERT_NE(afterJump, nullptr);
  EXPECT_LE(afterJump->ms - jumpMs, 1'000) << "the caption shows the changed clock within a second";

  EXPECT_EQ(LiveMemoryBlocks(), 0);
  EXPECT_EQ(OpenMmioFiles(), 0);
  EXPECT_EQ(sim.Wave().OpenStreams(), 0);
  EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Jumps, ClockJump, ::testing::ValuesIn(kCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
