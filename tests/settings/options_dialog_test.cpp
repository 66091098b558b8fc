// The Options dialog in the whole program: what it shows when it opens, how its boxes
// check what is typed, Select and Escape, and what OK takes and saves.
#include "settings/options_dialog.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>

#include "platform/faults.h"
#include "platform/inspection.h"
#include "speech/vocabulary.h"
#include "tests/support/harness.h"

namespace {

using testbench::DialogTest;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

std::string N(int value) { return std::to_string(value); }

// Names the instances of a table after its rows.
struct {
  // A template, so that one object serves the row type of each table here; a row needs only a
  // member called name. GoogleTest makes the result part of the test's name, so it must be unique
  // within its table and hold nothing but letters, digits and underscores.
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
    return row.param.name;
  }
} CaseName;

// The language buttons by language index.
constexpr int kButtonOf[kLanguageCount] = {IDC_GERMAN, IDC_ENGLISH, IDC_FRENCH, IDC_SWEDISH, IDC_JAPANESE};
// One voice file of each language, by language index.
const char* const kOneVoiceOf[kLanguageCount] = {"ge_und.wav", "en_oclck.wav", "fr_sheur.wav", "sw_och.wav",
                                                 "jp_desu.wav"};
// The labels belong to the list as well as the boxes and the button, since the check box greys
// them together.
constexpr int kAlarmControls[] = {IDC_TIME_LABEL, IDC_ALARM_TIME, IDC_WAVE_LABEL, IDC_ALARM_WAVE, IDC_SELECT};

// The ten settings as the file holds them, in the order a save writes them.
struct Ini {
  // The initial values are the program's own defaults when there is no settings file, and
  // OkWithoutASettingsFileWritesTheLoadedDefaults compares against them. A test sets just the
  // members in which it differs, so changing a value here changes what many tests expect.
  int twelveHour = 0, interval = 1, language = 0, alarmEnabled = 0;
  std::string wave, time = "12:00";
  int noItIs = 0, noStartUp = 0, noMessage = 1, showDate = 0;

  // Each entry has the form Section/Key=value in which the harness reports a write. Comparing the
  // whole list checks the order and the number of writes along with the values.
  Strings Writes() const {
    return {"General/Twelve-Hour-Display=" + N(twelveHour),
            "General/Interval=" + N(interval),
            "General/Language=" + N(language),
            "Alarm/Alarm_Enabled=" + N(alarmEnabled),
            "Alarm/Alarm_Wave=" + wave,
            "Alarm/Alarm_Time=" + time,
            "Miscellaneous/NoItIs=" + N(noItIs),
            "Miscellaneous/NoTimeAtStartUp=" + N(noStartUp),
            "Miscellaneous/NoMessageOnError=" + N(noMessage),
            "Miscellaneous/ShowCurrentDate=" + N(showDate)};
  }
  // The file's text, as a save into no file at all lays it out.
  std::string Text() const {
    // Serves both as input for WriteSettings and as the expected text after a save, compared byte
    // for byte. The keys must therefore stay in the order of Writes, with one blank line between
    // sections.
    return "[General]\nTwelve-Hour-Display=" + N(twelveHour) + "\nInterval=" + N(interval) +
           "\nLanguage=" + N(language) + "\n\n[Alarm]\nAlarm_Enabled=" + N(alarmEnabled) + "\nAlarm_Wave=" + wave +
           "\nAlarm_Time=" + time + "\n\n[Miscellaneous]\nNoItIs=" + N(noItIs) + "\nNoTimeAtStartUp=" + N(noStartUp) +
           "\nNoMessageOnError=" + N(noMessage) + "\nShowCurrentDate=" + N(showDate) + "\n";
  }
};

// Fixture for the tests that run the program with the Options dialog. Most begin with Quiet, which
// writes a known settings file and hands back the same values, then queue their input with Steps
// and let Run play it. Files whose letter case matters go under lowerRoot, while ring is the alarm
// file that exists from the start.
class OptionsDialog : public DialogTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // The test root may hold capitals; case tests need a folder whose whole path is
    // lower case, so that lowering a name changes only the part the test chose.
    static int serial = 0;
    // The process number keeps test programs running side by side apart, and the serial number
    // keeps the tests of one process apart, so no test finds files left by another. The name
    // itself has no capitals.
    lowerRoot = "/tmp/hh-dlgtests-" + N(static_cast<int>(getpid())) + "-" + N(++serial);
    fs::create_directories(lowerRoot);
    ring = root + "/ring.wav";
    testbench::WriteFile(ring, testbench::WaveBytes(1'000));
    // Long enough that a check half a second after opening still finds it open.
    sim.fileDialogMs = 800;
  }
  void TearDown() override {
    ProgramTest::TearDown();  // first: it leaves any folder that Select made current
    // With an error code the removal reports a failure instead of throwing, so a folder that
    // cannot be removed does not end the test with an exception.
    std::error_code ec;
    fs::remove_all(lowerRoot, ec);
  }

  // All voices; English, no announcements; the alarm at 06:45 with `ring`, on or off.
  Ini Quiet(int alarmEnabled) {
    // Gives back the values it wrote, so a test can compare later states with them.
    // NoMessageOnError keeps Ini's default of 1, the clock display stays at 24 hours, and the
    // checked language button is English; the tables of mnemonics and Tab stops count on this
    // start.
    MakeVoices();
    Ini ini;
    ini.language = kEnglish, ini.interval = 0, ini.noStartUp = 1;
    ini.alarmEnabled = alarmEnabled, ini.wave = ring, ini.time = "06:45";
    WriteSettings(ini.Text());
    return ini;
  }
  // A file under lowerRoot with `relative` as its name; returns its path.
  std::string LowerFile(const std::string& relative) {
    std::string path = lowerRoot + "/" + relative;
    // The relative name may bring its own folder, such as alarm/bell.wav, which has to exist
    // before the file can be written.
    fs::create_directories(fs::path(path).parent_path());
    testbench::WriteFile(path, testbench::WaveBytes(200));
    return path;
  }
  // Stays true while a message box or the file-open dialog lies over the Options dialog, so it
  // tells whether the dialog has ended and not whether it can take input.
  static bool OptionsOpen() { return OpenTemplate() == "OPTIONS"; }
  // Returns the value last written for a key given as Section/Key, since a later match replaces an
  // earlier one. The "=" added to the search keeps a key from matching a longer one that begins
  // the same way. The marker tells a key that was not written from one written with an empty
  // value.
  std::string WriteOf(const std::string& sectionKey) const {
    std::string found = "<not written>";
    for (const std::string& w : Writes())
      if (w.rfind(sectionKey + "=", 0) == 0) found = w.substr(sectionKey.size() + 1);
    return found;
  }
  static std::string Cwd() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "<no cwd>";
  }

  std::string ring, lowerRoot;
};

// --- Opening ------------------------------------------------------------------

struct LanguageCase {
  const char* name;
  int missing;   // language with a voice file missing from the start, or -1
  int language;  // Language in the settings file
  int shown;     // the language whose button is checked
};

// GoogleTest finds this function by the type of its argument and uses it in failure messages.
// Without it a row would be printed as raw bytes. The other row types below have the same for the
// same reason.
void PrintTo(const LanguageCase& row, std::ostream* out) { *out << row.name; }

class LanguageButtons : public OptionsDialog, public ::testing::WithParamInterface<LanguageCase> {};

