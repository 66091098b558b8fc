// The settings file: defaults, fallbacks, the alarm time's form, saving and loading.
#include "settings/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "platform/faults.h"
#include "tests/support/harness.h"

namespace {

using testbench::ProgramTest;

// One row of the table. The expected text also decides the expected return value, so a row cannot
// ask for a refusal and a changed text at once.
struct TimeCase {
  const char* given;
  const char* result;  // nullptr: refused, the text left as it was
};

// A time is taken as it is meant, in every form people type; any other text is
// refused and never becomes some other time.
TEST(NormalizeTime, TakesTypedTimesAsMeantAndRefusesTheRest) {
  // The number of bare digits decides how they split: one or two are an hour (9 gives 09:00),
  // three or four end in the minutes (730 gives 07:30), so 1075 is refused for its 75 minutes.
  // With am or pm the hour must lie in 1 to 12: 12am gives 00:00, 12pm stays 12:00, and 13pm and
  // 0:30am are refused.
  const TimeCase cases[] = {
      // The forms the message names.
      {"7:30", "07:30"},
      {"7.30", "07:30"},
      {"7,30", "07:30"},
      {"7 30", "07:30"},
      {"730", "07:30"},
      {"0730", "07:30"},
      {"7:30pm", "19:30"},
      {"7:30 PM", "19:30"},
      {"7:30am", "07:30"},
      {"19h30", "19:30"},
      // Their neighbours.
      {"12:00", "12:00"},
      {"00:00", "00:00"},
      {"23:59", "23:59"},
      {"07.30", "07:30"},
      {" 7:30 ", "07:30"},
      {"\t9:15", "09:15"},
      {"9", "09:00"},
      {"09", "09:00"},
      {"19h", "19:00"},
      {"2359", "23:59"},
      {"7pm", "19:00"},
      {"7:30 p.m.", "19:30"},
      {"7:30 A.M.", "07:30"},
      {"730pm", "19:30"},
      {"12am", "00:00"},
      {"12:30 am", "00:30"},
      {"12pm", "12:00"},
      {"12:05 pm", "12:05"},
      {"7 : 30", "07:30"},
      // No time: out of range, a field of the wrong size, anything more or else.
      {"junk", nullptr},
      {"", nullptr},
      {"  ", nullptr},
      {"25:00", nullptr},
      {"24:00", nullptr},
      {"99:99", nullptr},
      {"12:60", nullptr},
      {"1075", nullptr},
      {"2400", nullptr},
      {"12345", nullptr},
      {"7:5", nullptr},
      {"7:", nullptr},
      {":30", nullptr},
      {"7:300", nullptr},
      {"7:30:45", nullptr},
      {"0012:30:4", nullptr},
      {"13pm", nullptr},
      {"0:30am", nullptr},
      {"19:30pm", nullptr},
      {"7:30 pmx", nullptr},
      {"7:30 p", nullptr},
      {"at 9", nullptr},
      {"7 3", nullptr},
      {"\xB2\xB3:45", nullptr},  // bytes above 127 are no digits
  };
  for (const TimeCase& c : cases) {
    // NormalizeTime rewrites its argument in place, so each literal is first copied to a writable
    // buffer. The longest rows have nine characters; one of sixteen or more would need a larger
    // buffer.
    char buffer[16];
    CopyText(buffer, sizeof buffer, c.given);
    EXPECT_EQ(NormalizeTime(buffer), c.result ? 1 : 0) << "'" << c.given << "'";
    // For a refused row the comparison is with the given text, blanks included: two spaces must
    // still be two spaces.
    EXPECT_STREQ(buffer, c.result ? c.result : c.given) << "'" << c.given << "'";
  }
}

class SettingsFile : public ProgramTest {
 protected:
  // Takes a file's text through the real loading. The result is a copy, so a test can keep several
  // of them while later calls overwrite g_State.settings.
  Settings Load(const std::string& text) {
    WriteSettings(text);
    // Without the reset, a value left by the previous load could pass for one read from this file.
    ResetProgramState();
    // Set after the reset, so that loading sees this handle whatever the reset does to the state.
    g_State.hInstance = &kProgramResources;
    LoadSettings(nullptr);
    return g_State.settings;
  }
};

TEST_F(SettingsFile, NoFileGivesTheDefaults) {
  LoadSettings(nullptr);
  // Interval and NoMessageOnError default to 1 and the alarm time to 12:00, so a structure that
  // was merely zeroed would fail here.
  const Settings& s = g_State.settings;
  EXPECT_EQ(s.TwelveHourDisplay, 0);
  EXPECT_EQ(s.Interval, 1);
  EXPECT_EQ(s.Language, 0);
  EXPECT_EQ(s.AlarmEnabled, 0);
  EXPECT_STREQ(s.AlarmWave, "");
  EXPECT_STREQ(s.AlarmTime, "12:00");
  EXPECT_EQ(s.NoItIs, 0);
  EXPECT_EQ(s.NoTimeAtStartUp, 0);
  EXPECT_EQ(s.NoMessageOnError, 1);
  EXPECT_EQ(s.ShowCurrentDate, 0);
  EXPECT_EQ(s.NoNaturalPhrasing, 0);
  // A missing file is no error and brings up no message, unlike a missing directory.
  EXPECT_TRUE(Boxes().empty());
}

struct ValueCase {
  const char* section;
  const char* key;
  const char* value;
  // A pointer to member lets one loop check settings of different names; it fits int16_t members
  // of Settings only.
  int16_t Settings::*field;
  int16_t expected;
};

TEST_F(SettingsFile, ValuesOutOfRangeFallBack) {
  // A value out of range gives the key's default, not the nearest limit: Interval=61 gives 1
  // rather than 60, and NoMessageOnError=2 gives 1 because that is its default. The limits
  // themselves are accepted. Interval=abc must give 1 as well: 0 is a valid interval, so text
  // without a number must not be read as 0.
  const ValueCase cases[] = {
      {"General", "Interval", "61", &Settings::Interval, 1},
      {"General", "Interval", "-1", &Settings::Interval, 1},
      {"General", "Interval", "0", &Settings::Interval, 0},
      {"General", "Interval", "60", &Settings::Interval, 60},
      {"General", "Interval", "99999", &Settings::Interval, 1},
      {"General", "Language", "5", &Settings::Language, 0},
      {"General", "Language", "4", &Settings::Language, 4},
      {"General", "Language", "-2", &Settings::Language, 0},
      {"General", "Twelve-Hour-Display", "2", &Settings::TwelveHourDisplay, 0},
      {"General", "Twelve-Hour-Display", "1", &Settings::TwelveHourDisplay, 1},
      {"Alarm", "Alarm_Enabled", "2", &Settings::AlarmEnabled, 0},
      {"Miscellaneous", "NoItIs", "2", &Settings::NoItIs, 0},
      {"Miscellaneous", "NoTimeAtStartUp", "2", &Settings::NoTimeAtStartUp, 0},
      {"Miscellaneous", "NoMessageOnError", "2", &Settings::NoMessageOnError, 1},
      {"Miscellaneous", "NoMessageOnError", "0", &Settings::NoMessageOnError, 0},
      {"Miscellaneous", "ShowCurrentDate", "2", &Settings::ShowCurrentDate, 0},
      {"Miscellaneous", "ShowCurrentDate", "1", &Settings::ShowCurrentDate, 1},
      {"Miscellaneous", "NoNaturalPhrasing", "1", &Settings::NoNaturalPhrasing, 1},
      {"Miscellaneous", "NoNaturalPhrasing", "2", &Settings::NoNaturalPhrasing, 0},
      {"Miscellaneous", "NoNaturalPhrasing", "-1", &Settings::NoNaturalPhrasing, 0},
      {"General", "Interval", "abc", &Settings::Interval, 1},
  };
  for (const ValueCase& c : cases) {
    // Each row becomes a file with one section and one key, such as "[General]\nInterval=61\n", so
    // no other line can influence the result.
    Settings s = Load(std::string("[") + c.section + "]\n" + c.key + "=" + c.value + "\n");
    EXPECT_EQ(s.*(c.field), c.expected) << c.key << "=" << c.value;
  }
}

// A time in the file is read as a typed one; a value that is no time gives the key's
// default (the alarm 12:00, the quiet hours 22:00 to 07:00), never some other time.
TEST_F(SettingsFile, TimesThatAreNoTimeGiveTheirDefault) {
  // Every row states all three times, so a row that sets only the alarm also shows that the quiet
  // hours keep their defaults, and the reverse.
  struct FileTimeCase {
    const char* file;
    const char* alarm;
    const char* quietFrom;
    const char* quietUntil;
  };
  const FileTimeCase cases[] = {
      {"[Alarm]\nAlarm_Time=7:30\n", "07:30", "22:00", "07:00"},
      {"[Alarm]\nAlarm_Time=7:30 pm\n", "19:30", "22:00", "07:00"},
      {"[Alarm]\nAlarm_Time=25:99\n", "12:00", "22:00", "07:00"},
      {"[Alarm]\nAlarm_Time=\n", "12:00", "22:00", "07:00"},
      // Cut to nine characters first: "0012:30:4" is no time.
      {"[Alarm]\nAlarm_Time=0012:30:45\n", "12:00", "22:00", "07:00"},
      {"[Extras]\nQuiet_From=junk\nQuiet_Until=99:99\n", "12:00", "22:00", "07:00"},
      {"[Extras]\nQuiet_From=21h15\nQuiet_Until=0630\n", "12:00", "21:15", "06:30"},
  };
  for (const FileTimeCase& c : cases) {
    const Settings s = Load(c.file);
    EXPECT_STREQ(s.AlarmTime, c.alarm) << c.file;
    EXPECT_STREQ(s.QuietFrom, c.quietFrom) << c.file;
    EXPECT_STREQ(s.QuietUntil, c.quietUntil) << c.file;
  }
}

TEST_F(SettingsFile, TheAlarmIsOffOnlyWithoutAFileNameAndKeepsAFileMissingNow) {
  testbench::WriteFile(voiceDir + "/ring.wav", testbench::WaveBytes(100));
  Settings on = Load("[Alarm]\nAlarm_Enabled=1\nAlarm_Wave=" + voiceDir + "/ring.wav\n");
  EXPECT_EQ(on.AlarmEnabled, 1);
  EXPECT_EQ(std::string(on.AlarmWave), voiceDir + "/ring.wav");
  // A relative name is found in the current directory, the voice folder at start-up.
  EXPECT_EQ(Load("[Alarm]\nAlarm_Enabled=1\nAlarm_Wave=ring.wav\n").AlarmEnabled, 1);
  // The two ways to have no name: the key is absent, or it is there with an empty value. Both must
  // switch off an alarm that the same file enables.
  for (const char* wave : {"", "Alarm_Wave=\n"}) {
    Settings off = Load(std::string("[Alarm]\nAlarm_Enabled=1\n") + wave);
    EXPECT_EQ(off.AlarmEnabled, 0) << wave;
    EXPECT_STREQ(off.AlarmWave, "") << wave;
  }
  // A file on a drive not mounted yet: the alarm stays on with its name.
  Settings missing = Load("[Alarm]\nAlarm_Enabled=1\nAlarm_Wave=/no/such/file.wav\n");
  EXPECT_EQ(missing.AlarmEnabled, 1);
  EXPECT_STREQ(missing.AlarmWave, "/no/such/file.wav");
}

// File names are bytes: a name that exists as stored is used as stored; only one that
// does not is read as the Windows-1252 text of an earlier version.
TEST_F(SettingsFile, AnAlarmFileNameIsTakenAsStoredWhenThatNameExists) {
  // In Windows-1252 the byte E9 is an accented e; followed by a dot it is not valid UTF-8. The dot
  // also ends the hex escape, which would take in any hex digit that followed.
  const std::string latin1 = voiceDir + "/caf\xE9.wav";  // not UTF-8
  // The same letter in UTF-8 takes two bytes, C3 A9. This is the name that results when the stored
  // bytes are read as Windows-1252 text.
  const std::string utf8 = voiceDir + "/caf\xC3\xA9.wav";
  struct Case {
    const char* name;
    // What is on disk when the settings are loaded. The settings file itself holds the latin1 name
    // in every row.
    bool latin1Exists, utf8Exists;
    std::string expected;
  };
  // The converted name wins in one row only, where it exists and the stored one does not. With
  // neither on disk the stored bytes stay, so a file that is merely out of reach keeps its name.
  const Case cases[] = {
      {"OnlyTheStoredBytesExist", true, false, latin1},
      {"BothExist", true, true, latin1},
      {"OnlyTheOldTextsNameExists", false, true, utf8},
      {"NeitherExists", false, false, latin1},
  };
  for (const Case& c : cases) {
    // A file left by the previous row would change the outcome of this one. Removing a name that
    // does not exist is no error.
    std::filesystem::remove(latin1);
    std::filesystem::remove(utf8);
    if (c.latin1Exists) testbench::WriteFile(latin1, testbench::WaveBytes(100));
    if (c.utf8Exists) testbench::WriteFile(utf8, testbench::WaveBytes(100));
    Settings set = Load("[Alarm]\nAlarm_Enabled=1\nAlarm_Wave=" + latin1 + "\n");
    EXPECT_EQ(set.AlarmEnabled, 1) << c.name;
    EXPECT_EQ(std::string(set.AlarmWave), c.expected) << c.name;
  }
}

TEST_F(SettingsFile, SavingWritesAllTenKeysInOrderAndKeepsOtherLines) {
  // The file starts with a comment, a foreign section, an unknown key and NoNaturalPhrasing=1,
  // none of which the save may touch.
  WriteSettings(
      "; my notes\n[Other]\nkeep=me\n[General]\nUnknown=42\nInterval=5\n[Miscellaneous]\nNoNaturalPhrasing=1\n");
  Settings& s = g_State.settings;
  // 99 is above the limit of 60, and the time below is not in its normal form. Both must reach the
  // file as they are: saving does not check, loading does.
  s.TwelveHourDisplay = 1, s.Interval = 99, s.Language = 3, s.AlarmEnabled = 1;
  CopyText(s.AlarmWave, kTextSize, "/x/ring.wav");
  CopyText(s.AlarmTime, kAlarmTimeSize, "7.30");
  // NoNaturalPhrasing is 0 here but 1 in the file, so a save that wrote it would show.
  s.NoItIs = 1, s.NoTimeAtStartUp = 0, s.NoMessageOnError = 0, s.ShowCurrentDate = 1, s.NoNaturalPhrasing = 0;
  SaveSettings(nullptr);

  std::vector<std::string> writes;
  for (const auto& e : sim.Entries(SimBackend::EntryKind::ProfileWrite)) writes.push_back(e.text);
  // Comparing the whole list checks the values, the order and that there is no eleventh write.
  EXPECT_EQ(writes,
            (std::vector<std::string>{"General/Twelve-Hour-Display=1", "General/Interval=99", "General/Language=3",
                                      "Alarm/Alarm_Enabled=1", "Alarm/Alarm_Wave=/x/ring.wav", "Alarm/Alarm_Time=7.30",
                                      "Miscellaneous/NoItIs=1", "Miscellaneous/NoTimeAtStartUp=0",
                                      "Miscellaneous/NoMessageOnError=0", "Miscellaneous/ShowCurrentDate=1"}));
  std::string text = SettingsText();
  EXPECT_NE(text.find("; my notes"), std::string::npos);
  EXPECT_NE(text.find("keep=me"), std::string::npos);
  EXPECT_NE(text.find("Unknown=42"), std::string::npos);
  EXPECT_NE(text.find("NoNaturalPhrasing=1"), std::string::npos) << "set in the file only, never rewritten";

  // Loading again applies the checks: 99 comes back as 1, 7.30 as 07:30; the
  // missing alarm file keeps the alarm on.
  ResetProgramState();
  LoadSettings(nullptr);
  EXPECT_EQ(g_State.settings.Interval, 1);
  EXPECT_STREQ(g_State.settings.AlarmTime, "07:30");
  EXPECT_EQ(g_State.settings.AlarmEnabled, 1);
  EXPECT_EQ(g_State.settings.Language, 3);
  EXPECT_EQ(g_State.settings.TwelveHourDisplay, 1);
  EXPECT_EQ(g_State.settings.NoItIs, 1);
  EXPECT_EQ(g_State.settings.NoMessageOnError, 0);
  EXPECT_EQ(g_State.settings.ShowCurrentDate, 1);
  // The file kept its 1 although memory held 0 at the save, so loading brings the 1 back.
  EXPECT_EQ(g_State.settings.NoNaturalPhrasing, 1);
}

TEST_F(SettingsFile, SaveThenLoadGivesBackWhatWasInRange) {
  testbench::WriteFile(voiceDir + "/ring.wav", testbench::WaveBytes(100));
  Settings& s = g_State.settings;
  // Interval and Language stand at their highest accepted values, 60 and 4, so a limit that is off
  // by one would lose them.
  s.Interval = 60, s.Language = 4, s.AlarmEnabled = 1, s.NoTimeAtStartUp = 1, s.ShowCurrentDate = 0;
  CopyText(s.AlarmWave, kTextSize, (voiceDir + "/ring.wav").c_str());
  CopyText(s.AlarmTime, kAlarmTimeSize, "06:45");
  // A copy, because s refers to g_State.settings itself, which the reset and the load overwrite.
  Settings saved = s;
  SaveSettings(nullptr);
  ResetProgramState();
  LoadSettings(nullptr);
  const Settings& l = g_State.settings;
  EXPECT_EQ(l.Interval, saved.Interval);
  EXPECT_EQ(l.Language, saved.Language);
  EXPECT_EQ(l.AlarmEnabled, 1);
  EXPECT_STREQ(l.AlarmWave, saved.AlarmWave);
  EXPECT_STREQ(l.AlarmTime, "06:45");
  EXPECT_EQ(l.NoTimeAtStartUp, 1);
  EXPECT_EQ(l.ShowCurrentDate, 0);
  EXPECT_EQ(l.NoMessageOnError, 1);
}

TEST_F(SettingsFile, MalformedFilesLoadWithinRange) {
  const char* files[] = {
      "garbage without sections\n\x01\x02\xff\n",
      "[General]\nInterval\nLanguage=\n=5\n[General]\nInterval=7\n",
      "[General]\nInterval=   42  \nLanguage=+3x\n",
      "[General]\nInterval=7",  // no final newline
      "[Miscellaneous]\nNoItIs=-0\nShowCurrentDate=1\r\n",
  };
  // For every file only the ranges are checked; exact values follow for the one file with blanks
  // and trailing text.
  for (const char* f : files) {
    Settings s = Load(f);
    EXPECT_GE(s.Interval, 0);
    EXPECT_LE(s.Interval, 60);
    EXPECT_GE(s.Language, 0);
    EXPECT_LE(s.Language, 4);
    for (int16_t flag : {s.TwelveHourDisplay, s.AlarmEnabled, s.NoItIs, s.NoTimeAtStartUp, s.NoMessageOnError,
                         s.ShowCurrentDate, s.NoNaturalPhrasing})
      EXPECT_TRUE(flag == 0 || flag == 1);
    // Five characters is the form HH:MM. None of these files sets the alarm time, so it must be
    // the default and not an empty text.
    EXPECT_EQ(std::strlen(s.AlarmTime), 5u);
  }
  // Blanks around a number are skipped. A plus sign is accepted and reading stops at the first
  // character that is no digit, so "+3x" gives 3.
  EXPECT_EQ(Load("[General]\nInterval=   42  \nLanguage=+3x\n").Interval, 42);
  EXPECT_EQ(Load("[General]\nInterval=   42  \nLanguage=+3x\n").Language, 3);
}

TEST_F(SettingsFile, AnUnavailableDirectoryIsReportedAndLeavesTheInitialValues) {
  // The fault stays armed from the first call on, so it meets the load and the save further down
  // alike.
  ArmFault(Fault::GetWindowsDirectory, 1, FaultMode::FromThenOn);
  LoadSettings(nullptr);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Could not retrieve WINDOWS directory!");
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
  // Loading an absent file would give 0 here and "12:00" below. The 1 and the empty text show that
  // loading gave up before it filled in any defaults.
  EXPECT_EQ(g_State.settings.ShowCurrentDate, 1);
  EXPECT_STREQ(g_State.settings.AlarmTime, "");
  SaveSettings(nullptr);
  // The list of boxes still holds the one from loading, so two means that the save added exactly
  // one.
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_TRUE(sim.Entries(SimBackend::EntryKind::ProfileWrite).empty());
}

TEST_F(SettingsFile, ADirectoryTooLongForThePathCountsAsUnavailable) {
  // The path grows by two characters a step until it has at least 215. Only its length matters;
  // the test does not create the folders.
  std::string deep = configDir;
  while (deep.size() < 215) deep += "/d";
  setenv("XDG_CONFIG_HOME", deep.c_str(), 1);
  LoadSettings(nullptr);
  EXPECT_EQ(Boxes().size(), 1u);
  // Still the initial 1, where a load that went ahead would have set the default 0.
  EXPECT_EQ(g_State.settings.ShowCurrentDate, 1);
}

// A save that cannot replace the file says so, naming the file and the reason, and
// leaves the settings of this run as they were set.
struct FailedSaveCase {
  // Also becomes the last part of the test's name, so it must be unique and made of letters,
  // digits and underscores.
  const char* name;
  // Brings about the failure once the settings file exists. It is a plain function pointer, so the
  // lambdas given for it cannot capture anything.
  void (*prepare)(const std::string& settingsFile);
  // Stands in the message between a line break and a full stop, so it has no full stop of its own.
  const char* reason;
};
// GoogleTest finds this by the argument's type; without it, a failing case would be printed as raw
// bytes.
void PrintTo(const FailedSaveCase& c, std::ostream* os) { *os << c.name; }

class FailedSave : public ProgramTest, public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(FailedSave, IsReportedAndTheSettingsStayInForce) {
  const FailedSaveCase& c = GetParam();
  WriteSettings("[General]\nInterval=5\n");
  // Must follow WriteSettings, which needs a file it can still write and would otherwise meet the
  // obstacle itself.
  c.prepare(SettingsPath());
  // Read after the preparation, because that may change what is there: in the folder case the file
  // is already gone.
  const std::string before = SettingsText();
  g_State.settings.Interval = 17;
  SaveSettings(nullptr);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The settings could not be saved to\n" + SettingsPath() + ":\n" + c.reason +
                               ".\n\nThey apply until HourHerald is closed.");
  EXPECT_EQ(boxes[0].extra, "HourHerald");
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_EQ(g_State.settings.Interval, 17);
  EXPECT_EQ(SettingsText(), before);
  // This holds for the refused write too. Its fault is armed with the count 3, yet no write may be
  // on record and the text must be unchanged: a save that fails partway leaves nothing behind.
  EXPECT_TRUE(sim.Entries(SimBackend::EntryKind::ProfileWrite).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, FailedSave,
    ::testing::Values(FailedSaveCase{"ReadOnlyFile",
                                     [](const std::string& file) { ASSERT_EQ(chmod(file.c_str(), 0444), 0); },
                                     "the file is read-only"},
                      FailedSaveCase{"FolderInItsPlace",
                                     [](const std::string& file) {
                                       // The file has to go first, since mkdir fails while the
                                       // name is taken.
                                       ASSERT_EQ(unlink(file.c_str()), 0);
                                       ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
                                     },
                                     "a folder has its name"},
                      FailedSaveCase{"RefusedWrite", [](const std::string&) { ArmFault(Fault::ProfileWrite, 3); },
                                     "the value could not be stored"}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(SettingsFile, ASavedLinkToAFileNotYetMadeIsWrittenThroughTheLink) {
  const std::string target = root + "/dotfiles/hourherald.ini";
  // symlink does not create folders, so the one that holds the link must exist beforehand.
  std::filesystem::create_directories(std::filesystem::path(SettingsPath()).parent_path());
  // The link may point to a name that does not exist, and that is the case wanted here.
  ASSERT_EQ(symlink(target.c_str(), SettingsPath().c_str()), 0);
  g_State.settings.Interval = 17;
  SaveSettings(nullptr);
  EXPECT_TRUE(Boxes().empty());
  // is_symlink looks at the link and not at its target, so a save that put a regular file in the
  // link's place would fail here.
  EXPECT_TRUE(std::filesystem::is_symlink(SettingsPath()));
  // Read by the target's own path, which proves that the text arrived there.
  EXPECT_NE(testbench::ReadFile(target).find("Interval=17\n"), std::string::npos);
  ResetProgramState();
  LoadSettings(nullptr);
  EXPECT_EQ(g_State.settings.Interval, 17);
}

}  // namespace
