// The More options dialog in the whole program: its mnemonics, the keyboard, what its
// boxes accept, and what OK saves and Cancel leaves alone.
#include "settings/extras_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "platform/input.h"
#include "platform/inspection.h"
#include "tests/support/harness.h"

namespace {

using testbench::DialogTest;
using Strings = std::vector<std::string>;

// Fixture for the tests that run the program with this dialog. The settings file it writes names
// none of the keys the dialog saves, so the boxes open with the loaded defaults, such as 22:00 to
// 07:00 and a volume of 100. With Interval=0 and NoTimeAtStartUp=1 no announcement mixes with the
// steps.
class ExtrasDialog : public DialogTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    MakeVoices(1u << kEnglish);
    // No box of the dialog stands for the key Mine. The saving test looks for it afterwards to see
    // that OK changes its own keys and leaves the rest of the section in place.
    WriteSettings("[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\n[Extras]\nMine=kept\n");
    StartAt(9, 0, 0);
  }
  static bool ExtrasOpen() { return OpenTemplate() == "EXTRAS"; }
};

TEST(ExtrasTemplate, EveryControlHasAMnemonicOfItsOwnAndEveryBoxALabel) {
  testbench::ExpectOwnMnemonicsAndLabelledBoxes("EXTRAS");
}

// The quiet hours' boxes read times as the alarm's box does: a text that is no time is
// refused on leaving the box and on Enter, and the kept time stays.
TEST_F(ExtrasDialog, QuietHoursRefuseATextThatIsNoTime) {
  // The steps copy what they see into these variables while the dialog is open. By the time Run
  // returns it has closed, so its boxes can no longer be read.
  std::string fromAfterTab;
  bool openAfterFirstEnter = false;
  std::string untilAfterFirstEnter;
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_MORE_OPTIONS); },
                   [&] { sim.Key(VK_SPACE); },  // quiet hours on
                   [&] { sim.Type(IDC_QUIET_FROM, "junk"); },
                   [&] { sim.Key(VK_TAB); },
                   [&] {},  // the message box is closed by now
                   [&] { fromAfterTab = Text(IDC_QUIET_FROM); },
                   [&] { sim.Type(IDC_QUIET_UNTIL, "6:75"); },
                   [&] { sim.Key(VK_RETURN); },
                   [&] {},
                   [&] {
                     // Taken before the next text is typed: 75 is no minute, so this first Enter
                     // must have left the dialog open with the kept 07:00 back in the box.
                     openAfterFirstEnter = ExtrasOpen();
                     untilAfterFirstEnter = Text(IDC_QUIET_UNTIL);
                   },
                   [&] { sim.Type(IDC_QUIET_UNTIL, "6:45 am"); },
                   [&] { sim.Key(VK_RETURN); },
               });
  sim.StopAfterMs(12'000);
  Run();
  EXPECT_EQ(fromAfterTab, "22:00");
  EXPECT_TRUE(openAfterFirstEnter);
  EXPECT_EQ(untilAfterFirstEnter, "07:00");
  auto boxes = sim.Entries(SimBackend::EntryKind::MessageBox);
  // One refusal came from leaving a box with Tab and one from Enter. The third text, "6:45 am", is
  // a time and must add no message.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text.rfind("\"junk\" is not a time.", 0), 0u) << boxes[0].text;
  EXPECT_NE(boxes[1].text.find("The time stays 07:00."), std::string::npos) << boxes[1].text;
  EXPECT_FALSE(ExtrasOpen());
  EXPECT_STREQ(g_State.settings.QuietFrom, "22:00");
  EXPECT_STREQ(g_State.settings.QuietUntil, "06:45");
}