// Runs the dialog with one language incomplete, or none, and checks which buttons can be used and
// which one is checked. In the row "english" the file asks for English, its voice file is missing,
// and Japanese must be checked. OK then has to save the language shown and not the one the file
// asked for.
TEST_P(LanguageButtons, OfferExactlyTheAvailableLanguages) {
  const LanguageCase& c = GetParam();
  MakeVoices();
  // One missing file makes the whole language unavailable. It is removed before Run, so the scan
  // at start-up already sees the gap.
  if (c.missing >= 0) RemoveVoice(kOneVoiceOf[c.missing]);
  WriteSettings("[General]\nLanguage=" + N(c.language) + "\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] {
                     // The checks below read controls of the dialog, so this step gives up when it
                     // is not open. The ASSERT leaves just this lambda; the remaining steps are
                     // still played.
                     ASSERT_TRUE(OptionsOpen());
                     for (int l = 0; l < kLanguageCount; ++l) {
                       EXPECT_EQ(Enabled(kButtonOf[l]), l != c.missing) << "language " << l;
                       EXPECT_EQ(Checked(kButtonOf[l]), l == c.shown ? 1 : 0) << "language " << l;
                     }
                     // Greyed when there is nothing to explain.
                     EXPECT_EQ(Enabled(IDC_LANG_NOTE), c.missing >= 0);
                     // The wording is the same in each row, whether or not a language is missing.
                     // What changes is whether the note is greyed.
                     EXPECT_EQ(Text(IDC_LANG_NOTE),
                               "Disabled languages are not available because their specific WAV-files are missing!");
                     EXPECT_EQ(FocusId(), IDC_ALARM_ENABLED);
                   },
                   // A disabled button takes no click.
                   [&] { sim.Click(kButtonOf[c.missing >= 0 ? c.missing : c.shown]); },
                   [&] {
                     for (int l = 0; l < kLanguageCount; ++l)
                       EXPECT_EQ(Checked(kButtonOf[l]), l == c.shown ? 1 : 0) << "language " << l;
                   },
                   [&] { sim.Click(IDOK); },
               });
  sim.StopAfterMs(5'000);
  Run();
  EXPECT_EQ(g_State.settings.Language, c.shown);
  EXPECT_EQ(WriteOf("General/Language"), N(c.shown));
  // One entry means that the dialog was shown once, so the click on a disabled button neither
  // closed nor reopened it.
  EXPECT_EQ(sim.Entries(SimBackend::EntryKind::DialogShown).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    AllOrOneMissing, LanguageButtons,
    ::testing::Values(LanguageCase{"all", -1, kFrench, kFrench}, LanguageCase{"german", kGerman, kEnglish, kEnglish},
                      // The start-up scan has moved an incomplete current language to the last complete one.
                      LanguageCase{"english", kEnglish, kEnglish, kJapanese},
                      LanguageCase{"french", kFrench, kGerman, kGerman},
                      LanguageCase{"swedish", kSwedish, kSwedish, kJapanese},
                      LanguageCase{"japanese", kJapanese, kJapanese, kSwedish}),
    CaseName);

// Here the voice file goes missing between start-up and opening the dialog. Opening it must look
// at the files again, find Japanese (4) incomplete, and move the setting to Swedish (3), the last
// complete language, before the buttons are filled in. The main window's button keeps its Japanese
// text until the dialog closes.
TEST_F(OptionsDialog, TheCurrentLanguageLostSinceStartUpIsReplacedBeforeTheButtonsAreSet) {
  MakeVoices();
  WriteSettings("[General]\nLanguage=4\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  std::string labelWhileOpen, labelAfterOk;
  Steps(1'000, {
                   [&] {
                     // Proves that the start-up scan had found the language complete, so that the
                     // change seen later can come only from opening the dialog.
                     EXPECT_EQ(g_State.LanguageAvailable[kJapanese], 1);
                     RemoveVoice("jp_desu.wav");
                   },
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] {
                     ASSERT_TRUE(OptionsOpen());
                     EXPECT_EQ(g_State.LanguageAvailable[kJapanese], 0);
                     EXPECT_EQ(g_State.settings.Language, kSwedish);
                     EXPECT_FALSE(Enabled(IDC_JAPANESE));
                     EXPECT_EQ(Checked(IDC_JAPANESE), 0);
                     EXPECT_EQ(Checked(IDC_SWEDISH), 1);
                     EXPECT_TRUE(Enabled(IDC_LANG_NOTE));
                     // Copied now, while the dialog is open, because OK relabels the button and
                     // the old text would be gone by the end of the run.
                     labelWhileOpen = g_State.hwndSpeakButton->text;
                   },
                   [&] { sim.Click(IDOK); },
                   [&] { labelAfterOk = g_State.hwndSpeakButton->text; },
               });
  sim.StopAfterMs(5'000);
  Run();
  EXPECT_EQ(labelWhileOpen, LanguageTable[kJapanese].question);  // relabelled only when the dialog closes
  EXPECT_EQ(labelAfterOk, LanguageTable[kSwedish].question);
  EXPECT_EQ(WriteOf("General/Language"), N(kSwedish));
}

// With no complete language left the dialog has nothing to offer. It puts up a stop box while it
// is still hidden and ends once the box closes, without having been shown, without a write, and
// with the language setting as it was.
TEST_F(OptionsDialog, NoLanguageAtOpeningShowsTheStopBoxAndEndsWithoutInput) {
  MakeVoices();
  const std::string settings = "[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\n";
  WriteSettings(settings);
  bool boxOwnedByHiddenOptions = false;
  bool backAtMain = false;
  Steps(1'000, {
                   [&] {
                     // Removed after start-up, so the program itself has started with its voices
                     // and the failure belongs to opening the dialog.
                     for (const char* file : kOneVoiceOf) RemoveVoice(file);
                   },
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] {
                     ASSERT_EQ(OpenMessageBoxes().size(), 1u);
                     // The active window under the box is the dialog itself, which exists but is
                     // not visible yet. It is kept in a variable so that the box's owner and the
                     // visibility are checked on the same window.
                     HWND dialog = ActiveWindow();
                     boxOwnedByHiddenOptions =
                         OptionsOpen() && OpenMessageBoxes()[0]->owner == dialog && !dialog->visible;
                     // The count is one while the dialog exists and must be back at zero once it
                     // has ended; the later step checks that the dialog gave its instance back.
                     EXPECT_EQ(LiveProcInstances(), 1);
                     sim.Click(IDOK);  // the box is open: no input reaches the dialog
                   },
                   [&] {},
                   [&] {},
                   [&] {
                     // The empty steps before this one give the stop box time to close by itself.
                     // After it the main window must be active again and still alive.
                     backAtMain = ActiveWindow() == MainWindow() && IsWindow(g_State.hwndMain);
                     EXPECT_EQ(LiveProcInstances(), 0);
                   },
               });
  sim.StopAfterMs(6'000);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(boxOwnedByHiddenOptions);
  EXPECT_TRUE(backAtMain);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "No language available!");
  EXPECT_EQ(boxes[0].extra, "HourHerald");
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONSTOP);
  EXPECT_TRUE(sim.Entries(SimBackend::EntryKind::DialogShown).empty());
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(SettingsText(), settings);
  // The setting stays English even though no language is available any more: with nothing to move
  // to, it is left alone.
  EXPECT_EQ(g_State.settings.Language, kEnglish);
  for (int l = 0; l < kLanguageCount; ++l) EXPECT_EQ(g_State.LanguageAvailable[l], 0);
}

// Switches the alarm in each way a user can and looks at the five controls after each: off at
// opening, on by a click, off by Alt+C, on by Space. OK then takes that last state, so the 0 of
// the file becomes 1.
TEST_F(OptionsDialog, TheAlarmCheckBoxSwitchesTheFiveAlarmControls) {
  Quiet(0);
  // Called once for each state; the second argument names the moment, so that a failure tells
  // which step broke. The texts are compared in both states, since greying a control must not
  // empty it.
  auto expectAlarmControls = [&](bool enabled, const char* when) {
    for (int id : kAlarmControls) EXPECT_EQ(Enabled(id), enabled) << "control " << id << " " << when;
    // The texts stay either way.
    EXPECT_EQ(Text(IDC_TIME_LABEL), "&Time") << when;
    EXPECT_EQ(Text(IDC_ALARM_TIME), "06:45") << when;
    EXPECT_EQ(Text(IDC_WAVE_LABEL), "WA&V-file") << when;
    EXPECT_EQ(Text(IDC_ALARM_WAVE), ring) << when;
    EXPECT_EQ(Text(IDC_SELECT), "Select...") << when;
  };
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] {
                     ASSERT_TRUE(OptionsOpen());
                     EXPECT_EQ(Checked(IDC_ALARM_ENABLED), 0);
                     expectAlarmControls(false, "at opening");
                   },
                   [&] { sim.Type(IDC_ALARM_TIME, "08:00"); },  // disabled: takes nothing
                   [&] { expectAlarmControls(false, "after typing into the disabled box"); },
                   [&] { sim.Click(IDC_ALARM_ENABLED); },
                   [&] { expectAlarmControls(true, "after the click"); },
                   [&] { sim.Key('c', KeyAlt); },  // "Alarm &clock enabled"
                   [&] { expectAlarmControls(false, "after Alt+C"); },
                   [&] { sim.Key(VK_SPACE); },  // the check box has the focus
                   [&] {
                     expectAlarmControls(true, "after Space");
                     EXPECT_EQ(g_State.settings.AlarmEnabled, 0);  // taken only by OK
                   },
                   [&] { sim.Click(IDOK); },
               });
  sim.StopAfterMs(8'000);
  Run();
  EXPECT_EQ(g_State.settings.AlarmEnabled, 1);
  EXPECT_EQ(WriteOf("Alarm/Alarm_Enabled"), "1");
}

// --- Mnemonics --------------------------------------------------------------------

// Every mnemonic of the dialog, pressed once and then again, from the focus it opens
// with (the alarm check box). The alarm is on, so that its labels lead somewhere.
struct MnemonicCase {
  const char* name;
  UINT letter;                     // with Alt
  int firstFocus, secondFocus;     // the focus after each press
  std::vector<int> firstToggled;   // buttons whose check state the first press changed
  std::vector<int> secondToggled;  // and the second, against the state after the first
};

void PrintTo(const MnemonicCase& row, std::ostream* out) { *out << row.name; }

class Mnemonics : public OptionsDialog, public ::testing::WithParamInterface<MnemonicCase> {};

// The buttons with a check state, radio buttons and check boxes alike. The test compares their
// states before and after each press, so a button left out of this list could change without being
// noticed.
constexpr int kCheckableIds[] = {IDC_ENGLISH,   IDC_FRENCH,   IDC_GERMAN,     IDC_JAPANESE,
                                 IDC_SWEDISH,   IDC_12HOUR,   IDC_24HOUR,     IDC_ALARM_ENABLED,
                                 IDC_SHOW_DATE, IDC_NO_IT_IS, IDC_NO_STARTUP, IDC_NO_MESSAGE};

