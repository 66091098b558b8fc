// A month in a minute: thirty virtual days of announcements every minute, a daily alarm and the Options dialog, checked as they go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define HH_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HH_HEAP_FROM_SANITIZER 1
#endif
#endif
#ifdef HH_HEAP_FROM_SANITIZER
// From the sanitizer's allocator interface (not every compiler ships its header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "platform/backend.h"
#include "platform/inspection.h"
#include "platform/window_model.h"
#include "tests/reliability/clock_oracle.h"
#include "tests/support/harness.h"

namespace {

using reliability::EnglishAnnouncement;
using reliability::EnglishCaption;
using reliability::kDayMs;
using reliability::kHourMs;
using reliability::kMinuteMs;
using reliability::WallAt;
using testbench::ProgramTest;

constexpr int kDays = 30;
constexpr int kWordMs = 10;  // short words keep the 1 ms ticks of each announcement few
constexpr int kAlarmMs = 500;

// Bytes of heap in use now.
size_t HeapInUse() {
#ifdef HH_HEAP_FROM_SANITIZER
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Windows of the program that exist, children included.
size_t WindowCount() {
  size_t count = 0;
  std::vector<HWND> pending(TopLevelWindows().begin(), TopLevelWindows().end());
  while (!pending.empty()) {
    HWND w = pending.back();
    pending.pop_back();
    ++count;
    pending.insert(pending.end(), w->children.begin(), w->children.end());
  }
  return count;
}

class Month : public ProgramTest {
 protected:
  // The 12-hour style in force at virtual time `ms`.
  bool TwelveHourAt(int64_t ms) const {
    bool mode = false;
    for (const auto& [at, twelve] : modes)
      if (at <= ms) mode = twelve;
    return mode;
  }

  // A failed invariant: counted, and the first few described.
  void Broken(const std::string& what) {
    if (++broken <= 10) ADD_FAILURE() << what;
  }

  // Checks what was heard and seen since the last call, then forgets it.
  void CheckRecord() {
    struct Word {
      std::string file;
      int64_t startMs, endMs;
    };
    std::map<int64_t, std::vector<Word>> byMinute;  // wall minute (since 1970) -> words
    std::vector<int64_t> alarmsNow;
    for (const auto& p : sim.Wave().Playbacks()) {
      const int64_t wall = epochMs + p.startMs;
      if (BaseName(p.file) == "alarm.wav") {
        alarms.push_back(p.startMs);
        alarmsNow.push_back(p.startMs);
        const auto w = WallAt(wall);
        if (w.hour != 7 || w.minute != 0)
          Broken("the alarm rang at " + std::to_string(w.hour) + ":" + std::to_string(w.minute));
        if (p.endMs - p.startMs != kAlarmMs) Broken("the alarm sound did not play to its end");
        continue;
      }
      byMinute[wall / kMinuteMs].push_back(Word{BaseName(p.file), p.startMs, p.endMs});
    }
    for (const auto& [minute, words] : byMinute) {
      const auto w = WallAt(minute * kMinuteMs);
      const int64_t minuteStart = minute * kMinuteMs - epochMs;
      std::vector<std::string> heard;
      for (const Word& word : words) heard.push_back(word.file);
      const auto expected = EnglishAnnouncement(w.hour, w.minute, TwelveHourAt(words.front().startMs));
      if (heard != expected) {
        std::string text;
        for (auto& h : heard) text += h + " ";
        Broken("at " + std::to_string(w.hour) + ":" + std::to_string(w.minute) + " day " + std::to_string(w.day) +
               " heard " + text);
      }
      // The tick comes as the minute begins, and the announcement before the alarm
      // of the same minute.
      if (words.front().startMs - minuteStart > 50) Broken("an announcement started late");
      if (words.back().endMs < 0 || words.back().endMs > minuteStart + kMinuteMs) Broken("an announcement ran over");
      for (const Word& word : words)
        if (word.endMs - word.startMs != kWordMs) Broken("a word was cut: " + word.file);
      ++announcements;
    }
    for (int64_t alarmMs : alarmsNow) {
      for (const auto& [minute, words] : byMinute)
        for (const Word& word : words)
          if (word.startMs < alarmMs + kAlarmMs && word.endMs > alarmMs) Broken("the alarm rang during a word");
    }
    for (const auto& e : sim.Record()) {
      if (e.kind == SimBackend::EntryKind::WindowText && e.window == g_State.hwndMain) {
        const std::string expected = EnglishCaption(WallAt(epochMs + e.ms), TwelveHourAt(e.ms), true);
        if (e.text != expected) Broken("caption '" + e.text + "', expected '" + expected + "'");
        ++captions;
      } else if (e.kind == SimBackend::EntryKind::MessageBox) {
        Broken("a message box: " + e.text);
      } else if (e.kind == SimBackend::EntryKind::DialogShown) {
        ++dialogsShown;
      } else if (e.kind == SimBackend::EntryKind::ProfileWrite) {
        ++settingsWrites;
      }
    }
    if (sim.Wave().OpenStreams() != 0) {
      Broken("a sound plays while the record is cleared");
      return;
    }
    sim.Wave().ClearPlaybacks();
    sim.ClearRecord();
    heapAfterCheck.push_back(HeapInUse());
  }

  // The state between announcements, a few seconds after each one.
  void CheckIdle() {
    const ProgramState& s = g_State;
    std::string wrong;
    if (s.PhrasePos != 0 || s.PhraseText[0] != '\0') wrong += " phrase";
    // StepDue stays as the last step left it (0 after an announcement, 1 after the alarm).
    if (s.NotSpeaking != 1 || s.DeviceIdle != 1) wrong += " flags";
    if (s.hWaveOut != nullptr || sim.Wave().OpenStreams() != 0) wrong += " device";
    if (TimerElapse(s.hwndMain, TICK_TIMER) != kMinuteTick) wrong += " tick";
    if (!IsWindowEnabled(s.hwndSpeakButton)) wrong += " button";
    if (LiveMemoryBlocks() != 0) wrong += " memory blocks";
    if (OpenMmioFiles() != 0) wrong += " files";
    if (!OpenMessageBoxes().empty()) wrong += " boxes";
    if (WindowCount() != 2 || LiveProcInstances() != 0) wrong += " windows";
    if (!wrong.empty()) Broken("not idle at " + std::to_string(sim.NowMs()) + " ms:" + wrong);
    ++idleChecks;
  }

  int64_t epochMs = 0;
  std::vector<std::pair<int64_t, bool>> modes{{0, false}};
  std::vector<int64_t> alarms;
  std::vector<size_t> heapAfterCheck;
  int broken = 0, announcements = 0, captions = 0, dialogsShown = 0, settingsWrites = 0, idleChecks = 0;
};

TEST_F(Month, ThirtyDaysOfAnnouncementsEveryMinuteADailyAlarmAndTheOptionsDialog) {
  MakeVoices(1u << kEnglish, kWordMs);
  const std::string alarm = root + "/alarm.wav";
  testbench::WriteFile(alarm, testbench::WaveBytes(kAlarmMs));
  WriteSettings("[General]\nLanguage=1\nInterval=1\n[Alarm]\nAlarm_Enabled=1\nAlarm_Wave=" + alarm +
                "\nAlarm_Time=07:00\n[Miscellaneous]\nNoMessageOnError=0\nShowCurrentDate=1\n");
  // Across the end of February in a leap year and the start of two months.
  StartAt(12, 0, 0, 2000, 2, 25);
  epochMs = reliability::EpochMs(2000, 2, 25, 12, 0, 0);
  const int64_t runMs = kDays * kDayMs;
  sim.StopAfterMs(runMs - 1);  // before the tick of the last minute's start
  // The test's own lists must not show up as growth of the heap.
  heapAfterCheck.reserve(kDays * 24 + 2);
  alarms.reserve(kDays + 2);

  // The user: twice a day the Options dialog switches the clock style (confirmed with
  // Enter or a click on OK), and every day it is open across the alarm minute.
  int dialogsOpened = 0;
  bool twelve = false;
  for (int day = 0; day < kDays; ++day) {
    for (int64_t at : {sim.MsAtClock(15, 17, 20), sim.MsAtClock(3, 17, 20)}) {
      at += day * kDayMs;
      twelve = !twelve;
      const bool byKey = dialogsOpened % 2 == 0;
      sim.At(at, [this] { sim.SystemCommand(IDM_OPTIONS); });
      sim.At(at + 1000, [this, twelve] { sim.Click(twelve ? IDC_12HOUR : IDC_24HOUR); });
      sim.At(at + 2000, [this, byKey] { byKey ? sim.Key(VK_RETURN) : sim.Click(IDOK); });
      modes.emplace_back(at + 2000, twelve);
      ++dialogsOpened;
    }
    const int64_t beforeAlarm = sim.MsAtClock(6, 59, 50) + day * kDayMs;
    sim.At(beforeAlarm, [this] { sim.SystemCommand(IDM_OPTIONS); });
    sim.At(beforeAlarm + 45'000, [this] { sim.Key(VK_RETURN); });  // 07:00:35
    ++dialogsOpened;
  }
  std::sort(modes.begin(), modes.end());

  // The checks run inside the run: every minute at :40, and the record every hour.
  std::function<void(int64_t)> idleAt = [&](int64_t at) {
    sim.At(at, [&, at] {
      CheckIdle();
      if (at + kMinuteMs < runMs) idleAt(at + kMinuteMs);
    });
  };
  idleAt(sim.MsAtClock(12, 0, 40));
  std::function<void(int64_t)> recordAt = [&](int64_t at) {
    sim.At(at, [&, at] {
      CheckRecord();
      if (at + kHourMs < runMs) recordAt(at + kHourMs);
    });
  };
  recordAt(sim.MsAtClock(13, 0, 50));

  EXPECT_EQ(Run(), 0);
  CheckRecord();

  EXPECT_EQ(broken, 0);
  const int minutes = kDays * 24 * 60;
  EXPECT_EQ(announcements, minutes) << "one complete announcement in every minute";
  EXPECT_EQ(idleChecks, minutes);
  EXPECT_EQ(captions, minutes + dialogsOpened) << "a caption for every minute and after every dialog";
  EXPECT_EQ(dialogsShown, dialogsOpened);
  EXPECT_EQ(settingsWrites, 10 * dialogsOpened);
  ASSERT_EQ(alarms.size(), static_cast<size_t>(kDays)) << "the alarm rings once a day";
  for (size_t i = 1; i < alarms.size(); ++i) {
    EXPECT_GT(alarms[i] - alarms[i - 1], kDayMs - kMinuteMs);
    EXPECT_LT(alarms[i] - alarms[i - 1], kDayMs + kMinuteMs);
  }
  EXPECT_EQ(LiveMemoryBlocks(), 0);
  EXPECT_EQ(OpenMmioFiles(), 0);
  EXPECT_EQ(LiveProcInstances(), 0);

  // Memory is flat: after the first day the heap grows by no more than a little slack
  // for allocator noise, however many days follow. A leak of one small block per
  // announcement (43200 of them) would pass this bound many times over.
  ASSERT_GT(heapAfterCheck.size(), 48u);
  const size_t afterFirstDay = heapAfterCheck[23];
  const size_t highest = *std::max_element(heapAfterCheck.begin() + 24, heapAfterCheck.end());
  EXPECT_LT(highest, afterFirstDay + 32 * 1024)
      << "heap after day 1: " << afterFirstDay << " bytes, highest later: " << highest;
  std::printf("soak: %d days, %d announcements, %d alarms, %d dialogs; heap after day 1 %zu bytes, highest later %zu\n",
              kDays, announcements, static_cast<int>(alarms.size()), dialogsOpened, afterFirstDay, highest);
}

}  // namespace
