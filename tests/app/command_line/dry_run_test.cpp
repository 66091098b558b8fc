// --speak --dry-run names the files of the announcement due now, after the clock's own start-up steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/command_line/cli_support.h"

namespace cli_test {
namespace {

// Checks which voice files the real program names for a given time, settings file and folder
// content. A row of kCases describes one run: the parameterised test takes the names of the
// generated set, filters them as the row asks, makes empty files of them in a temporary folder and
// starts the program there with its clock set by RunProgram. Standard output must then be the
// expected names, one per line and in speaking order, which is the form Lines gives them. The last
// test leaves the folder empty and checks the failure message instead.
std::string Lines(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return text;
}

// Rows fill this by position, so the order of the fields matters. The last three have defaults and
// may be left out, but a row that sets endings has to write natural and added as well, hence the
// "true, {}, true" at the end of the whole-set rows.
struct DryRunCase {
  const char* name;
  // The test puts the date in front. The faked clock runs on from here, so a start at 07:09:20
  // leaves 40 seconds before 07:10 would change the expected words.
  const char* time;                  // the clock starts here (seconds leave room for the start-up)
  const char* settings;              // Horavox.ini; empty: no settings file
  // Taken out after the natural words and ending forms were filtered, so such a name may stand
  // here only if the row also sets natural or endings. The row that removes jp_4ji.wav therefore
  // sets natural.
  std::vector<std::string> removed;  // voice files missing from an otherwise complete folder
  std::vector<std::string> expected;
  bool natural = false;                 // the folder also holds the generated set's natural words
  // Put in after the filters, so single ending forms can be present while endings is false, as
  // ge_9.end.wav is in EndingFormOfTheLastWord.
  std::vector<std::string> added = {};  // files the folder holds besides
  bool endings = false;                 // the folder also holds the generated set's ending forms
};

// The suffix is 8 characters long, and at least one more must stand before it. The size test has
// to come first: for a shorter name, size() - 8 would wrap around to a huge position and compare
// would throw. For "ge_9.end.wav", 12 characters, the comparison starts at position 4.
bool IsEndingForm(const std::string& name) {
  return name.size() > 8 && name.compare(name.size() - 8, 8, ".end.wav") == 0;
}

// The natural words of the generated set: whole words that the clock says in place of
// the required words where a folder holds them.
bool IsNaturalWord(const std::string& name) {
  // Whole file names are compared, so "fr_minuit.end.wav" is not a natural word here and is
  // governed by endings alone. The test expects exactly as many matches in the generated set as
  // this list has entries, 34, so a change to the list needs the same change there.
  static const std::vector<std::string> kNatural = {
      "ge_13.wav",    "ge_15.wav",      "ge_18.wav",   "ge_19.wav",     "en_14.wav",   "en_16.wav",   "en_17.wav",
      "en_18.wav",    "en_19.wav",      "fr_6z.wav",   "fr_9v.wav",     "fr_10z.wav",  "fr_17.wav",   "fr_18.wav",
      "fr_19.wav",    "fr_19v.wav",     "fr_20n.wav",  "sw_21.wav",     "sw_30.wav",   "sw_50.wav",   "jp_4ji.wav",
      "jp_7ji.wav",   "jp_9ji.wav",     "jp_1pun.wav", "jp_3pun.wav",   "jp_4pun.wav", "jp_6pun.wav", "jp_8pun.wav",
      "jp_10pun.wav", "en_hundred.wav", "fr_midi.wav", "fr_minuit.wav", "jp_am.wav",   "jp_pm.wav"};
  return std::find(kNatural.begin(), kNatural.end(), name) != kNatural.end();
}

// GoogleTest finds this function through the namespace of DryRunCase, so it must stay beside the
// type. It makes a failure show the row's name instead of a dump of the structure.
void PrintTo(const DryRunCase& c, std::ostream* out) { *out << c.name; }

class DryRun : public ::testing::TestWithParam<DryRunCase> {};

// The folder voices becomes the working directory and home the place of the settings. Both are new
// for each row, so no row sees the files or settings of another.
TEST_P(DryRun, PrintsTheFilesOfTheWordsDueNow) {
  const DryRunCase& c = GetParam();
  TempFolder home, voices;
  // Looks at the first character: an empty string writes no file at all, which is different from
  // an empty settings file, and the program then starts with its defaults. The pointer itself must
  // not be null.
  if (*c.settings) WriteSettings(home.Path(), c.settings);
  std::vector<std::string> names = GeneratedVoiceNames();
  // GeneratedVoiceNames gives an empty list when the folder can't be read, so a missing set is
  // noticed here. This and the next two checks end the test at once, before an incomplete set
  // could show up as a puzzling difference in the words.
  ASSERT_GT(names.size(), 100u) << "the generated voice folder is missing or incomplete";
  // File names in a folder are unique, so 34 matches mean that all the names of kNatural are
  // present.
  ASSERT_EQ(std::count_if(names.begin(), names.end(), IsNaturalWord), 34) << "the generated set's natural words";
  ASSERT_GT(std::count_if(names.begin(), names.end(), IsEndingForm), 100) << "the generated set's ending forms";
  if (!c.natural) names.erase(std::remove_if(names.begin(), names.end(), IsNaturalWord), names.end());
  if (!c.endings) names.erase(std::remove_if(names.begin(), names.end(), IsEndingForm), names.end());
  // A name that isn't there fails the test. Otherwise a misspelt one would leave the folder
  // complete, and the row would no longer test a missing file. A name listed twice fails too, as
  // the first pass has already erased it.
  for (const std::string& gone : c.removed) {
    auto it = std::find(names.begin(), names.end(), gone);
    ASSERT_NE(it, names.end()) << gone;
    names.erase(it);
  }
  names.insert(names.end(), c.added.begin(), c.added.end());
  // Empty files are enough, because the run is judged by the names it prints and no sound is
  // compared.
  MakeEmptyFiles(voices.Path(), names);

  // The values are, in order, the arguments, the working directory, the settings' parent folder
  // and the fake time, for example "2024-03-05 07:09:20".
  RunResult run =
      RunProgram({{"--speak", "--dry-run"}, voices.Path(), home.Path(), std::string("2024-03-05 ") + c.time});
  EXPECT_FALSE(run.timedOut);
  // When the program couldn't be started or libfaketime is missing, RunProgram leaves the status
  // at -1 and puts the reason in err, so err is printed with the failure.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Lines(c.expected));
  EXPECT_EQ(run.err, "");
}

// The same times recur with different folders to show what a group of files changes. At 13:21 the
// required words give 13 as ge_3, ge_10 and 21 as ge_1b, ge_und, ge_20; with the natural words 13
// becomes ge_13 while 21 stays as it was. At 07:09 the last word is ge_9.wav without ending forms
// and ge_9.end.wav with them.
const DryRunCase kCases[] = {
    {"GermanWithoutSettingsFile", "07:09:20", "", {}, {"ge_esist.wav", "ge_7.wav", "ge_uhr.wav", "ge_9.wav"}},
    {"GermanUnitsBeforeTens",
     "13:21:20",
     "[General]\nLanguage=0\n",
     {},
     {"ge_esist.wav", "ge_3.wav", "ge_10.wav", "ge_uhr.wav", "ge_1b.wav", "ge_und.wav", "ge_20.wav"}},
    {"GermanMinuteOneWithoutItIs",
     "01:01:20",
     "[Miscellaneous]\nNoItIs=1\n",
     {},
     {"ge_1b.wav", "ge_uhr.wav", "ge_1.wav"}},
    {"GermanMidnight", "00:00:20", "", {}, {"ge_esist.wav", "ge_0.wav", "ge_uhr.wav"}},
    {"GermanTwelveHour",
     "13:21:20",
     "[General]\nTwelve-Hour-Display=1\n",
     {},
     {"ge_esist.wav", "ge_1b.wav", "ge_uhr.wav", "ge_1b.wav", "ge_und.wav", "ge_20.wav"}},
    {"EnglishOClock",
     "14:00:20",
     "[General]\nLanguage=1\n",
     {},
     {"en_itis.wav", "en_4.wav", "en_10b.wav", "en_oclck.wav"}},
    {"EnglishTwelveHourAfterMidnight",
     "00:05:20",
     "[General]\nLanguage=1\nTwelve-Hour-Display=1\n",
     {},
     {"en_itis.wav", "en_12.wav", "en_o.wav", "en_5.wav", "en_am.wav"}},
    {"EnglishTwelveHourEveningWithoutItIs",
     "23:45:20",
     "[General]\nLanguage=1\nTwelve-Hour-Display=1\n[Miscellaneous]\nNoItIs=1\n",
     {},
     {"en_11.wav", "en_40.wav", "en_5.wav", "en_pm.wav"}},
    {"EnglishTwelveHourNoon",
     "12:30:20",
     "[General]\nLanguage=1\nTwelve-Hour-Display=1\n",
     {},
     {"en_itis.wav", "en_12.wav", "en_30.wav", "en_pm.wav"}},
    {"FrenchTwentyOneAndThirtyOne",
     "21:31:20",
     "[General]\nLanguage=2\n",
     {},
     {"fr_ilest.wav", "fr_20.wav", "fr_et.wav", "fr_1b.wav", "fr_heure.wav", "fr_30.wav", "fr_et.wav", "fr_1.wav"}},
    {"FrenchPluralHours", "02:00:20", "[General]\nLanguage=2\n", {}, {"fr_ilest.wav", "fr_2.wav", "fr_sheur.wav"}},
    {"FrenchSeventeenAndOne",
     "17:01:20",
     "[General]\nLanguage=2\n",
     {},
     {"fr_ilest.wav", "fr_10.wav", "fr_7.wav", "fr_heure.wav", "fr_et.wav", "fr_1.wav"}},
    {"SwedishFifty",
     "10:50:20",
     "[General]\nLanguage=3\n",
     {},
     {"sw_klock.wav", "sw_10.wav", "sw_och.wav", "sw_5.wav", "sw_10.wav"}},
    {"SwedishMinuteOne",
     "08:01:20",
     "[General]\nLanguage=3\n",
     {},
     {"sw_klock.wav", "sw_8.wav", "sw_och.wav", "sw_1.wav"}},
    {"SwedishFullHour", "23:00:20", "[General]\nLanguage=3\n", {}, {"sw_klock.wav", "sw_20.wav", "sw_3.wav"}},
    {"Japanese",
     "16:47:20",
     "[General]\nLanguage=4\n",
     {},
     {"jp_10.wav", "jp_6.wav", "jp_ji.wav", "jp_4.wav", "jp_10.wav", "jp_7.wav", "jp_fun.wav", "jp_desu.wav"}},
    {"JapaneseFullHourWithoutDesu",
     "09:00:20",
     "[General]\nLanguage=4\n[Miscellaneous]\nNoItIs=1\n",
     {},
     {"jp_9.wav", "jp_ji.wav"}},
    {"UnusableLanguageFallsBackToGerman",
     "07:09:20",
     "[General]\nLanguage=9\n",
     {},
     {"ge_esist.wav", "ge_7.wav", "ge_uhr.wav", "ge_9.wav"}},
    // The language scan moves an incomplete language to the highest-numbered complete one.
    {"IncompleteEnglishBecomesJapanese",
     "07:09:20",
     "[General]\nLanguage=1\n",
     {"en_pm.wav"},
     {"jp_7.wav", "jp_ji.wav", "jp_9.wav", "jp_fun.wav", "jp_desu.wav"}},
    {"IncompleteJapaneseBecomesSwedish",
     "07:09:20",
     "[General]\nLanguage=4\n",
     {"jp_fun.wav"},
     {"sw_klock.wav", "sw_7.wav", "sw_och.wav", "sw_9.wav"}},
    {"AnotherIncompleteLanguageChangesNothing",
     "07:09:20",
     "[General]\nLanguage=0\n",
     {"en_itis.wav", "fr_et.wav"},
     {"ge_esist.wav", "ge_7.wav", "ge_uhr.wav", "ge_9.wav"}},
    // The whole generated set: natural words where they apply, unless switched off.
    {"NaturalGermanThirteen",
     "13:21:20",
     "",
     {},
     {"ge_esist.wav", "ge_13.wav", "ge_uhr.wav", "ge_1b.wav", "ge_und.wav", "ge_20.wav"},
     true},
    {"NaturalEnglishFourteen",
     "14:00:20",
     "[General]\nLanguage=1\n",
     {},
     {"en_itis.wav", "en_14.wav", "en_hundred.wav"},
     true},
    {"NaturalFrenchSixAndTwenty",
     "06:20:20",
     "[General]\nLanguage=2\n",
     {},
     {"fr_ilest.wav", "fr_6z.wav", "fr_heure.wav", "fr_20n.wav"},
     true},
    {"NaturalSwedishFifty",
     "10:50:20",
     "[General]\nLanguage=3\n",
     {},
     {"sw_klock.wav", "sw_10.wav", "sw_och.wav", "sw_50.wav"},
     true},
    {"NaturalJapaneseFourAndThree",
     "04:03:20",
     "[General]\nLanguage=4\n",
     {},
     {"jp_4ji.wav", "jp_3pun.wav", "jp_desu.wav"},
     true},
    {"NaturalWordMissingIsSpelledOut",
     "04:03:20",
     "[General]\nLanguage=4\n",
     {"jp_4ji.wav"},
     {"jp_4.wav", "jp_ji.wav", "jp_3pun.wav", "jp_desu.wav"},
     true},
    {"NaturalPhrasingSwitchedOff",
     "13:21:20",
     "[Miscellaneous]\nNoNaturalPhrasing=1\n",
     {},
     {"ge_esist.wav", "ge_3.wav", "ge_10.wav", "ge_uhr.wav", "ge_1b.wav", "ge_und.wav", "ge_20.wav"},
     true},
    // Ending forms: only the last word of an announcement takes one, and only where it is present.
    {"EndingFormOfTheLastWord",
     "07:09:20",
     "",
     {},
     {"ge_esist.wav", "ge_7.wav", "ge_uhr.wav", "ge_9.end.wav"},
     false,
     {"ge_9.end.wav", "ge_7.end.wav", "ge_uhr.end.wav"}},
    {"EndingFormOfTheHourWordAtTheEnd",
     "07:00:20",
     "",
     {},
     {"ge_esist.wav", "ge_7.wav", "ge_uhr.end.wav"},
     false,
     {"ge_9.end.wav", "ge_7.end.wav", "ge_uhr.end.wav"}},
    {"EndingFormMissingPlaysTheWord",
     "09:05:20",
     "[General]\nLanguage=1\n",
     {},
     {"en_itis.wav", "en_9.wav", "en_o.wav", "en_5.wav"},
     false,
     {"en_9.end.wav", "ge_5.end.wav"}},
    {"EndingFormWithNaturalWord",
     "04:03:20",
     "[General]\nLanguage=4\n",
     {},
     {"jp_4ji.wav", "jp_3pun.wav", "jp_desu.end.wav"},
     true,
     {"jp_desu.end.wav", "jp_3pun.end.wav"}},
    // The whole generated set, as installed: the last word in its ending form, except a
    // word that ends every announcement.
    {"WholeSetGermanMinuteAtTheEnd",
     "07:09:20",
     "",
     {},
     {"ge_esist.wav", "ge_7.wav", "ge_uhr.wav", "ge_9.end.wav"},
     true,
     {},
     true},
    {"WholeSetGermanFullHour", "07:00:20", "", {}, {"ge_esist.wav", "ge_7.wav", "ge_uhr.end.wav"}, true, {}, true},
    {"WholeSetEnglishOClockGoesOnToPm",
     "14:00:20",
     "[General]\nLanguage=1\nTwelve-Hour-Display=1\n",
     {},
     {"en_itis.wav", "en_2.wav", "en_oclck.wav", "en_pm.wav"},
     true,
     {},
     true},
    {"WholeSetEnglishOClockAtTheEnd",
     "11:00:20",
     "[General]\nLanguage=1\n",
     {},
     {"en_itis.wav", "en_11.wav", "en_oclck.end.wav"},
     true,
     {},
     true},
    {"WholeSetEnglishHundredAtTheEnd",
     "14:00:20",
     "[General]\nLanguage=1\n",
     {},
     {"en_itis.wav", "en_14.wav", "en_hundred.wav"},
     true,
     {},
     true},
    {"WholeSetJapaneseAfternoon",
     "14:00:20",
     "[General]\nLanguage=4\nTwelve-Hour-Display=1\n",
     {},
     {"jp_pm.wav", "jp_2.wav", "jp_ji.wav", "jp_desu.wav"},
     true,
     {},
     true},
    {"WholeSetFrenchMidnight",
     "00:00:20",
     "[General]\nLanguage=2\nTwelve-Hour-Display=1\n",
     {},
     {"fr_ilest.wav", "fr_minuit.end.wav"},
     true,
     {},
     true},
    {"WholeSetFrenchHeures",
     "02:00:20",
     "[General]\nLanguage=2\n",
     {},
     {"fr_ilest.wav", "fr_2.wav", "fr_sheur.end.wav"},
     true,
     {},
     true},
    {"WholeSetSwedishFullHour",
     "08:00:20",
     "[General]\nLanguage=3\n",
     {},
     {"sw_klock.wav", "sw_8.end.wav"},
     true,
     {},
     true},
    {"WholeSetJapaneseDesu",
     "04:03:20",
     "[General]\nLanguage=4\n",
     {},
     {"jp_4ji.wav", "jp_3pun.wav", "jp_desu.wav"},
     true,
     {},
     true},
    {"WholeSetJapaneseWithoutDesu",
     "10:00:20",
     "[General]\nLanguage=4\n[Miscellaneous]\nNoItIs=1\n",
     {},
     {"jp_10.wav", "jp_ji.end.wav"},
     true,
     {},
     true},
    {"WholeSetEndingFormMissing",
     "07:09:20",
     "",
     {"ge_9.end.wav"},
     {"ge_esist.wav", "ge_7.wav", "ge_uhr.wav", "ge_9.wav"},
     true,
     {},
     true},
};

// The row's name becomes the last part of the test's name, as in
// Table/DryRun.PrintsTheFilesOfTheWordsDueNow/GermanMidnight. GoogleTest therefore needs the names
// to be unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, DryRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DryRunCase>& param) { return param.param.name; });

// The folder voices exists but stays empty, and no settings file is written, so no language can be
// complete.
TEST(DryRunWithoutVoices, SaysNoLanguageIsAvailableAndFails) {
  TempFolder home, voices;
  RunResult run = RunProgram({{"--speak", "--dry-run"}, voices.Path(), home.Path(), "2024-03-05 07:09:20"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // The message lists the folders in the order they were tried: the working directory, the two
  // data folders that RunProgram places under home, and the installation's own. Only the first
  // exists, and being empty it misses all 114 files. The last line holds only while there is no
  // share/hourherald/voices above the built program's folder. A change in the number of required
  // voice files changes both numbers.
  EXPECT_EQ(run.err, "No language available!\n\nVoice folders tried:\n" + voices.Path() +
                         ": no language is complete, 114 of the 114 voice files are missing\n" + home.Path() +
                         "/data/hourherald/voices: does not exist\n" + home.Path() +
                         "/system/hourherald/voices: does not exist\n" + InstalledVoiceFolder() + ": does not exist\n");
}

}  // namespace
}  // namespace cli_test