// Presses one letter twice with Alt and records the focus and the check states at opening, after
// the first press and after the second. Each press is compared with the state just before it. For
// "french" the first press changes English from 1 to 0 and French from 0 to 1; the second changes
// nothing.
TEST_P(Mnemonics, SharedLettersOnlyMoveTheFocusAndAUniqueOnePressesItsButton) {
  const MnemonicCase& c = GetParam();
  Quiet(1);
  std::map<int, int> opened, afterFirst, afterSecond;
  int firstFocus = 0, secondFocus = 0;
  // Takes a snapshot of the check states by control number, so that two moments can be compared
  // once the dialog is gone.
  auto checks = [] {
    std::map<int, int> states;
    for (int id : kCheckableIds) states[id] = Checked(id);
    return states;
  };
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] {
                     ASSERT_EQ(FocusId(), IDC_ALARM_ENABLED);
                     // The state is read before the key is sent in the same step. The effect of
                     // the key is looked at in the next step.
                     opened = checks();
                     sim.Key(c.letter, KeyAlt);
                   },
                   [&] {
                     firstFocus = FocusId();
                     afterFirst = checks();
                     sim.Key(c.letter, KeyAlt);
                   },
                   [&] {
                     secondFocus = FocusId();
                     afterSecond = checks();
                     sim.Click(IDOK);
                   },
               });
  sim.StopAfterMs(5'000);
  Run();
  // Lists the buttons whose state differs between two snapshots. It uses at, which throws when a
  // number is absent, so both snapshots must be complete.
  auto changed = [](const std::map<int, int>& before, const std::map<int, int>& after) {
    std::vector<int> ids;
    for (int id : kCheckableIds)
      if (before.at(id) != after.at(id)) ids.push_back(id);
    return ids;
  };
  // The rows may name the changed buttons in whatever order reads best; sorting both sides makes
  // the comparison independent of it.
  auto sorted = [](std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  EXPECT_EQ(firstFocus, c.firstFocus);
  EXPECT_EQ(secondFocus, c.secondFocus);
  // If the step that takes the first snapshot gave up early, that map is empty and at would throw
  // in changed. Comparing the sizes first ends the test with a plain failure.
  ASSERT_EQ(afterFirst.size(), opened.size());
  ASSERT_EQ(afterSecond.size(), opened.size());
  EXPECT_EQ(sorted(changed(opened, afterFirst)), sorted(c.firstToggled)) << "first press";
  EXPECT_EQ(sorted(changed(afterFirst, afterSecond)), sorted(c.secondToggled)) << "second press";
  EXPECT_TRUE(Boxes().empty()) << "leaving the time and WAV boxes found nothing wrong";
}

// The rows are relative to the state Quiet(1) leaves: English, 24-hour display, alarm on. That is
// why the letters of English and of the 24-hour button change nothing even on the first press, and
// why the alarm's check box goes from on to off and back. A different start in Quiet would need
// different rows.
INSTANTIATE_TEST_SUITE_P(
    EveryLetter, Mnemonics,
    ::testing::Values(
        // Group boxes lead into their group: the checked button or the first control.
        MnemonicCase{"language_group", 'l', IDC_ENGLISH, IDC_ENGLISH, {}, {}},
        MnemonicCase{"alarm_group", 'a', IDC_ALARM_ENABLED, IDC_ALARM_ENABLED, {}, {}},
        MnemonicCase{"style_group", 'y', IDC_24HOUR, IDC_24HOUR, {}, {}},
        // A radio button's own letter selects it; again, it stays selected.
        MnemonicCase{"english", 'e', IDC_ENGLISH, IDC_ENGLISH, {}, {}},
        MnemonicCase{"french", 'f', IDC_FRENCH, IDC_FRENCH, {IDC_ENGLISH, IDC_FRENCH}, {}},
        MnemonicCase{"german", 'g', IDC_GERMAN, IDC_GERMAN, {IDC_ENGLISH, IDC_GERMAN}, {}},
        MnemonicCase{"japanese", 'j', IDC_JAPANESE, IDC_JAPANESE, {IDC_ENGLISH, IDC_JAPANESE}, {}},
        MnemonicCase{"swedish", 's', IDC_SWEDISH, IDC_SWEDISH, {IDC_ENGLISH, IDC_SWEDISH}, {}},
        MnemonicCase{"twelve_hour", '2', IDC_12HOUR, IDC_12HOUR, {IDC_12HOUR, IDC_24HOUR}, {}},
        MnemonicCase{"twenty_four_hour", '4', IDC_24HOUR, IDC_24HOUR, {}, {}},
        // Labels lead to the box after them.
        MnemonicCase{"time_label", 't', IDC_ALARM_TIME, IDC_ALARM_TIME, {}, {}},
        MnemonicCase{"wave_label", 'v', IDC_ALARM_WAVE, IDC_ALARM_WAVE, {}, {}},
        // A check box's own letter, unique in the dialog, ticks and unticks it.
        MnemonicCase{
            "alarm_clock", 'c', IDC_ALARM_ENABLED, IDC_ALARM_ENABLED, {IDC_ALARM_ENABLED}, {IDC_ALARM_ENABLED}},
        MnemonicCase{"show_date", 'd', IDC_SHOW_DATE, IDC_SHOW_DATE, {IDC_SHOW_DATE}, {IDC_SHOW_DATE}},
        MnemonicCase{"no_startup", 'u', IDC_NO_STARTUP, IDC_NO_STARTUP, {IDC_NO_STARTUP}, {IDC_NO_STARTUP}},
        // "&Intervals" and "Don't say "&it is"" share I, "&Miscellaneous" and "No
        // &message on WAV error" share M: each press only moves on to the next of them.
        MnemonicCase{"shared_i", 'i', IDC_INTERVAL, IDC_NO_IT_IS, {}, {}},
        MnemonicCase{"shared_m", 'm', IDC_SHOW_DATE, IDC_NO_MESSAGE, {}, {}}),
    CaseName);

// Four presses go through the two controls that share the letter twice, which shows that the
// search wraps round after the last one. The saved value of 0 shows that landing on the check box
// did not tick it.
TEST_F(OptionsDialog, ASharedMnemonicCyclesThroughItsControlsWithoutPressingThem) {
  Quiet(0);
  std::vector<int> seen;
  // Steps returns the time after its last step. Passing that time to the next call lines the parts
  // up one after another, and the final stop is set from it as well.
  int64_t t = Steps(1'000, {[&] { sim.SystemCommand(IDM_OPTIONS); }});
  // Reading the focus is a step of its own after the key, so the dialog has handled the key by
  // then. The last argument sets the spacing of the steps, here 250 ms.
  for (int i = 0; i < 4; ++i) t = Steps(t, {[&] { sim.Key('i', KeyAlt); }, [&] { seen.push_back(FocusId()); }}, 250);
  Steps(t, {[&] { sim.Click(IDOK); }});
  sim.StopAfterMs(t + 2'000);
  Run();
  EXPECT_EQ(seen, (std::vector<int>{IDC_INTERVAL, IDC_NO_IT_IS, IDC_INTERVAL, IDC_NO_IT_IS}));
  EXPECT_EQ(WriteOf("Miscellaneous/NoItIs"), "0");
}

struct TabCase {
  const char* name;
  int alarmEnabled;
  std::vector<int> order;  // the focus after each Tab, from the alarm check box on
};

void PrintTo(const TabCase& row, std::ostream* out) { *out << row.name; }

class TabOrder : public OptionsDialog, public ::testing::WithParamInterface<TabCase> {};

// Presses Tab until the focus is back where it began and compares the whole round. With the alarm
// on the row has 15 entries, which takes 14 presses because the first entry is the focus at
// opening. A last Shift+Tab from the check box must lead back to the language group.
TEST_P(TabOrder, VisitsTheEnabledTabStopsInTemplateOrder) {
  const TabCase& c = GetParam();
  Quiet(c.alarmEnabled);
  std::vector<int> seen;
  int backwards = 0;
  int64_t t = Steps(1'000, {[&] { sim.SystemCommand(IDM_OPTIONS); }, [&] { seen.push_back(FocusId()); }});
  // Written as i + 1 < size so that an empty row gives no presses; size() - 1 would wrap round to
  // a huge number.
  for (size_t i = 0; i + 1 < c.order.size(); ++i)
    t = Steps(t, {[&] { sim.Key(VK_TAB); }, [&] { seen.push_back(FocusId()); }}, 250);
  Steps(t, {[&] { sim.Key(VK_TAB, KeyShift); }, [&] { backwards = FocusId(); }, [&] { sim.Click(IDOK); }}, 250);
  sim.StopAfterMs(t + 2'000);
  Run();
  EXPECT_EQ(seen, c.order);
  EXPECT_EQ(backwards, IDC_ENGLISH);  // the language group, entered at its checked button
  EXPECT_TRUE(Boxes().empty());       // leaving the time and WAV boxes found nothing wrong
  // The round passes through the time and WAV boxes when the alarm is on, and leaving a box
  // rewrites its text. The saved values show that a correct text comes through unchanged.
  EXPECT_EQ(WriteOf("Alarm/Alarm_Time"), "06:45");
  EXPECT_EQ(WriteOf("Alarm/Alarm_Wave"), ring);
}

// The two rows differ by three stops: with the alarm off the time box, the WAV box and the Select
// button are greyed and Tab passes over them. The labels are not stops in either row.
INSTANTIATE_TEST_SUITE_P(
    AlarmOnAndOff, TabOrder,
    ::testing::Values(TabCase{"alarm_on",
                              1,
                              {IDC_ALARM_ENABLED, IDC_ALARM_TIME, IDC_ALARM_WAVE, IDC_SELECT, IDC_24HOUR, IDC_INTERVAL,
                               IDC_MINUS, IDC_PLUS, IDC_SHOW_DATE, IDC_NO_IT_IS, IDC_NO_STARTUP, IDC_NO_MESSAGE, IDOK,
                               IDC_ENGLISH, IDC_ALARM_ENABLED}},
                      TabCase{"alarm_off",
                              0,
                              {IDC_ALARM_ENABLED, IDC_24HOUR, IDC_INTERVAL, IDC_MINUS, IDC_PLUS, IDC_SHOW_DATE,
                               IDC_NO_IT_IS, IDC_NO_STARTUP, IDC_NO_MESSAGE, IDOK, IDC_ENGLISH, IDC_ALARM_ENABLED}}),
    CaseName);

// Each radio group is one stop of Tab, entered at its checked button; the arrows move
// within it, and Tab and Shift+Tab leave it for the stops around it.
TEST_F(OptionsDialog, TabEntersEachRadioGroupAtItsCheckedButton) {
  // The file picks Swedish and the 12-hour display, neither of which is the first button of its
  // group as a default, so entering a group at the checked button can be told from entering it at
  // a fixed one. The alarm stays off, which puts the style group straight after the alarm check
  // box.
  MakeVoices();
  Ini ini;
  ini.language = kSwedish, ini.twelveHour = 1, ini.noStartUp = 1;
  WriteSettings(ini.Text());
  std::vector<int> seen;
  // A step like the others, used by name wherever the focus is to be recorded. It captures by
  // reference, so the copies in the list all add to the same vector.
  auto note = [&] { seen.push_back(FocusId()); };
  Steps(1'000,
        {
            [&] { sim.SystemCommand(IDM_OPTIONS); },
            [&] { sim.Key(VK_TAB, KeyShift); },  // back from the alarm check box
            note,
            [&] { sim.Key(VK_UP); },  // Japanese, the button before Swedish
            note,
            [&] { sim.Key(VK_TAB); },
            note,
            [&] { sim.Key(VK_TAB, KeyShift); },  // back into the group, at its new choice
            note,
            [&] { sim.Key(VK_TAB); },
            [&] { sim.Key(VK_TAB); },  // the alarm is off: on to the style group
            note,
            [&] { sim.Key(VK_DOWN); },
            note,
            [&] { sim.Key(VK_TAB, KeyShift); },
            [&] { sim.Key(VK_TAB); },
            note,
            [&] { sim.Key(VK_RETURN); },
        },
        250);
  sim.StopAfterMs(8'000);
  Run();
  // The seven records in order: Swedish on entering backwards, Japanese after Up, the alarm check
  // box after Tab, Japanese again on coming back, the 12-hour button in the style group, the
  // 24-hour button after Down, and the same button after leaving and entering again.
  EXPECT_EQ(seen, (std::vector<int>{IDC_SWEDISH, IDC_JAPANESE, IDC_ALARM_ENABLED, IDC_JAPANESE, IDC_12HOUR, IDC_24HOUR,
                                    IDC_24HOUR}));
  EXPECT_EQ(WriteOf("General/Language"), N(kJapanese));
  EXPECT_EQ(WriteOf("General/Twelve-Hour-Display"), "0");
}

// Up and Down in the interval box step it as "+" and "-" do, within 0 to 60, and the
// interval follows at once.
TEST_F(OptionsDialog, UpAndDownInTheIntervalBoxStepIt) {
  // From 0, two Ups give 1 and 2. Three Downs then give 1, 0 and 0, since the step stops at the
  // lower end. From 60 an Up stays at 60, and from "12x" the number 12 is read and a Down gives
  // 11.
  Quiet(0);
  std::vector<std::string> shown;
  std::vector<int> intervals;
  // Records the box and the setting at the same moment, so the two lists must agree entry by
  // entry. This is how a setting that lags behind its box would be found.
  auto note = [&] {
    shown.push_back(Text(IDC_INTERVAL));
    intervals.push_back(g_State.settings.Interval);
  };
  Steps(1'000,
        {
            [&] { sim.SystemCommand(IDM_OPTIONS); },
            [&] { sim.Type(IDC_INTERVAL, "0"); },
            [&] { sim.Key(VK_UP); },
            note,
            [&] { sim.Key(VK_UP); },
            note,
            [&] { sim.Key(VK_DOWN); },
            [&] { sim.Key(VK_DOWN); },
            [&] { sim.Key(VK_DOWN); },
            note,
            [&] { sim.Type(IDC_INTERVAL, "60"); },
            [&] { sim.Key(VK_UP); },
            note,
            [&] { sim.Type(IDC_INTERVAL, "12x"); },  // the step starts from the box's number
            [&] { sim.Key(VK_DOWN); },
            note,
            [&] { sim.Key(VK_RETURN); },
        },
        250);
  sim.StopAfterMs(8'000);
  Run();
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "0", "60", "11"}));
  EXPECT_EQ(intervals, (std::vector<int>{1, 2, 0, 60, 11}));
  EXPECT_EQ(WriteOf("General/Interval"), "11");
}

// --- The interval box -----------------------------------------------------------

struct IntervalCase {
  const char* name;
  const char* typed;
  const char* shown;
  int interval;
};

void PrintTo(const IntervalCase& row, std::ostream* out) { *out << row.name; }

class IntervalBox : public OptionsDialog, public ::testing::WithParamInterface<IntervalCase> {};

// Follows one text through the moments that matter: as typed, when neither box nor setting has
// changed; after Tab, when both hold the corrected number; and after OK, when that number is
// saved. In the row "above", 75 turns into 60 on Tab.
TEST_P(IntervalBox, LeavingItClampsTheNumberAndSetsTheIntervalAtOnce) {
  const IntervalCase& c = GetParam();
  MakeVoices();
  // An interval of 5 differs from the result in each row, so a setting that was never updated
  // cannot pass for a correct one.
  WriteSettings("[General]\nLanguage=1\nInterval=5\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  // At 09:01 the next announcement for an interval of 5 is due at 09:05, far beyond the six
  // seconds of the run.
  StartAt(9, 1, 0);
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] { EXPECT_EQ(Text(IDC_INTERVAL), "5"); },
                   [&] { sim.Type(IDC_INTERVAL, c.typed); },
                   [&] {
                     EXPECT_EQ(Text(IDC_INTERVAL), c.typed);
                     EXPECT_EQ(g_State.settings.Interval, 5);  // not left yet
                   },
                   [&] { sim.Key(VK_TAB); },
                   [&] {
                     EXPECT_EQ(Text(IDC_INTERVAL), c.shown);
                     EXPECT_EQ(g_State.settings.Interval, c.interval);
                     // The correction does not hold the focus back: Tab still goes on to the next
                     // stop, the minus button.
                     EXPECT_EQ(FocusId(), IDC_MINUS);
                   },
                   [&] { sim.Click(IDOK); },
               });
  sim.StopAfterMs(6'000);
  Run();
  EXPECT_EQ(WriteOf("General/Interval"), N(c.interval));
}

// The rows fix how a text becomes a number. Blanks and tabs in front are skipped, a sign is
// accepted, and reading stops at the first character that is no digit, so "7x" is 7. No digits at
// all give 0. A number too long for an int goes to the limit on the side of its sign and does not
// wrap round.
INSTANTIATE_TEST_SUITE_P(
    Typed, IntervalBox,
    ::testing::Values(IntervalCase{"above", "75", "60", 60}, IntervalCase{"negative", "-3", "0", 0},
                      IntervalCase{"letters", "abc", "0", 0}, IntervalCase{"leading_blank", " 12", "12", 12},
                      IntervalCase{"trailing_letter", "7x", "7", 7}, IntervalCase{"tab_and_plus", "\t+30", "30", 30},
                      IntervalCase{"empty", "", "0", 0}, IntervalCase{"in_range", "60", "60", 60},
                      IntervalCase{"too_many_digits", "123456789012345678901234567890", "60", 60},
                      IntervalCase{"too_many_digits_negative", "-123456789012345678901234567890", "0", 0}),
    CaseName);

struct StepCase {
  const char* name;
  const char* typed;
  int button;
  int clicks;
  const char* shown;
};

void PrintTo(const StepCase& row, std::ostream* out) { *out << row.name; }

class StepButtons : public OptionsDialog, public ::testing::WithParamInterface<StepCase> {};

// Types a text and then clicks a step button the given number of times. The step counts from the
// text in the box and not from the setting, which is 5: with "30" typed, one click on minus shows
// 29. The setting must have followed before OK is clicked.
TEST_P(StepButtons, StepFromTheBoxWithinZeroToSixty) {
  const StepCase& c = GetParam();
  MakeVoices();
  WriteSettings("[General]\nLanguage=1\nInterval=5\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  StartAt(9, 1, 0);
  int64_t t = Steps(1'000, {[&] { sim.SystemCommand(IDM_OPTIONS); }, [&] { sim.Type(IDC_INTERVAL, c.typed); }});
  // Each click is a step of its own, so every one is handled before the next, as with a user who
  // presses the button again and again.
  for (int i = 0; i < c.clicks; ++i) t = Steps(t, {[&] { sim.Click(c.button); }});
  Steps(t, {
               [&] {
                 EXPECT_EQ(Text(IDC_INTERVAL), c.shown);
                 EXPECT_EQ(N(g_State.settings.Interval), c.shown);  // before OK
               },
               [&] { sim.Click(IDOK); },
           });
  sim.StopAfterMs(t + 2'000);
  Run();
  EXPECT_EQ(WriteOf("General/Interval"), c.shown);
}

// The rows cover both ends and the empty box. At 59 two clicks on plus give 60 and 60 again, at 0
// a minus stays at 0, and an empty box counts as 0, so plus gives 1. From 7 three clicks go
// through 8 and 9 to 10.
INSTANTIATE_TEST_SUITE_P(PlusAndMinus, StepButtons,
                         ::testing::Values(StepCase{"plus_at_60", "60", IDC_PLUS, 1, "60"},
                                           StepCase{"minus_at_0", "0", IDC_MINUS, 1, "0"},
                                           StepCase{"plus_on_empty", "", IDC_PLUS, 1, "1"},
                                           StepCase{"minus_on_empty", "", IDC_MINUS, 1, "0"},
                                           StepCase{"plus_twice_from_59", "59", IDC_PLUS, 2, "60"},
                                           StepCase{"minus_from_30", "30", IDC_MINUS, 1, "29"},
                                           StepCase{"plus_three_times_from_7", "7", IDC_PLUS, 3, "10"}),
                         CaseName);

// --- The time and WAV-file boxes --------------------------------------------------

struct TimeCase {
  const char* name;
  const char* typed;
  // Also the value expected in the setting and the file after OK, so it must be written in the
  // normal HH:MM form.
  const char* shown;  // what the box shows on leaving it; "06:45", the kept time, when refused
  bool refused;
};

void PrintTo(const TimeCase& row, std::ostream* out) { *out << row.name; }

class TimeBox : public OptionsDialog, public ::testing::WithParamInterface<TimeCase> {};

// Leaving the box takes a time in every form people type; any other text is refused
// with a message naming the forms, and the alarm keeps its time.
TEST_P(TimeBox, LeavingItTakesATimeOrRefusesTheText) {
  const TimeCase& c = GetParam();
  // The alarm has to be on; with it off the box is disabled and would take no text.
  Quiet(1);
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] { sim.Type(IDC_ALARM_TIME, c.typed); },
                   [&] { sim.Key(VK_TAB); },
                   [&] {},  // a message box would be closed by now
                   [&] {
                     EXPECT_EQ(Text(IDC_ALARM_TIME), c.shown);
                     EXPECT_STREQ(g_State.settings.AlarmTime, "06:45");  // taken only by OK
                     // A refused text does not hold the focus when the box is left with Tab. The
                     // kept time is put back and the focus goes on to the WAV box; Enter behaves
                     // differently, as EnterRefusesATextThatIsNoTime shows.
                     EXPECT_EQ(FocusId(), IDC_ALARM_WAVE);
                   },
                   [&] { sim.Click(IDOK); },
               });
  sim.StopAfterMs(7'000);
  Run();
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), c.refused ? 1u : 0u);
  if (c.refused) {
    // The message repeats the text exactly as typed, so for the empty row it begins with a pair of
    // quotation marks with nothing between them. It ends with the time that stays.
    EXPECT_EQ(boxes[0].text, std::string("\"") + c.typed +
                                 "\" is not a time.\n\nType a time as 7:30, 7.30, 7,30, 7 30, 730, 0730 or 19h30, or "
                                 "as 7:30 am or 7:30 pm.\n\nThe time stays 06:45.");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
  }
  EXPECT_STREQ(g_State.settings.AlarmTime, c.shown);
  EXPECT_EQ(WriteOf("Alarm/Alarm_Time"), c.shown);
}

// The accepted rows all end up as two digits, a colon and two digits: 730 is read as hour 7 and
// minute 30, 9 alone as a full hour, and 7:30pm as 19:30. The refused rows include an empty text
// and values just past the range, such as minute 60.
INSTANTIATE_TEST_SUITE_P(
    Typed, TimeBox,
    ::testing::Values(TimeCase{"colon", "7:30", "07:30", false}, TimeCase{"dot", "7.30", "07:30", false},
                      TimeCase{"comma", "7,30", "07:30", false}, TimeCase{"blank", "7 30", "07:30", false},
                      TimeCase{"three_digits", "730", "07:30", false}, TimeCase{"four_digits", "0730", "07:30", false},
                      TimeCase{"pm", "7:30pm", "19:30", false}, TimeCase{"blank_PM", "7:30 PM", "19:30", false},
                      TimeCase{"am", "7:30am", "07:30", false}, TimeCase{"h", "19h30", "19:30", false},
                      TimeCase{"hour_alone", "9", "09:00", false}, TimeCase{"already_normal", "23:59", "23:59", false},
                      TimeCase{"junk", "junk", "06:45", true}, TimeCase{"empty", "", "06:45", true},
                      TimeCase{"hour_25", "25:00", "06:45", true}, TimeCase{"both_99", "99:99", "06:45", true},
                      TimeCase{"minute_60", "12:60", "06:45", true}),
    CaseName);

// Enter with a text that is no time in the box: the message, the kept time in the box,
// and the dialog stays open on it; a second Enter then saves the kept time.
TEST_F(OptionsDialog, EnterRefusesATextThatIsNoTime) {
  // The text begins with a good time, but what follows is neither am nor pm, so the text as a
  // whole is refused and the leading 7:30 is not taken.
  Quiet(1);
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] { sim.Type(IDC_ALARM_TIME, "7:30 tonight"); },
                   [&] { sim.Key(VK_RETURN); },
                   [&] {},  // the message box is closed by now
                   [&] {
                     EXPECT_TRUE(OptionsOpen());
                     EXPECT_EQ(FocusId(), IDC_ALARM_TIME);
                     EXPECT_EQ(Text(IDC_ALARM_TIME), "06:45");
                     // The refused Enter must not have saved anything. The marker means that the
                     // key has not been written at all, which is more than its value being
                     // unchanged.
                     EXPECT_EQ(WriteOf("Alarm/Alarm_Time"), "<not written>");
                   },
                   [&] { sim.Key(VK_RETURN); },
                   [&] { EXPECT_FALSE(OptionsOpen()); },
               });
  sim.StopAfterMs(8'000);
  Run();
  // Counted over both Enters: the second one finds the kept time in the box and closes the dialog
  // without a further message.
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(WriteOf("Alarm/Alarm_Time"), "06:45");
}

