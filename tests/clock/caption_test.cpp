// The caption clock: time, 12-hour suffix and date in the language's order.
#include "clock/caption.h"

#include <gtest/gtest.h>

#include "state/language_index.h"
#include "tests/support/harness.h"

namespace {

using testbench::ProgramTest;

struct CaptionCase {
  int year, month, day, hour, minute;
  int language, twelveHour, showDate;
  const char* caption;
};

const CaptionCase kCaptions[] = {
    {1997, 3, 5, 14, 5, kGerman, 0, 1, " 14:05  05.03.97"},
    {1997, 3, 5, 14, 5, kEnglish, 0, 1, " 14:05  03/05/97"},
    {1997, 3, 5, 14, 5, kFrench, 0, 1, " 14:05  05-03-97"},
    {1997, 3, 5, 14, 5, kSwedish, 0, 1, " 14:05  97.03.05"},
    {1997, 3, 5, 14, 5, kJapanese, 0, 1, " 14:05  03/05/97"},
    {1997, 3, 5, 14, 5, kGerman, 1, 1, " 02:05 pm 05.03.97"},
    {1997, 3, 5, 14, 5, kEnglish, 1, 1, " 02:05 pm 03/05/97"},
    {1997, 3, 5, 14, 5, kFrench, 1, 1, " 02:05 pm 05-03-97"},
    {1997, 3, 5, 14, 5, kSwedish, 1, 1, " 02:05 pm 97.03.05"},
    {1997, 3, 5, 14, 5, kJapanese, 1, 1, " 02:05 pm 03/05/97"},
    {1997, 3, 5, 14, 5, kSwedish, 0, 0, " 14:05 "},
    {1997, 3, 5, 14, 5, kGerman, 1, 0, " 02:05 pm"},
    {1997, 3, 5, 0, 30, kEnglish, 1, 0, " 12:30 am"},
    {1997, 3, 5, 0, 59, kEnglish, 1, 0, " 12:59 am"},
    {1997, 3, 5, 12, 0, kEnglish, 1, 0, " 12:00 pm"},
    {1997, 3, 5, 13, 5, kEnglish, 1, 0, " 01:05 pm"},
    {1997, 3, 5, 0, 30, kEnglish, 0, 0, " 00:30 "},
    {2000, 1, 1, 9, 7, kGerman, 0, 1, " 09:07  01.01.00"},
    {2026, 12, 20, 23, 59, kSwedish, 0, 1, " 23:59  26.12.20"},
};

class Caption : public ProgramTest {};

TEST_F(Caption, WorkedCaptions) {
  for (const CaptionCase& c : kCaptions) {
    sim.Start(c.year, c.month, c.day, c.hour, c.minute, 10);
    g_State.LastShownMinute = -1;
    g_State.settings.Language = static_cast<int16_t>(c.language);
    g_State.settings.TwelveHourDisplay = static_cast<int16_t>(c.twelveHour);
    g_State.settings.ShowCurrentDate = static_cast<int16_t>(c.showDate);
    UpdateCaption(nullptr);
    EXPECT_STREQ(g_State.CaptionText, c.caption);
    EXPECT_EQ(g_State.LastShownMinute, c.minute);
  }
}

TEST_F(Caption, OnlyANewMinuteRewritesIt) {
  sim.Start(1997, 3, 5, 14, 5, 10);
  g_State.settings.ShowCurrentDate = 0;
  UpdateCaption(nullptr);
  EXPECT_STREQ(g_State.CaptionText, " 14:05 ");
  // The same minute an hour later is not noticed: only the minute is compared.
  sim.ShiftWallClock(3'600'000);
  UpdateCaption(nullptr);
  EXPECT_STREQ(g_State.CaptionText, " 14:05 ");
  g_State.LastShownMinute = -1;  // as the Options dialog does on OK
  UpdateCaption(nullptr);
  EXPECT_STREQ(g_State.CaptionText, " 15:05 ");
}

TEST_F(Caption, PatternLettersAreCaseSensitive) {
  // FormatDate copies every character that is not d, m or y; check with the real
  // patterns that separators pass through and a 12-byte buffer suffices.
  sim.Start(1997, 3, 5, 14, 5, 10);
  g_State.settings.ShowCurrentDate = 1;
  char out[12];
  for (int language = 0; language < kLanguageCount; ++language) {
    g_State.settings.Language = static_cast<int16_t>(language);
    FormatDate(out);
    EXPECT_EQ(std::string(out).size(), 9u);
    EXPECT_EQ(out[0], ' ');
  }
  g_State.settings.ShowCurrentDate = 0;
  EXPECT_STREQ(FormatDate(out), "");
}

TEST_F(Caption, TheWindowShowsItsTitleUntilTheFirstTickThenTheTime) {
  MakeVoices();
  WriteSettings("[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\nShowCurrentDate=1\n");
  StartAt(9, 4, 58);
  sim.StopAtClock(9, 5, 20);
  Run();
  auto captions = sim.Captions();
  ASSERT_GE(captions.size(), 2u);
  EXPECT_EQ(captions[0], " 09:04  03/05/97");  // the first tick, 1 ms after start-up
  EXPECT_EQ(captions[1], " 09:05  03/05/97");  // the first idle tick in the new minute
  auto texts = sim.Entries(SimBackend::EntryKind::WindowText);
  EXPECT_LE(texts[0].ms, 2);
  EXPECT_LE(texts[1].ms - 2'000, 5'556) << "at most one idle tick late";
}

}  // namespace
