// The Alarms dialog in the whole program: its mnemonics, adding, editing and removing
// alarms by keys alone, what OK saves and Cancel leaves alone, and "Try".
#include "settings/alarms_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/input.h"
#include "platform/inspection.h"
#include "tests/support/harness.h"

namespace {

using testbench::DialogTest;
using Strings = std::vector<std::string>;

class AlarmsDialog : public DialogTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    MakeVoices(1u << kEnglish);
    one = root + "/one.wav";
    two = root + "/two.wav";
    testbench::WriteFile(one, testbench::WaveBytes(3'000));
    testbench::WriteFile(two, testbench::WaveBytes(3'000));
    WriteSettings(
        "[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\n[Alarm]\nAlarm_Enabled=1\n"
        "Alarm_Time=07:00\nAlarm_Wave=" +
        one + "\n[Extras]\nAlarm_Volume=40\n[Alarm5]\nMine=kept\n");
    StartAt(9, 0, 0);
  }
  static bool AlarmsOpen() { return OpenTemplate() == "ALARMS"; }
  static bool Has(const Strings& writes, const std::string& write) {
    return std::find(writes.begin(), writes.end(), write) != writes.end();
  }
  std::string one, two;
};

TEST(AlarmsTemplate, EveryControlHasAMnemonicOfItsOwnAndEveryBoxALabel) {
  // The summary and its heading are read, not used; "-" and "+" step the number box.
  const std::set<char> letters =
      testbench::ExpectOwnMnemonicsAndLabelledBoxes("ALARMS", [](const ControlTemplate& control) {
        return (!(control.style & WS_TABSTOP) && std::strcmp(control.className, "STATIC") == 0 &&
                MnemonicOf(control.text) == 0) ||
               std::strcmp(control.text, "-") == 0 || std::strcmp(control.text, "+") == 0;
      });
  // The Try button's text while it plays keeps to the dialog's letters too.
  EXPECT_EQ(letters.count(MnemonicOf(FindStringResource(&kProgramResources, IDS_ALARMS_STOP)->text)), 0u);
}

TEST_F(AlarmsDialog, AddsEditsAndRemovesAnAlarmByKeysAlone) {
  std::string summaryAtFirst, summaryBeforeOk, numberAfterAdd;
  int focusAtFirst = 0, focusAfterAdd = 0, onAfterAdd = -1;
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_ALARMS); },
                   [&] {
                     ASSERT_TRUE(AlarmsOpen());
                     focusAtFirst = FocusId();
                     summaryAtFirst = Text(IDC_ALARMS_LIST);
                   },
                   [&] { sim.Key('d', KeyAlt); },  // "A&dd": alarm 2, on
                   [&] {
                     numberAfterAdd = Text(IDC_ALARMS_NUMBER);
                     onAfterAdd = Checked(IDC_ALARMS_ON);
                     focusAfterAdd = FocusId();
                   },
                   [&] { sim.Type(IDC_ALARMS_TIME, "6.45"); },
                   [&] { sim.Key('v', KeyAlt); },  // "WA&V-file" leaves the time box
                   [&] { sim.Type(IDC_ALARMS_WAVE, two); },
                   // Monday to Friday off: the weekend is left.
                   [&] { sim.Key('m', KeyAlt); },
                   [&] { sim.Key('u', KeyAlt); },
                   [&] { sim.Key('w', KeyAlt); },
                   [&] { sim.Key('h', KeyAlt); },
                   [&] { sim.Key('f', KeyAlt); },
                   [&] { sim.Key('l', KeyAlt); },  // the number box
                   [&] { sim.Key(VK_DOWN); },      // alarm 1
                   [&] { sim.Key('e', KeyAlt); },  // "R&emove" it
                   [&] { summaryBeforeOk = Text(IDC_ALARMS_LIST); },
                   [&] { sim.Key('o', KeyAlt); },
                   [&] { EXPECT_FALSE(AlarmsOpen()); },
               });
  sim.StopAfterMs(15'000);
  Run();
  EXPECT_EQ(focusAtFirst, IDC_ALARMS_NUMBER);
  EXPECT_NE(summaryAtFirst.find("Alarm 1, on: 07:00, every day, " + one), std::string::npos) << summaryAtFirst;
  EXPECT_NE(summaryAtFirst.find("Alarm 2: not set"), std::string::npos) << summaryAtFirst;
  EXPECT_EQ(numberAfterAdd, "2");
  EXPECT_EQ(onAfterAdd, 1);
  EXPECT_EQ(focusAfterAdd, IDC_ALARMS_TIME);
  EXPECT_NE(summaryBeforeOk.find("Alarm 1: not set"), std::string::npos) << summaryBeforeOk;
  EXPECT_NE(summaryBeforeOk.find("Alarm 2, on: 06:45, Sat Sun, " + two), std::string::npos) << summaryBeforeOk;
  EXPECT_TRUE(Boxes().empty());

  const Settings& set = g_State.settings;
  EXPECT_EQ(set.AlarmEnabled, 0);
  EXPECT_STREQ(set.AlarmWave, "");
  EXPECT_EQ(set.MoreAlarms[0].Enabled, 1);
  EXPECT_STREQ(set.MoreAlarms[0].Time, "06:45");
  EXPECT_STREQ(set.MoreAlarms[0].Days, "0000011");
  EXPECT_STREQ(set.MoreAlarms[0].Wave, two.c_str());
  const Strings writes = Writes();
  for (const std::string& write :
       Strings{"Alarm/Alarm_Enabled=0", "Alarm/Alarm_Wave=", "Alarm2/Alarm_Enabled=1", "Alarm2/Alarm_Time=06:45",
               "Alarm2/Alarm_Days=0000011", "Alarm2/Alarm_Wave=" + two, "Alarm9/Alarm_Enabled=0"})
    EXPECT_TRUE(Has(writes, write)) << write;
  // Only the alarms' sections are written.
  for (const std::string& write : writes) EXPECT_EQ(write.rfind("Alarm", 0), 0u) << write;
  const std::string text = SettingsText();
  EXPECT_NE(text.find("Mine=kept"), std::string::npos);
  EXPECT_NE(text.find("Alarm_Volume=40"), std::string::npos);
}