struct WaveCase {
  const char* name;
  const char* typed;  // under lowerRoot; "" types an empty box
  const char* shown;  // under lowerRoot; "" for an emptied box
  bool message;
};

void PrintTo(const WaveCase& row, std::ostream* out) { *out << row.name; }

class WaveBox : public OptionsDialog, public ::testing::WithParamInterface<WaveCase> {};

// Leaving the box lowers the name only when the lowered name leads to the very same file. The
// files are laid out so that each outcome occurs: Sounds/Ring.wav has a different file under its
// lowered name, alarm/Chime.WAV has none, and alarm/BELL.WAV is the same file as alarm/bell.wav.
TEST_P(WaveBox, LeavingItTestsTheFileAndLowersOnlyASameFileName) {
  const WaveCase& c = GetParam();
  Quiet(1);
  LowerFile("Sounds/Ring.wav");
  LowerFile("sounds/ring.wav");  // a different file under the lowered name
  LowerFile("alarm/Chime.WAV");  // no file under the lowered name
  LowerFile("kl\u00E4nge/Gl\u00F6ckchen \u00E9t\u00E9 \u00E5 \u65E5\u672C.wav");  // UTF-8 names
  std::string bell = LowerFile("alarm/bell.wav");
  // A hard link gives one file two names, which is how a file system that ignores case would look
  // to the program. Two files with equal contents would not do, since the dialog has to tell the
  // same file from a mere copy.
  fs::create_hard_link(bell, lowerRoot + "/alarm/BELL.WAV");  // one file under both names
  // The folder is put in front only of a name that is not empty. Otherwise the rows for an empty
  // box would hold the path of the folder.
  const std::string typed = c.typed[0] ? lowerRoot + "/" + c.typed : "";
  const std::string shown = c.shown[0] ? lowerRoot + "/" + c.shown : "";
  Steps(1'000,
        {
            [&] { sim.SystemCommand(IDM_OPTIONS); },
            [&] { sim.Type(IDC_ALARM_WAVE, typed); },
            [&] { sim.Key(VK_TAB); },
            [&] {},  // a message box would be closed by now
            [&] {
              EXPECT_EQ(Text(IDC_ALARM_WAVE), shown);
              EXPECT_STREQ(g_State.settings.AlarmWave, ring.c_str());  // taken only by OK
              EXPECT_EQ(FocusId(), IDC_SELECT);
            },
        },
        1'000);
  // No step clicks OK, so the run stops with the dialog open. The test is about the box alone;
  // what OK does with a missing file is tested further down.
  sim.StopAfterMs(7'000);
  Run();
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), c.message ? 1u : 0u);
  if (c.message) {
    EXPECT_EQ(boxes[0].text, "File does not exist!");
    EXPECT_EQ(boxes[0].extra, "HourHerald");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_TRUE(boxes[0].window && boxes[0].window != g_State.hwndMain);  // owned by the dialog
  }
}