// One keyboard pass through the dialog, with texts that OK has to put in order: 23.30 becomes
// 23:30, 615 becomes 06:15, a volume of 150 becomes 100 and a repeat of 45 becomes 30.
// SpeakAfterAlarm is not touched, yet its key is written with the others.
TEST_F(ExtrasDialog, ShowsTheSettingsAndSavesWhatEnterConfirms) {
  bool openedWithFocusOnQuietHours = false, quietBoxesOffAtFirst = false, quietBoxesOnAfterSpace = false;
  std::string volumeShownAfterTab;
  int focusAfterAltS = 0, focusAfterAltR = 0;
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_MORE_OPTIONS); },
                   [&] {
                     // A failed ASSERT returns from this lambda alone and the later steps still
                     // run. The two flags then stay false, so the checks after Run fail as well.
                     ASSERT_TRUE(ExtrasOpen());
                     openedWithFocusOnQuietHours = FocusId() == IDC_QUIET_ENABLED;
                     quietBoxesOffAtFirst =
                         !IsWindowEnabled(Item(IDC_QUIET_FROM)) && !IsWindowEnabled(Item(IDC_QUIET_UNTIL));
                     EXPECT_EQ(Text(IDC_QUIET_FROM), "22:00");
                     EXPECT_EQ(Text(IDC_SPEECH_VOLUME), "100");
                     EXPECT_EQ(Item(IDC_SILENT_CALLS)->check, 1);
                     EXPECT_EQ(Text(IDC_ALARM_REPEAT), "0");
                   },
                   [&] { sim.Key(VK_SPACE); },  // the quiet hours box has the focus
                   [&] { quietBoxesOnAfterSpace = IsWindowEnabled(Item(IDC_QUIET_FROM)) != 0; },
                   [&] { sim.Type(IDC_QUIET_FROM, "23.30"); },
                   [&] { sim.Type(IDC_QUIET_UNTIL, "615"); },
                   [&] { sim.Key('s', KeyAlt); },
                   [&] { focusAfterAltS = FocusId(); },
                   [&] { sim.Type(IDC_SPEECH_VOLUME, "150"); },
                   [&] { sim.Key(VK_TAB); },
                   [&] { volumeShownAfterTab = Text(IDC_SPEECH_VOLUME); },
                   [&] { sim.Type(IDC_ALARM_VOLUME, "40"); },
                   [&] { sim.Key('p', KeyAlt); },  // "Silent during &phone calls": toggles it off
                   [&] { sim.Key('r', KeyAlt); },
                   [&] { focusAfterAltR = FocusId(); },
                   [&] { sim.Type(IDC_ALARM_REPEAT, "45"); },
                   [&] { sim.Key('t', KeyAlt); },              // leaves the box, which shows 30
                   [&] { sim.Type(IDC_ALARM_REPEAT, "45"); },  // typed again, then Enter in the box
                   [&] { sim.Key(VK_RETURN); },
                   [&] { EXPECT_FALSE(ExtrasOpen()); },
               });
  sim.StopAfterMs(15'000);
  Run();
  EXPECT_TRUE(openedWithFocusOnQuietHours);
  EXPECT_TRUE(quietBoxesOffAtFirst);
  EXPECT_TRUE(quietBoxesOnAfterSpace);
  EXPECT_EQ(focusAfterAltS, IDC_SPEECH_VOLUME);
  EXPECT_EQ(volumeShownAfterTab, "100");
  EXPECT_EQ(focusAfterAltR, IDC_ALARM_REPEAT);
  const Settings& set = g_State.settings;
  EXPECT_EQ(set.QuietHoursEnabled, 1);
  EXPECT_STREQ(set.QuietFrom, "23:30");
  EXPECT_STREQ(set.QuietUntil, "06:15");
  EXPECT_EQ(set.SpeechVolume, 100);
  EXPECT_EQ(set.AlarmVolume, 40);
  EXPECT_EQ(set.SilentDuringCalls, 0);
  EXPECT_EQ(set.AlarmRepeat, 30);  // 45 typed, clamped by OK
  EXPECT_EQ(set.SpeakAfterAlarm, 1);
  // The eight keys, saved at once; the Options dialog's keys are not touched.
  EXPECT_EQ(Writes(), (Strings{"Extras/Quiet_Hours_Enabled=1", "Extras/Quiet_From=23:30", "Extras/Quiet_Until=06:15",
                               "Extras/Speech_Volume=100", "Extras/Alarm_Volume=40", "Extras/Silent_During_Calls=0",
                               "Extras/Alarm_Repeat=30", "Extras/Speak_After_Alarm=1"}));
  // The list of writes shows what was asked for; the file's own text shows that the keys outside
  // the dialog, in [Extras] and in [General], came through the save.
  std::string text = SettingsText();
  EXPECT_NE(text.find("Mine=kept"), std::string::npos);
  EXPECT_NE(text.find("Interval=0"), std::string::npos);
}

// Two rounds, one for each way out: a changed volume dropped with Escape, then ticked quiet hours
// dropped with Alt+C. The settings are read after both rounds, so a value that leaked from either
// one would show.
TEST_F(ExtrasDialog, EscapeAndCancelChangeAndSaveNothing) {
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_MORE_OPTIONS); },
                   [&] { sim.Type(IDC_SPEECH_VOLUME, "20"); },
                   [&] { sim.Key(VK_ESCAPE); },
                   [&] { EXPECT_FALSE(ExtrasOpen()); },
                   [&] { sim.SystemCommand(IDM_MORE_OPTIONS); },
                   [&] { sim.Key(VK_SPACE); },
                   [&] { sim.Key('c', KeyAlt); },  // "&Cancel"
                   [&] { EXPECT_FALSE(ExtrasOpen()); },
               });
  sim.StopAfterMs(8'000);
  Run();
  EXPECT_EQ(g_State.settings.SpeechVolume, 100);
  EXPECT_EQ(g_State.settings.QuietHoursEnabled, 0);
  EXPECT_TRUE(Writes().empty());
}

}  // namespace