TEST_F(AlarmsDialog, OkRefusesAnAlarmSwitchedOnWithoutAFileAndEscapeSavesNothing) {
  bool openAfterOk = false;
  std::string numberAfterOk;
  int focusAfterOk = 0;
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_ALARMS); },
                   [&] { sim.Key('d', KeyAlt); },  // alarm 2, on, without a file
                   [&] { sim.Key('l', KeyAlt); },
                   [&] { sim.Key(VK_DOWN); },  // back to alarm 1
                   [&] { sim.Key('o', KeyAlt); },
                   [&] {},
                   [&] {},  // the message box is closed by now
                   [&] {
                     openAfterOk = AlarmsOpen();
                     numberAfterOk = Text(IDC_ALARMS_NUMBER);
                     focusAfterOk = FocusId();
                   },
                   [&] { sim.Key(VK_ESCAPE); },
               });
  sim.StopAfterMs(10'000);
  Run();
  EXPECT_TRUE(openAfterOk);
  EXPECT_EQ(numberAfterOk, "2");
  EXPECT_EQ(focusAfterOk, IDC_ALARMS_WAVE);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "File does not exist!");
  EXPECT_FALSE(AlarmsOpen());
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(g_State.settings.AlarmEnabled, 1);
  EXPECT_EQ(g_State.settings.MoreAlarms[0].Enabled, 0);
}

// "Try" plays the file in the box at the alarm volume; a second press stops it, and
// so does the end of the dialog. A try that plays to its end gives the button back.
TEST_F(AlarmsDialog, TryPlaysAtTheAlarmVolumeAndASecondPressStopsIt) {
  std::string textWhilePlaying, textAfterStop, textAfterEnd;
  size_t playingAfterFirst = 0;
  Steps(1'000,
        {
            [&] { sim.SystemCommand(IDM_ALARMS); }, [&] { sim.Key('r', KeyAlt); },  // "T&ry"
            [&] {
              textWhilePlaying = Text(IDC_ALARMS_TRY);
              playingAfterFirst = sim.Wave().Playbacks().size();
            },
            [&] { sim.Key('p', KeyAlt); },                                                 // "Sto&p"
            [&] { textAfterStop = Text(IDC_ALARMS_TRY); }, [&] { sim.Key('r', KeyAlt); },  // plays its 3 s to the end
            [&] {}, [&] {}, [&] {}, [&] {}, [&] {}, [&] {}, [&] { textAfterEnd = Text(IDC_ALARMS_TRY); },
            [&] { sim.Key('r', KeyAlt); }, [&] { sim.Key(VK_ESCAPE); },  // the dialog ends while it plays
        });
  sim.StopAfterMs(15'000);
  Run();
  EXPECT_EQ(playingAfterFirst, 1u);
  EXPECT_EQ(textWhilePlaying, "Sto&p");
  EXPECT_EQ(textAfterStop, "T&ry");
  EXPECT_EQ(textAfterEnd, "T&ry");
  const auto& playbacks = sim.Wave().Playbacks();
  ASSERT_EQ(playbacks.size(), 3u);
  for (const auto& playback : playbacks) {
    EXPECT_EQ(playback.file, one);
    EXPECT_EQ(playback.volume, 40u);
    EXPECT_NE(playback.endMs, -1);
  }
  EXPECT_TRUE(playbacks[0].stopped);
  EXPECT_LT(playbacks[0].endMs - playbacks[0].startMs, 2'000);  // of its 3 s
  EXPECT_FALSE(playbacks[1].stopped);
  EXPECT_GE(playbacks[1].endMs - playbacks[1].startMs, 2'900);
  EXPECT_TRUE(playbacks[2].stopped);
  EXPECT_FALSE(AlarmsOpen());
  EXPECT_EQ(g_State.TrySounding, 0);
  EXPECT_EQ(g_State.DeviceIdle, 1);
  EXPECT_TRUE(Writes().empty());
}

}  // namespace