// A text that leads to no file to play empties the box and brings the message, whether the name is
// missing, names a folder or is empty. In the row "utf8_name_of_no_file" the small g makes it a
// different name from the file that exists.
INSTANTIATE_TEST_SUITE_P(
    Typed, WaveBox,
    ::testing::Values(WaveCase{"mixed_case_lowered_is_another_file", "Sounds/Ring.wav", "Sounds/Ring.wav", false},
                      WaveCase{"mixed_case_lowered_is_no_file", "alarm/Chime.WAV", "alarm/Chime.WAV", false},
                      WaveCase{"upper_case_lowered_is_the_same_file", "alarm/BELL.WAV", "alarm/bell.wav", false},
                      WaveCase{"lower_case", "alarm/bell.wav", "alarm/bell.wav", false},
                      // Letters beyond ASCII are the file system's UTF-8; only A to Z are lowered.
                      WaveCase{"utf8_name", "kl\u00E4nge/Gl\u00F6ckchen \u00E9t\u00E9 \u00E5 \u65E5\u672C.wav",
                               "kl\u00E4nge/Gl\u00F6ckchen \u00E9t\u00E9 \u00E5 \u65E5\u672C.wav", false},
                      WaveCase{"utf8_name_of_no_file", "kl\u00E4nge/gl\u00F6ckchen.wav", "", true},
                      WaveCase{"missing_file", "alarm/none.wav", "", true}, WaveCase{"a_folder", "alarm", "", true},
                      WaveCase{"empty", "", "", true}),
    CaseName);

// --- Select and Escape ----------------------------------------------------------

struct SelectCase {
  const char* name;
  // The file the user picks; result is the name the dialog then puts into the box, and folder is
  // the one that must be current afterwards.
  const char* chosen;  // under lowerRoot
  const char* result;  // under lowerRoot
  const char* folder;  // under lowerRoot
};

void PrintTo(const SelectCase& row, std::ostream* out) { *out << row.name; }

class Select : public OptionsDialog, public ::testing::WithParamInterface<SelectCase> {};

// Follows a choice in the file-open dialog to its end: the request the dialog makes, the name in
// the box and in the settings, the new current folder, and the save. Speaking the time at the end
// shows that the voices are still found although the current folder has changed.
TEST_P(Select, PicksAFileAndMakesItsFolderCurrent) {
  const SelectCase& c = GetParam();
  Quiet(1);
  StartAt(9, 5, 0);
  LowerFile(c.chosen);
  // Creating a link under a name that exists already fails, so the rows where both names are equal
  // make do with the one file.
  if (std::strcmp(c.chosen, c.result) != 0)
    fs::create_hard_link(lowerRoot + "/" + c.chosen, lowerRoot + "/" + c.result);
  const std::string result = lowerRoot + "/" + c.result;
  sim.fileChoices = {lowerRoot + "/" + c.chosen};
  std::string cwdBefore;
  Steps(1'000, {
                   [&] {
                     cwdBefore = Cwd();
                     sim.SystemCommand(IDM_OPTIONS);
                   },
                   [&] { sim.Click(IDC_SELECT); },
                   [&] {
                     // The file-open dialog is open over the Options dialog.
                     FileDialogState* open = OpenFileDialog();
                     // Without an open file dialog there is no request to look at, and the lines
                     // below would follow a null pointer.
                     ASSERT_NE(open, nullptr);
                     const OPENFILENAME* r = open->request;
                     EXPECT_EQ(r->hwndOwner, ActiveWindow());
                     EXPECT_TRUE(OptionsOpen());
                     EXPECT_STREQ(r->lpstrTitle, "Select WAV-file");
                     // The box still holds the alarm file from the settings, so the dialog has to
                     // start in that file's folder.
                     EXPECT_EQ(std::string(r->lpstrInitialDir), fs::path(ring).parent_path().string());
                     EXPECT_EQ(r->Flags, 0x1804u);
                     EXPECT_EQ(r->nFilterIndex, 1u);
                     const char filter[] = "Sound files (*.WAV)\0*.wav\0All files (*.*)\0*.*\0";
                     // The filter is a list of texts separated by NULs, so comparing it as a
                     // string would stop after the first one. memcmp with sizeof covers the whole
                     // list, including the extra NUL that ends it.
                     EXPECT_EQ(std::memcmp(r->lpstrFilter, filter, sizeof filter), 0);
                     EXPECT_EQ(r->nMaxFile, 222u);
                     EXPECT_EQ(r->nMaxFileTitle, 222u);
                   },
                   [&] {},
                   [&] {
                     EXPECT_EQ(Cwd(), lowerRoot + "/" + c.folder);
                     EXPECT_EQ(Text(IDC_ALARM_WAVE), result);
                     // A file picked here goes into the settings at once. A name typed into the
                     // box, by contrast, waits for OK.
                     EXPECT_EQ(std::string(g_State.settings.AlarmWave), result);  // before OK
                   },
                   // A relative name is now tested against the chosen file's folder.
                   [&] { sim.Type(IDC_ALARM_WAVE, fs::path(result).filename().string()); },
                   [&] { sim.Key(VK_TAB); },
                   [&] { EXPECT_EQ(Text(IDC_ALARM_WAVE), fs::path(result).filename().string()); },
                   [&] { sim.Type(IDC_ALARM_WAVE, result); },
                   [&] { sim.Click(IDOK); },
                   // The voices are found by their full path whatever the current directory.
                   [&] { sim.Click(IDC_SPEAK); },
               });
  sim.StopAfterMs(12'000);
  Run();
  // Makes sure that the folder really changed during the run; had it been current from the start,
  // the check in the steps would prove nothing.
  EXPECT_NE(cwdBefore, lowerRoot + "/" + c.folder);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(sim.Entries(SimBackend::EntryKind::FileDialog).size(), 1u);
  EXPECT_EQ(WriteOf("Alarm/Alarm_Wave"), result);
  // The clock stands at 09:05, spoken in English as four files: the opening words, the hour, the
  // "o" before a single-digit minute, and the minute.
  EXPECT_EQ(Played(), (Strings{"en_itis.wav", "en_9.wav", "en_o.wav", "en_5.wav"}));
}

// The first row has no file under the lowered name, so the capitals stay. In the second a link
// makes both names one file and the lowered one is used. The third takes letters beyond ASCII
// through the folder, the name and the save.
INSTANTIATE_TEST_SUITE_P(
    Chosen, Select,
    ::testing::Values(SelectCase{"mixed_case_kept", "Sounds/Ring.wav", "Sounds/Ring.wav", "Sounds"},
                      SelectCase{"same_file_lowered", "alarm/BELL.WAV", "alarm/bell.wav", "alarm"},
                      SelectCase{"utf8_folder_and_name", "\u00E4\u00F6 \u65E5\u672C/Gl\u00F6ckchen \u00E5.wav",
                                 "\u00E4\u00F6 \u65E5\u672C/Gl\u00F6ckchen \u00E5.wav", "\u00E4\u00F6 \u65E5\u672C"}),
    CaseName);

// Cancel in the file-open dialog leaves the box as the user left it, and OK then
// saves what is in it.
TEST_F(OptionsDialog, ACancelledSelectKeepsTheBoxAsTyped) {
  Quiet(1);
  std::string other = LowerFile("alarm/bell.wav");
  // An empty choice stands for Cancel in the simulated file-open dialog.
  sim.fileChoices = {""};
  std::string cwdBefore;
  Steps(1'000, {
                   [&] {
                     cwdBefore = Cwd();
                     sim.SystemCommand(IDM_OPTIONS);
                   },
                   [&] { sim.Type(IDC_ALARM_WAVE, other); },
                   [&] { sim.Click(IDC_SELECT); },  // the box is left first: the file exists
                   [&] {
                     ASSERT_NE(OpenFileDialog(), nullptr);
                     // The dialog starts from the name in the box, which is the typed one, while
                     // the setting still holds the old file in another folder.
                     EXPECT_EQ(std::string(OpenFileDialog()->request->lpstrInitialDir), lowerRoot + "/alarm");
                   },
                   [&] {
                     EXPECT_EQ(OpenFileDialog(), nullptr);
                     EXPECT_EQ(Text(IDC_ALARM_WAVE), other);
                     EXPECT_EQ(std::string(g_State.settings.AlarmWave), ring);  // taken only by OK
                     // Only a chosen file makes its folder current. After a cancel the program
                     // stays where it was.
                     EXPECT_EQ(Cwd(), cwdBefore);
                   },
                   [&] { sim.Click(IDOK); },
               });
  sim.StopAfterMs(6'000);
  Run();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(WriteOf("Alarm/Alarm_Wave"), other);
}

