// The About and Author boxes in the whole program: their texts, how they close, and
// that the clock goes on speaking and ringing while one is open.
#include "settings/about_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>

#include "platform/inspection.h"
#include "tests/support/harness.h"

namespace {

using testbench::DialogTest;
using testbench::ProgramTest;
using Strings = std::vector<std::string>;

// Interval=0 and NoTimeAtStartUp=1 ask for no announcements, for the tests that look only at the
// box.
const char* kQuietEnglish = "[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\n";

// Builds the expected texts from the program's own string table, so a changed string needs no
// change here. The stars are replaced by a separate loop and not by SetStarText, which would
// otherwise be checked against itself.
class InfoBox : public DialogTest {
 protected:
  // String `id` of the table with every "*" turned into a line break.
  static std::string WithBreaks(UINT id) {
    char text[kTextSize];
    LoadString(&kProgramResources, id, text, kTextSize);
    std::string out = text;
    for (char& ch : out)
      if (ch == '*') ch = '\n';
    return out;
  }
};

// One row for each box; every TEST_P of EachBox runs once per row.
struct BoxCase {
  const char* name;
  UINT command;
  const char* templateName;
  int textId;  // the control that shows the first string of the box
};

const BoxCase kBoxCases[] = {
    {"about", IDM_ABOUT, "ABOUTBOX", IDC_TITLE_TEXT},
    {"author", IDM_AUTHOR, "AUTHOR", IDC_AUTHOR_TEXT},
};

// GoogleTest finds this by argument lookup and prints the row's name in messages in place of its
// raw bytes.
void PrintTo(const BoxCase& row, std::ostream* out) { *out << row.name; }
// Becomes the end of the test's name, as in ".../about", so each row's name must be unique and
// hold only letters, digits or underscores.
std::string CaseName(const ::testing::TestParamInfo<BoxCase>& row) { return row.param.name; }

class EachBox : public InfoBox, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(EachBox, EscapeLeavesItOpenAndOnlyItsButtonClosesIt) {
  const BoxCase& c = GetParam();
  MakeVoices();
  WriteSettings(kQuietEnglish);
  Strings open, texts;
  std::vector<int> live;
  int focus = 0;
  // Adds to both lists at each call, so that entry i of `open` and entry i of `live` describe the
  // same moment.
  auto look = [&] {
    open.push_back(OpenTemplate());
    live.push_back(LiveProcInstances());
  };
  Steps(1'000, {
                   [&] { sim.SystemCommand(c.command); },
                   [&] {
                     look();
                     focus = FocusId();
                     // Copied while the box is open, since its controls are gone by the time Run()
                     // returns.
                     texts.push_back(Text(c.textId));
                   },
                   [&] { sim.Key(VK_ESCAPE); },
                   look,
                   [&] { sim.Key(VK_RETURN); },
                   look,
                   // Opened again, its texts are loaded again; the button closes it.
                   [&] { sim.SystemCommand(c.command); },
                   [&] {
                     look();
                     texts.push_back(Text(c.textId));
                   },
                   [&] { sim.Click(IDOK); },
                   look,
                   [&] { sim.SystemCommand(c.command); },
                   look,
                   [&] { sim.Key(VK_SPACE); },
                   look,
               });
  sim.StopAfterMs(9'000);
  EXPECT_EQ(Run(), 0);
  const std::string t = c.templateName;
  // In order: opened, still open after Escape, closed by Enter, opened, closed by the click,
  // opened, closed by Space. An empty name means that no box is open.
  EXPECT_EQ(open, (Strings{t, t, "", t, "", t, ""}));
  // One procedure instance lives as long as the box is open and is gone after each way of closing
  // it, so repeated openings leave none behind.
  EXPECT_EQ(live, (std::vector<int>{1, 1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(focus, IDOK);  // the push button is the first tab stop
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_FALSE(texts[0].empty());
  EXPECT_EQ(texts[0], texts[1]);
  auto shown = sim.Entries(SimBackend::EntryKind::DialogShown);
  ASSERT_EQ(shown.size(), 3u);
  for (const auto& e : shown) EXPECT_EQ(e.text, t);
  EXPECT_TRUE(Boxes().empty());
}

TEST_P(EachBox, AnAnnouncementAndTheAlarmPlayWhileItIsOpen) {
  const BoxCase& c = GetParam();
  MakeVoices(1u << kEnglish);
  const std::string ring = root + "/ring.wav";
  testbench::WriteFile(ring, testbench::WaveBytes(1'000));
  WriteSettings("[General]\nLanguage=1\nInterval=5\n[Alarm]\nAlarm_Enabled=1\nAlarm_Wave=" + ring +
                "\nAlarm_Time=07:00\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  StartAt(6, 59, 40);
  // A step that never runs leaves -1 here, which the comparisons after Run() turn into a failure.
  int64_t openedAt = -1, closedAt = -1;
  // Opened 15 seconds before the hour, so that the box is already up when both the announcement
  // and the alarm fall due.
  sim.AtClock(6, 59, 45, [&] { sim.SystemCommand(c.command); });
  sim.AtClock(6, 59, 46, [&] {
    EXPECT_EQ(OpenTemplate(), c.templateName);
    openedAt = sim.NowMs();
  });
  // Half a minute leaves room for the three words and the one-second ring to end before Enter
  // closes the box.
  sim.AtClock(7, 0, 30, [&] {
    EXPECT_EQ(OpenTemplate(), c.templateName);
    closedAt = sim.NowMs();
    sim.Key(VK_RETURN);
  });
  sim.AtClock(7, 0, 31, [&] { EXPECT_EQ(OpenTemplate(), ""); });
  sim.StopAtClock(7, 1, 0);
  Run();
  // 07:00 is due at the 5-minute interval; the alarm follows the announcement.
  EXPECT_EQ(Played(), (Strings{"en_itis.wav", "en_7.wav", "en_oclck.wav", "ring.wav"}));
  ASSERT_GT(openedAt, 0);
  // Each sound has to lie wholly between the two looks at the open box; one that waited for the
  // box to close would start too late.
  for (const auto& p : sim.Wave().Playbacks()) {
    EXPECT_GT(p.startMs, openedAt) << p.file;
    EXPECT_LT(p.endMs, closedAt) << p.file;
  }
  EXPECT_EQ(LiveProcInstances(), 0);
}

INSTANTIATE_TEST_SUITE_P(AboutAndAuthor, EachBox, ::testing::ValuesIn(kBoxCases), CaseName);

TEST_F(InfoBox, AboutShowsEveryStarAsALineBreakUnderATitleBarWithoutSystemMenu) {
  MakeVoices();
  WriteSettings(kQuietEnglish);
  std::string title, address, caption;
  DWORD style = 0;
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_ABOUT); },
                   [&] {
                     // A failed ASSERT leaves only this step, not the test; the strings then stay
                     // empty and the comparisons after Run() fail as well.
                     ASSERT_EQ(OpenTemplate(), "ABOUTBOX");
                     title = Text(IDC_TITLE_TEXT);
                     address = Text(IDC_ADDRESS);
                     caption = ActiveWindow()->text;
                     style = ActiveWindow()->style;
                   },
                   [&] { sim.Key(VK_RETURN); },
               });
  sim.StopAfterMs(3'000);
  Run();
  // Both texts have several lines in the table.
  EXPECT_NE(WithBreaks(IDS_TITLE).find('\n'), std::string::npos);
  EXPECT_NE(WithBreaks(IDS_CONTACT).find('\n'), std::string::npos);
  // The two checks above make sure there are stars to replace; without them a table with none
  // would let these comparisons pass untested.
  EXPECT_EQ(title, WithBreaks(IDS_TITLE));
  EXPECT_EQ(address, WithBreaks(IDS_CONTACT));
  EXPECT_EQ(caption, "About HourHerald");
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the masked value is compared with the
  // whole; a box with a border alone would pass a test for non-zero.
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_EQ(style & WS_SYSMENU, 0u);
}

TEST_F(InfoBox, AuthorShowsItsOneLineWithoutTitleBar) {
  MakeVoices();
  WriteSettings(kQuietEnglish);
  std::string text, caption;
  // Starts with every bit set, because the checks below expect cleared bits and a zero would let
  // them pass even if the step never read the style.
  DWORD style = ~0u;
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_AUTHOR); },
                   [&] {
                     ASSERT_EQ(OpenTemplate(), "AUTHOR");
                     text = Text(IDC_AUTHOR_TEXT);
                     caption = ActiveWindow()->text;
                     style = ActiveWindow()->style;
                   },
                   [&] { sim.Key(VK_RETURN); },
               });
  sim.StopAfterMs(3'000);
  Run();
  EXPECT_EQ(text, "You have just clicked on Orrin and Tavia!");
  EXPECT_EQ(caption, "");
  EXPECT_EQ(style & WS_CAPTION, 0u);
  EXPECT_EQ(style & WS_SYSMENU, 0u);
}

// --- SetStarText on its own -----------------------------------------------------

class StarText : public ProgramTest {
 protected:
  // A bare parent with one label lets SetStarText run without a dialog. A fatal failure in here
  // keeps the test body from running.
  void SetUp() override {
    ProgramTest::SetUp();
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "StarHost";
    ASSERT_NE(RegisterClass(&wc), 0);
    host = CreateWindow("StarHost", "", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    // For a child window the menu argument carries the control's id, by which SetStarText is told
    // which control to fill. The text "before" shows whether the label was touched.
    label = CreateWindow("STATIC", "before", WS_CHILD | SS_CENTER, 0, 0, 150, 40, host,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(IDC_TITLE_TEXT)), nullptr, nullptr);
    ASSERT_NE(label, nullptr);
  }
  HWND host = nullptr;
  HWND label = nullptr;
};

struct StarCase {
  std::string in;
  std::string out;
};

TEST_F(StarText, EveryStarBecomesALineFeedAndNothingElseChanges) {
  // The row of 221 stars is the longest text that fits: with its terminator it fills the 222 bytes
  // exactly. The row with a line feed already in it shows that existing breaks are kept.
  const StarCase cases[] = {
      {"one line", "one line"},
      {"a*b", "a\nb"},
      {"Title 1.0**The clock", "Title 1.0\n\nThe clock"},  // "**" leaves an empty line
      {"*first", "\nfirst"},
      {"last*", "last\n"},
      {"***", "\n\n\n"},
      {"", ""},
      {"Fran\u00E7ais*\u00A9 2026", "Fran\u00E7ais\n\u00A9 2026"},
      {"a\nb*c", "a\nb\nc"},
      {"+-/*&", "+-/\n&"},
      {std::string(221, '*'), std::string(221, '\n')},
  };
  for (const StarCase& c : cases) {
    // A copy is passed, so that a write through the pointer would show as a difference from the
    // untouched row.
    std::string given = c.in;
    SetStarText(host, IDC_TITLE_TEXT, given.c_str());
    EXPECT_EQ(label->text, c.out) << c.in;
    EXPECT_EQ(given, c.in) << "the caller's text is not changed";
  }
}

TEST_F(StarText, ALongerTextIsCutToTheBufferOf222Bytes) {
  std::string text(300, 'x');
  // Lies within the part that is kept, so the one call shows both the replacement and the cut.
  text[100] = '*';
  SetStarText(host, IDC_TITLE_TEXT, text.c_str());
  // 222 bytes less one for the terminator leave 221 of the 300 characters.
  std::string expected(221, 'x');
  expected[100] = '\n';
  EXPECT_EQ(label->text, expected);
}

// The host has no child with the id IDC_ADDRESS; the call must return normally and not fall back
// on the one label there is.
TEST_F(StarText, AMissingControlIsLeftAlone) {
  SetStarText(host, IDC_ADDRESS, "a*b");
  EXPECT_EQ(label->text, "before");
}

}  // namespace