struct ChooserFolderCase {
  const char* name;
  const char* typed;   // into the WAV-file box, then Escape from inside it; "~" stands for lowerRoot
  // An empty text is a valid expectation too: it means that the dialog was asked for no particular
  // folder.
  const char* folder;  // where the file-open dialog starts; "~" for lowerRoot, "." the current directory
};

void PrintTo(const ChooserFolderCase& row, std::ostream* out) { *out << row.name; }

class ChooserFolder : public OptionsDialog, public ::testing::WithParamInterface<ChooserFolderCase> {};

// The file-open dialog starts in the folder of the file the box names, whether or not
// that file exists, and in the home folder (no folder asked for) when the box is empty;
// a cancel leaves the typed text in the box.
TEST_P(ChooserFolder, StartsBesideTheNamedFile) {
  // Types a name, opens the file-open dialog with Escape so that the box is not left first, and
  // records the folder it is asked to start in. Leaving the box would have emptied it for a
  // missing file, and the folder of that name could not be seen.
  const ChooserFolderCase& c = GetParam();
  Quiet(1);
  // Puts the real paths into a row: "~/alarm" becomes lowerRoot followed by /alarm, and "."
  // becomes the current directory at the moment of the call. An empty text stays empty.
  auto expand = [&](std::string text) {
    if (!text.empty() && text[0] == '~') text = lowerRoot + text.substr(1);
    if (text == ".") text = Cwd();
    return text;
  };
  const std::string typed = expand(c.typed);
  sim.fileChoices = {""};
  // The marker stays if no file dialog was open when the step looked. An empty start value would
  // let the row "empty_box" pass without the dialog.
  std::string folder = "<not asked>";
  std::string boxAfter;
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] { sim.Type(IDC_ALARM_WAVE, typed); },
                   [&] { sim.Key(VK_ESCAPE); },
                   [&] {
                     if (FileDialogState* open = OpenFileDialog()) folder = open->request->lpstrInitialDir;
                   },
                   [&] { boxAfter = Text(IDC_ALARM_WAVE); },
               });
  sim.StopAfterMs(4'000);
  Run();
  // The "." row is worked out here, after the run. That is sound because the cancelled dialog has
  // left the current directory alone.
  EXPECT_EQ(folder, expand(c.folder));
  EXPECT_EQ(boxAfter, typed);
}

// The folder is what stands before the last slash of the name. For a file in the root that is the
// slash itself, and for a name without a slash it is the current directory. The file need not
// exist.
INSTANTIATE_TEST_SUITE_P(Named, ChooserFolder,
                         ::testing::Values(ChooserFolderCase{"existing_file", "~/alarm/ring.wav", "~/alarm"},
                                           ChooserFolderCase{"missing_file", "~/sounds/gone.wav", "~/sounds"},
                                           ChooserFolderCase{"in_the_root", "/ring.wav", "/"},
                                           ChooserFolderCase{"relative_name", "ring.wav", "."},
                                           ChooserFolderCase{"empty_box", "", ""}),
                         CaseName);

// With the alarm on Escape acts as a press of Select and not as a way out. It is tried from the
// check box, with a file chosen, and from inside the time box, with the dialog cancelled. The
// dialog must stay open throughout, and OK then saves the chosen file and the typed time.
TEST_F(OptionsDialog, EscapeWithTheAlarmOnOpensTheFileDialogAndNeverCloses) {
  Quiet(1);
  std::string bell = LowerFile("alarm/bell.wav");
  sim.fileChoices = {bell};
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] { sim.Key(VK_ESCAPE); },
                   [&] {
                     EXPECT_NE(OpenFileDialog(), nullptr);
                     EXPECT_TRUE(OptionsOpen());
                   },
                   [&] {},
                   [&] {
                     EXPECT_TRUE(OptionsOpen());
                     EXPECT_EQ(Text(IDC_ALARM_WAVE), bell);
                     EXPECT_EQ(std::string(g_State.settings.AlarmWave), bell);
                   },
                   // From inside the time box too, and cancelled this time.
                   [&] { sim.Type(IDC_ALARM_TIME, "07:15"); },
                   [&] { sim.Key(VK_ESCAPE); },
                   [&] {},
                   [&] {},
                   [&] {
                     EXPECT_TRUE(OptionsOpen());
                     EXPECT_EQ(Text(IDC_ALARM_WAVE), bell);
                     // Escape opens the file dialog without leaving the time box, so the text
                     // typed there has not been checked or changed.
                     EXPECT_EQ(Text(IDC_ALARM_TIME), "07:15");  // the focus has not moved
                   },
                   [&] { sim.Click(IDOK); },
               });
  sim.StopAfterMs(8'000);
  Run();
  EXPECT_EQ(sim.Entries(SimBackend::EntryKind::FileDialog).size(), 2u);
  // Two file dialogs over a single showing of the Options dialog prove that Escape did not close
  // it and open it anew.
  EXPECT_EQ(sim.Entries(SimBackend::EntryKind::DialogShown).size(), 1u);
  EXPECT_EQ(WriteOf("Alarm/Alarm_Wave"), bell);
  EXPECT_EQ(WriteOf("Alarm/Alarm_Time"), "07:15");
}

// With the alarm off Select is greyed, and Escape must then do nothing at all. It is pressed once
// from the alarm check box and once from inside the interval box, where the typed 20 has to
// survive it.
TEST_F(OptionsDialog, EscapeDoesNothingWhileSelectIsDisabled) {
  Quiet(0);
  sim.fileChoices = {ring};
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] { sim.Key(VK_ESCAPE); },
                   [&] { sim.Type(IDC_INTERVAL, "20"); },
                   [&] { sim.Key(VK_ESCAPE); },
                   [&] {
                     EXPECT_TRUE(OptionsOpen());
                     EXPECT_EQ(OpenFileDialog(), nullptr);
                     EXPECT_EQ(Text(IDC_INTERVAL), "20");
                     EXPECT_EQ(Text(IDC_ALARM_WAVE), ring);
                   },
                   [&] { sim.Click(IDOK); },
               });
  sim.StopAfterMs(6'000);
  Run();
  EXPECT_TRUE(sim.Entries(SimBackend::EntryKind::FileDialog).empty());
  EXPECT_EQ(WriteOf("General/Interval"), "20");
}

// --- OK -----------------------------------------------------------------------

struct EnterCase {
  const char* name;
  int box;
  const char* typed;
  // In the form Section/Key, as WriteOf expects it.
  const char* key;
  const char* stored;
};

void PrintTo(const EnterCase& row, std::ostream* out) { *out << row.name; }

class EnterKey : public OptionsDialog, public ::testing::WithParamInterface<EnterCase> {};

// Enter in a box does not move the focus, so OK has to check that box itself before it saves. The
// step before the key shows that the typed text was still raw: with "99" typed, the setting is
// still 0 and the file then gets 60.
TEST_P(EnterKey, TakesTheBoxAsIfItHadBeenLeft) {
  const EnterCase& c = GetParam();
  Ini before = Quiet(1);
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] { sim.Type(c.box, c.typed); },
                   [&] {
                     // Nothing has checked the box yet.
                     EXPECT_EQ(Text(c.box), c.typed);
                     EXPECT_EQ(g_State.settings.Interval, before.interval);
                     EXPECT_EQ(std::string(g_State.settings.AlarmTime), before.time);
                   },
                   [&] { sim.Key(VK_RETURN); },
                   [&] { EXPECT_FALSE(OptionsOpen()); },
               });
  sim.StopAfterMs(5'000);
  Run();
  EXPECT_TRUE(Boxes().empty());
  // Ten writes are one complete save, so Enter saved once and not a second time while the dialog
  // closed.
  EXPECT_EQ(Writes().size(), 10u);
  EXPECT_EQ(WriteOf(c.key), c.stored);
}

// The rows are limited to texts that can be corrected or read as a time, for which Enter saves and
// closes straight away without a message.
INSTANTIATE_TEST_SUITE_P(Typed, EnterKey,
                         ::testing::Values(EnterCase{"interval_99", IDC_INTERVAL, "99", "General/Interval", "60"},
                                           EnterCase{"interval_negative", IDC_INTERVAL, "-7", "General/Interval", "0"},
                                           EnterCase{"time_7_30", IDC_ALARM_TIME, "7:30", "Alarm/Alarm_Time", "07:30"},
                                           EnterCase{"time_0730", IDC_ALARM_TIME, "0730", "Alarm/Alarm_Time", "07:30"},
                                           EnterCase{"time_pm", IDC_ALARM_TIME, "7:30 pm", "Alarm/Alarm_Time",
                                                     "19:30"}),
                         CaseName);

struct NoFileCase {
  const char* name;
  const char* typed;  // into the WAV-file box; "" empties it
  bool click;         // OK clicked with the mouse (the box is left first), else Enter
};

void PrintTo(const NoFileCase& row, std::ostream* out) { *out << row.name; }

class OkWithoutAlarmFile : public OptionsDialog, public ::testing::WithParamInterface<NoFileCase> {};

// An alarm that is on cannot be saved without a file to play: OK says "File does not
// exist!" once, keeps the dialog open with the focus on the WAV-file box, and saves
// nothing; with a file chosen, the next OK saves and closes.
TEST_P(OkWithoutAlarmFile, SaysSoAndKeepsTheDialogOpenOnTheWaveBox) {
  const NoFileCase& c = GetParam();
  Quiet(1);
  // The starting values are ones the steps would not record when things go right. If the step that
  // fills them were never reached, the checks after the run would fail.
  int focusAfter = -1;
  bool openAfter = false;
  size_t writesAfter = 99;
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] { sim.Type(IDC_ALARM_WAVE, c.typed); },
                   [&] { c.click ? sim.Click(IDOK) : sim.Key(VK_RETURN); },
                   [&] {},  // the message box closes after a second
                   [&] {},
                   [&] {
                     focusAfter = FocusId();
                     openAfter = OptionsOpen();
                     // Taken before the good file is typed. The second Enter saves, so a count at
                     // the end of the run could not show that the first OK wrote nothing.
                     writesAfter = Writes().size();
                   },
                   [&] { sim.Type(IDC_ALARM_WAVE, ring); },
                   [&] { sim.Key(VK_RETURN); },
               });
  sim.StopAfterMs(8'000);
  Run();
  auto boxes = Boxes();
  // With a click the box is left first, and that alone brings the message and empties the box. OK
  // then finds no file either, but must not say so a second time.
  ASSERT_EQ(boxes.size(), 1u) << "one message, even when leaving the box already said it";
  EXPECT_EQ(boxes[0].text, "File does not exist!");
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_TRUE(openAfter);
  EXPECT_EQ(focusAfter, IDC_ALARM_WAVE);
  EXPECT_EQ(writesAfter, 0u);
  EXPECT_FALSE(OptionsOpen());
  EXPECT_EQ(WriteOf("Alarm/Alarm_Enabled"), "1");
  EXPECT_EQ(WriteOf("Alarm/Alarm_Wave"), ring);
}

// Two reasons for having no file, an empty box and a name that leads nowhere, each with both ways
// to OK. Enter reaches OK with the box unchecked, a click after the box has been left.
INSTANTIATE_TEST_SUITE_P(Boxes, OkWithoutAlarmFile,
                         ::testing::Values(NoFileCase{"empty_enter", "", false}, NoFileCase{"empty_click", "", true},
                                           NoFileCase{"missing_enter", "/nowhere/ring.wav", false},
                                           NoFileCase{"missing_click", "/nowhere/ring.wav", true}),
                         CaseName);

// With the alarm off, the WAV-file box may stay empty: OK saves it as it is.
TEST_F(OptionsDialog, OkWithTheAlarmOffSavesAnEmptyWaveBox) {
  Quiet(0);
  // The text is set directly because the box is disabled while the alarm is off, and typing into
  // it would change nothing.
  Steps(1'000, {[&] { sim.SystemCommand(IDM_OPTIONS); }, [&] { SetWindowText(Item(IDC_ALARM_WAVE), ""); },
                [&] { sim.Key(VK_RETURN); }});
  sim.StopAfterMs(4'000);
  Run();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(OptionsOpen());
  EXPECT_EQ(WriteOf("Alarm/Alarm_Enabled"), "0");
  EXPECT_EQ(WriteOf("Alarm/Alarm_Wave"), "");
}

// Compares the whole file and not just one key, so the test also shows that correcting the
// interval left the other nine values as Quiet wrote them.
TEST_F(OptionsDialog, EnterWithNinetyNineStoresSixtyInTheSettings) {
  Quiet(1);
  Steps(1'000,
        {[&] { sim.SystemCommand(IDM_OPTIONS); }, [&] { sim.Type(IDC_INTERVAL, "99"); }, [&] { sim.Key(VK_RETURN); }});
  sim.StopAfterMs(4'000);
  Run();
  EXPECT_EQ(g_State.settings.Interval, 60);
  Ini expected;
  expected.language = kEnglish, expected.interval = 60, expected.noStartUp = 1;
  expected.alarmEnabled = 1, expected.wave = ring, expected.time = "06:45";
  EXPECT_EQ(SettingsText(), expected.Text());
}

// OK saves without asking whether something changed, so two visits to the dialog give the ten
// writes twice. The file must read the same afterwards, with each key replaced in place and none
// added again.
TEST_F(OptionsDialog, OkRewritesAllTenKeysInOrderEvenWhenNothingChanged) {
  MakeVoices();
  Ini ini;
  // Each value here differs from Ini's default, so a setting that was not loaded, or a control
  // that was not filled from it, shows up as a difference.
  ini.twelveHour = 1, ini.interval = 15, ini.language = kSwedish, ini.alarmEnabled = 1, ini.wave = ring;
  ini.time = "06:45", ini.noItIs = 1, ini.noStartUp = 1, ini.noMessage = 0, ini.showDate = 1;
  WriteSettings(ini.Text());
  StartAt(9, 1, 0);
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] {
                     EXPECT_EQ(Checked(IDC_12HOUR), 1);
                     EXPECT_EQ(Checked(IDC_24HOUR), 0);
                     EXPECT_EQ(Text(IDC_INTERVAL), "15");
                     EXPECT_EQ(Checked(IDC_SWEDISH), 1);
                     EXPECT_EQ(Checked(IDC_ALARM_ENABLED), 1);
                     EXPECT_EQ(Text(IDC_ALARM_WAVE), ring);
                     EXPECT_EQ(Text(IDC_ALARM_TIME), "06:45");
                     EXPECT_EQ(Checked(IDC_NO_IT_IS), 1);
                     EXPECT_EQ(Checked(IDC_NO_STARTUP), 1);
                     EXPECT_EQ(Checked(IDC_NO_MESSAGE), 0);
                     EXPECT_EQ(Checked(IDC_SHOW_DATE), 1);
                   },
                   [&] { sim.Click(IDOK); },
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] { sim.Click(IDOK); },
               });
  sim.StopAfterMs(5'000);
  Run();
  Strings twice = ini.Writes();
  Strings once = ini.Writes();
  // A second list is needed for this: inserting a vector's own range into itself is not allowed,
  // because the insertion may move its elements.
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Writes(), twice);
  // The writes have to go to the one settings file by its full path, whichever key they are for.
  for (const auto& e : sim.Entries(SimBackend::EntryKind::ProfileWrite)) EXPECT_EQ(e.extra, SettingsPath());
  EXPECT_EQ(SettingsText(), ini.Text());
}

// Without a file the program runs on its built-in values, and OK creates the file from them. The
// comparison with a plain Ini ties those values to the ones listed there.
TEST_F(OptionsDialog, OkWithoutASettingsFileWritesTheLoadedDefaults) {
  MakeVoices();
  // The default interval is one minute. Ten seconds into 09:01 the next minute is 50 seconds away,
  // so the five seconds of the run do not reach it.
  StartAt(9, 1, 10);
  Steps(3'000, {[&] { sim.SystemCommand(IDM_OPTIONS); }, [&] { sim.Click(IDOK); }});
  sim.StopAfterMs(5'000);
  Run();
  Ini defaults;  // the file's own defaults: German, every minute, no date, alarm at 12:00
  EXPECT_EQ(Writes(), defaults.Writes());
  EXPECT_EQ(SettingsText(), defaults.Text());
}

TEST_F(OptionsDialog, OkTakesEveryControl) {
  Quiet(0);
  std::string bell = LowerFile("alarm/bell.wav");
  // The order matters: the alarm is switched on before its time and file are typed, because those
  // boxes take nothing while it is off. Four check boxes are clicked later, each turned away from
  // the value Quiet gave it.
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] { sim.Click(IDC_GERMAN); },
                   [&] { sim.Click(IDC_12HOUR); },
                   [&] { sim.Type(IDC_INTERVAL, "30"); },
                   [&] { sim.Click(IDC_ALARM_ENABLED); },
                   [&] { sim.Type(IDC_ALARM_TIME, "2215"); },
                   [&] { sim.Type(IDC_ALARM_WAVE, bell); },
                   [&] { sim.Click(IDC_NO_IT_IS); },
                   [&] { sim.Click(IDC_NO_STARTUP); },  // unchecks
                   [&] { sim.Click(IDC_NO_MESSAGE); },  // unchecks
                   [&] { sim.Click(IDC_SHOW_DATE); },
                   [&] {
                     // Only the interval has changed before OK.
                     EXPECT_EQ(g_State.settings.Language, kEnglish);
                     EXPECT_EQ(g_State.settings.TwelveHourDisplay, 0);
                     // The interval was taken when its box was left for the next click. The others
                     // wait in their controls until OK, which is why they still show the old
                     // values here.
                     EXPECT_EQ(g_State.settings.Interval, 30);
                     EXPECT_EQ(g_State.settings.AlarmEnabled, 0);
                   },
                   [&] { sim.Click(IDOK); },
               });
  sim.StopAfterMs(9'000);
  Run();
  // Starts from Ini's defaults and sets what the clicks and texts lead to: "2215" becomes 22:15,
  // and the two boxes that Quiet had ticked, NoTimeAtStartUp and NoMessageOnError, become 0.
  Ini expected;
  expected.twelveHour = 1, expected.interval = 30, expected.language = kGerman, expected.alarmEnabled = 1;
  expected.wave = bell, expected.time = "22:15";
  expected.noItIs = 1, expected.noStartUp = 0, expected.noMessage = 0, expected.showDate = 1;
  EXPECT_EQ(Writes(), expected.Writes());
  EXPECT_EQ(SettingsText(), expected.Text());
  const Settings& s = g_State.settings;
  EXPECT_EQ(s.Language, kGerman);
  EXPECT_EQ(s.TwelveHourDisplay, 1);
  EXPECT_EQ(s.AlarmEnabled, 1);
  EXPECT_STREQ(s.AlarmWave, bell.c_str());
  EXPECT_STREQ(s.AlarmTime, "22:15");
  EXPECT_EQ(s.NoItIs, 1);
  EXPECT_EQ(s.NoTimeAtStartUp, 0);
  EXPECT_EQ(s.NoMessageOnError, 0);
  EXPECT_EQ(s.ShowCurrentDate, 1);
}

// One click on OK does two things here: it leaves the WAV box, which brings the message and
// empties the box, and it asks to save, which is refused because the alarm has no file. The user
// gets out by switching the alarm off, after which the empty name may be saved.
TEST_F(OptionsDialog, ClickingOkFromAMissingWaveFileShowsTheMessageOnceAndKeepsTheDialogOpen) {
  Quiet(1);
  int boxesWhenDone = -1;
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] { sim.Type(IDC_ALARM_WAVE, lowerRoot + "/gone.wav"); },
                   [&] { sim.Click(IDOK); },  // the box is left first
                   [&] {
                     EXPECT_TRUE(OptionsOpen());  // under the message
                     EXPECT_EQ(OpenMessageBoxes().size(), 1u);
                   },
                   [&] {},
                   [&] {},
                   [&] {
                     EXPECT_TRUE(OptionsOpen());
                     EXPECT_EQ(Text(IDC_ALARM_WAVE), "");
                     EXPECT_EQ(FocusId(), IDC_ALARM_WAVE);
                     // Counted at this point as well as at the end, so that a second message from
                     // the refused click can be told from one caused by the later OK.
                     boxesWhenDone = static_cast<int>(Boxes().size());
                   },
                   // Switching the alarm off lets OK save the empty name.
                   [&] { sim.Click(IDC_ALARM_ENABLED); },
                   [&] { sim.Click(IDOK); },
               });
  sim.StopAfterMs(7'000);
  Run();
  EXPECT_EQ(boxesWhenDone, 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "File does not exist!");
  EXPECT_FALSE(OptionsOpen());
  EXPECT_EQ(WriteOf("Alarm/Alarm_Enabled"), "0");
  EXPECT_EQ(WriteOf("Alarm/Alarm_Wave"), "");
  EXPECT_EQ(g_State.settings.AlarmEnabled, 0);
}

// The values are taken into memory before they are written. When the folder of the file cannot be
// found, the message appears, nothing is written, and the dialog still closes, so the program goes
// on with an interval of 12 and the 12-hour display.
TEST_F(OptionsDialog, WithoutTheSettingsFolderOkReportsItKeepsTheSettingsAndCloses) {
  Quiet(0);
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] { sim.Type(IDC_INTERVAL, "12"); },
                   [&] { sim.Click(IDC_12HOUR); },
                   [&] {
                     // Armed only now, since the program has to find its settings at start-up.
                     // From here on each request for the folder fails, so trying again would not
                     // help either.
                     ArmFault(Fault::GetWindowsDirectory, 1, FaultMode::FromThenOn);
                     sim.Click(IDOK);
                   },
                   [&] {
                     ASSERT_EQ(OpenMessageBoxes().size(), 1u);
                     EXPECT_EQ(OpenMessageBoxes()[0]->owner, ActiveWindow());
                     EXPECT_TRUE(OptionsOpen());
                   },
                   [&] {},
                   [&] {},
                   [&] {
                     EXPECT_FALSE(OptionsOpen());
                     // The fault would otherwise stay in force for whatever still asks for the
                     // folder later in the run.
                     DisarmAllFaults();
                   },
               });
  sim.StopAfterMs(6'000);
  Run();
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Could not retrieve WINDOWS directory!");
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(g_State.settings.Interval, 12);
  EXPECT_EQ(g_State.settings.TwelveHourDisplay, 1);
}

// Changes language and clock style in one go and looks at the main window within the same minute.
// The new label and caption must come from the closing of the dialog, since the clock gives no
// reason to redraw.
TEST_F(OptionsDialog, AfterOkTheButtonAndCaptionFollowTheNewSettingsWithinTheMinute) {
  MakeVoices();
  WriteSettings(
      "[General]\nLanguage=0\nInterval=0\nTwelve-Hour-Display=0\n[Miscellaneous]\nNoTimeAtStartUp=1\nShowCurrentDate="
      "1\n");
  StartAt(14, 5, 0);
  std::string labelBeforeOk, labelAfterOk;
  int64_t okAt = 0;
  // Keyboard only: Alt+E for English, Alt+2 for the 12-hour display, Enter for OK.
  Steps(1'000, {
                   [&] { sim.SystemCommand(IDM_OPTIONS); },
                   [&] { sim.Key('e', KeyAlt); },
                   [&] { sim.Key('2', KeyAlt); },
                   [&] {
                     EXPECT_EQ(Checked(IDC_ENGLISH), 1);
                     EXPECT_EQ(Checked(IDC_GERMAN), 0);
                     EXPECT_EQ(Checked(IDC_12HOUR), 1);
                     EXPECT_EQ(Checked(IDC_24HOUR), 0);
                     labelBeforeOk = g_State.hwndSpeakButton->text;
                   },
                   [&] {
                     okAt = sim.NowMs();
                     sim.Key(VK_RETURN);
                   },
                   [&] {
                     EXPECT_FALSE(OptionsOpen());
                     labelAfterOk = g_State.hwndSpeakButton->text;
                   },
               });
  sim.StopAfterMs(10'000);  // still 14:05
  Run();
  EXPECT_EQ(labelBeforeOk, LanguageTable[kGerman].question);
  EXPECT_EQ(labelAfterOk, LanguageTable[kEnglish].question);
  auto captions = sim.Entries(SimBackend::EntryKind::WindowText);
  // Exactly two captions: the one from start-up and the one after OK. In the second, 14:05 has
  // become 02:05 pm and the date has gone from day first with dots to month first with slashes.
  ASSERT_EQ(sim.Captions().size(), 2u);
  EXPECT_EQ(sim.Captions()[0], " 14:05  05.03.97");
  EXPECT_EQ(sim.Captions()[1], " 02:05 pm 03/05/97");
  // Keeps back() below from being called on an empty list.
  ASSERT_GE(captions.size(), 2u);
  EXPECT_EQ(captions.back().ms, okAt);  // rewritten as the dialog closes
}

// --- The modal loop -------------------------------------------------------------

TEST_F(OptionsDialog, AnAnnouncementAndTheAlarmPlayWhileItIsOpen) {
  // The dialog's own message loop must keep the clock going. At 07:00 both the announcement, due
  // by the interval of 5, and the alarm fall while the dialog is open. The time is spoken first
  // and the alarm file follows.
  MakeVoices(1u << kEnglish);
  WriteSettings("[General]\nLanguage=1\nInterval=5\n[Alarm]\nAlarm_Enabled=1\nAlarm_Wave=" + ring +
                "\nAlarm_Time=07:00\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  StartAt(6, 59, 40);
  int64_t openedAt = -1, closedAt = -1;
  sim.AtClock(6, 59, 45, [&] { sim.SystemCommand(IDM_OPTIONS); });
  sim.AtClock(6, 59, 46, [&] {
    ASSERT_TRUE(OptionsOpen());
    openedAt = sim.NowMs();
  });
  sim.AtClock(7, 0, 30, [&] {
    ASSERT_TRUE(OptionsOpen());
    closedAt = sim.NowMs();
    sim.Click(IDOK);
  });
  sim.StopAtClock(7, 1, 0);
  Run();
  EXPECT_EQ(Played(), (Strings{"en_itis.wav", "en_7.wav", "en_oclck.wav", "ring.wav"}));
  for (const auto& p : sim.Wave().Playbacks()) {
    // Both ends are checked: no sound may begin before the dialog was seen open, and none may
    // still be playing when OK is clicked.
    EXPECT_GT(p.startMs, openedAt) << p.file;
    EXPECT_LT(p.endMs, closedAt) << p.file;
  }
  EXPECT_EQ(LiveProcInstances(), 0);
}

// The same as the test before, but with a message box open over the dialog, so that two modal
// loops lie on top of each other. The WAV box has been emptied by then, yet the alarm plays the
// old file, because the setting changes only with OK.
TEST_F(OptionsDialog, AnAnnouncementAndTheAlarmPlayUnderItsMessageBox) {
  MakeVoices(1u << kEnglish);
  WriteSettings("[General]\nLanguage=1\nInterval=5\n[Alarm]\nAlarm_Enabled=1\nAlarm_Wave=" + ring +
                "\nAlarm_Time=07:00\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  StartAt(6, 59, 40);
  // A negative time keeps the box from closing by itself; CloseTopMessageBox below plays the part
  // of the user.
  sim.messageBoxCloseMs = -1;  // the user leaves "File does not exist!" open
  int64_t boxClosedAt = -1;
  sim.AtClock(6, 59, 45, [&] { sim.SystemCommand(IDM_OPTIONS); });
  sim.AtClock(6, 59, 46, [&] { sim.Type(IDC_ALARM_WAVE, ""); });
  sim.AtClock(6, 59, 47, [&] { sim.Key(VK_TAB); });
  sim.AtClock(7, 0, 30, [&] {
    ASSERT_EQ(OpenMessageBoxes().size(), 1u);
    boxClosedAt = sim.NowMs();
    sim.CloseTopMessageBox();
  });
  sim.AtClock(7, 0, 31, [&] {
    EXPECT_EQ(Text(IDC_ALARM_WAVE), "");
    sim.Click(IDOK);
  });
  sim.StopAtClock(7, 1, 0);
  Run();
  EXPECT_EQ(Played(), (Strings{"en_itis.wav", "en_7.wav", "en_oclck.wav", "ring.wav"}));
  for (const auto& p : sim.Wave().Playbacks()) EXPECT_LT(p.endMs, boxClosedAt) << p.file;
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "File does not exist!");
}

// The interval goes into force when its box is left, so it must be heard without OK. The run
// starts 30 seconds before 09:05 with announcements off, sets an interval of 1 and keeps the
// dialog open past the full minute.
TEST_F(OptionsDialog, ANewIntervalIsSpokenWhileTheDialogIsStillOpen) {
  MakeVoices();
  WriteSettings("[General]\nLanguage=1\nInterval=0\n[Miscellaneous]\nNoTimeAtStartUp=1\n");
  StartAt(9, 4, 30);
  int64_t closedAt = -1;
  sim.At(1'000, [&] { sim.SystemCommand(IDM_OPTIONS); });
  sim.At(2'000, [&] { sim.Type(IDC_INTERVAL, "1"); });
  sim.At(2'500, [&] { sim.Key(VK_TAB); });
  sim.AtClock(9, 5, 20, [&] {
    ASSERT_TRUE(OptionsOpen());
    closedAt = sim.NowMs();
    sim.Click(IDOK);
  });
  sim.StopAtClock(9, 5, 40);
  Run();
  // The interval is 1 from 09:04:32 on: the next minute, 09:05, is spoken as it begins.
  EXPECT_EQ(Played(), (Strings{"en_itis.wav", "en_9.wav", "en_o.wav", "en_5.wav"}));
  ASSERT_FALSE(sim.Wave().Playbacks().empty());
  // Playback times count from the start of the run, so the first file must begin at exactly 30'000
  // ms, the distance from 09:04:30 to 09:05:00.
  EXPECT_EQ(sim.Wave().Playbacks()[0].startMs, sim.MsAtClock(9, 5, 0) - sim.MsAtClock(9, 4, 30) + 0);
  for (const auto& p : sim.Wave().Playbacks()) EXPECT_LT(p.endMs, closedAt) << p.file;
}

// --- LowercaseText on its own ------------------------------------------------------

struct LowerCase {
  const char* in;
  const char* out;
};

TEST(LowercaseText, ChangesOnlyAToZ) {
  // The last texts are split after \xC7 because a hex escape takes in as many hex digits as
  // follow, and the A of AIS is one. Written as one literal it would be a different character.
  const LowerCase cases[] = {
      {"C:\\SOUNDS\\RING.WAV", "c:\\sounds\\ring.wav"},
      {"/home/User/Sounds/Ring.WAV", "/home/user/sounds/ring.wav"},
      {"", ""},
      {"already lower", "already lower"},
      {"@AZ[`az{", "@az[`az{"},  // the neighbours of both ranges stay
      {"0123456789 _-.~", "0123456789 _-.~"},
      {"\xC4\xD6\xDC\xC9\xC7 \xE4\xE7", "\xC4\xD6\xDC\xC9\xC7 \xE4\xE7"},  // bytes 128..255 stay
      {"FRAN\xC7"
       "AIS",
       "fran\xC7"
       "ais"},
  };
  for (const LowerCase& c : cases) {
    char buffer[kTextSize];
    CopyText(buffer, sizeof buffer, c.in);
    // Compares addresses and not texts: the function changes the buffer in place and returns the
    // same pointer, so it can be used inside an expression.
    EXPECT_EQ(LowercaseText(buffer), buffer) << c.in;
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
}

TEST(LowercaseText, StopsAtTheTerminatingNul) {
  char buffer[] = "AB\0CD";
  LowercaseText(buffer);
  // The array has six bytes, the last being the NUL the compiler adds, so five are compared. AB is
  // lowered, while CD after the inner NUL keeps its capitals, which a comparison as C strings
  // would not notice.
  EXPECT_EQ(std::string(buffer, sizeof buffer - 1), std::string("ab\0CD", 5));
}

}  // namespace
