// The interface's language from the locale variables, and the texts that LoadString, DialogBox and the catalogue give.
#include "platform/translation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/resource_types.h"
#include "platform/window_model.h"

namespace {

// The list ends at the null pointer and leaves out "en", which the cases expect whenever no
// offered language is chosen.
const char* const kOffered[] = {"de", "fr", "sv", "ja", nullptr};
// SetUp clears exactly these and TearDown puts them back, so a variable used in a case must be
// listed here or its value leaks into later tests.
const char* const kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

struct LanguageCase {
  // Becomes part of the gtest name, so it must be unique and hold no spaces or punctuation.
  const char* name;
  std::map<std::string, std::string> variables;  // the others are unset
  const char* expected;
};

// In LanguageListFirstOffered, pt and es are not in kOffered and sv is, so sv is expected and the
// fr after it does not count.
const LanguageCase kLanguageCases[] = {
    {"NothingSetIsEnglish", {}, "en"},
    {"LangAlone", {{"LANG", "de_DE.UTF-8"}}, "de"},
    {"LocaleNeedNotExist", {{"LANG", "sv_SE.UTF-8"}}, "sv"},
    {"RegionAndModifierAreIgnored", {{"LANG", "fr_CA.ISO-8859-1@euro"}}, "fr"},
    {"ALanguageAlone", {{"LANG", "ja"}}, "ja"},
    {"LcMessagesBeforeLang", {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, "fr"},
    {"LcAllBeforeLcMessages", {{"LC_MESSAGES", "fr_FR.UTF-8"}, {"LC_ALL", "sv_SE.UTF-8"}}, "sv"},
    {"EmptyCountsAsUnset", {{"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}}, "de"},
    {"LanguageBeforeTheLocale", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "ja"}}, "ja"},
    {"LanguageListFirstOffered", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "pt_BR:es:sv:fr"}}, "sv"},
    {"LanguageListNoneOfferedIsEnglish", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "pt:es"}}, "en"},
    {"EnglishInTheListIsEnglish", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "en_GB:de"}}, "en"},
    {"EmptyListEntriesAreSkipped", {{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "::de"}}, "de"},
    {"CLocaleIgnoresLanguage", {{"LANG", "C"}, {"LANGUAGE", "de"}}, "en"},
    {"CUtf8LocaleIgnoresLanguage", {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "fr"}}, "en"},
    {"PosixIsEnglish", {{"LANG", "POSIX"}}, "en"},
    {"UnsetLocaleIgnoresLanguage", {{"LANGUAGE", "sv"}}, "en"},
    {"OtherLanguageIsEnglish", {{"LANG", "pt_BR.UTF-8"}}, "en"},
    {"NoCodeIsEnglish", {{"LANG", "12_34"}}, "en"},
};

class InterfaceLanguageTest : public ::testing::TestWithParam<LanguageCase> {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // The value is copied into a string before unsetenv, because the pointer from getenv need
      // not stay valid once the environment changes.
      if (value) saved_[name] = value;
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const char* name : kVariables) {
      auto it = saved_.find(name);
      // No saved entry means the variable was unset before the test; one that was set but empty
      // was saved as "" and comes back empty.
      if (it == saved_.end()) unsetenv(name);
      else setenv(name, it->second.c_str(), 1);
    }
  }
  std::map<std::string, std::string> saved_;
};

TEST_P(InterfaceLanguageTest, ChoosesAsGettextDoes) {
  for (const auto& [name, value] : GetParam().variables) setenv(name.c_str(), value.c_str(), 1);
  // The "?" shows in the failure message if the call writes nothing.
  char code[8] = "?";
  const UINT length = GetInterfaceLanguage(kOffered, code, sizeof code);
  EXPECT_STREQ(code, GetParam().expected);
  // The returned length leaves out the NUL: 2 for "de".
  EXPECT_EQ(length, std::string(GetParam().expected).size());
}

INSTANTIATE_TEST_SUITE_P(Variables, InterfaceLanguageTest, ::testing::ValuesIn(kLanguageCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A catalogue that knows two texts.
class TwoTexts : public TextCatalogue {
 public:
  const char* Find(const char* english) const override {
    // The pointer handed out points into texts_, which does not change after construction, so it
    // holds as long as the catalogue lives.
    auto it = texts_.find(english);
    return it == texts_.end() ? nullptr : it->second.c_str();
  }
  bool JapaneseScript() const override { return true; }

 private:
  // The format entries differ on purpose: one keeps the order of its conversions, one swaps them,
  // one moves only "%%", which takes no argument, and one adds a "%n" that the English lacks.
  std::map<std::string, std::string> texts_ = {{"&Hello", "&Hallo"},           {"A box", "Ein Kasten"},
                                               {"%s of %d", "%s von %d"},      {"%d files in %s", "%s: %d Dateien"},
                                               {"100%% of %s", "%s zu 100%%"}, {"No number", "Keine %n Zahl"}};
};

const StringResource kStrings[] = {{1, "&Hello"}, {2, "Not in the catalogue"}};
const ControlTemplate kControls[] = {
    {"BUTTON", "&Hello", 1, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 40, 14},
    {"STATIC", "A box", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 20, 40, 8},
    {"STATIC", "Untranslated", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 30, 40, 8},
};
// The last number is the length of kControls and must change with it.
const DialogTemplate kDialogs[] = {
    {"BOX", "A box", WS_POPUP | WS_CAPTION, 0, 0, 100, 50, "MS Sans Serif", 8, kControls, 3},
};
// The 2 and the 1 are the lengths of kStrings and kDialogs.
const ProgramResources kResources = {"Test", kStrings, 2, kDialogs, 1, nullptr, 0};

std::vector<std::string> g_Seen;  // the dialog's caption and control texts, at WM_INITDIALOG

// Ending the dialog while it is being initialised lets the modal DialogBox call return without any
// user input.
BOOL RecordingProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return 0;
  g_Seen.push_back(dialog->text);
  for (HWND control : dialog->children) g_Seen.push_back(control->text);
  EndDialog(dialog, 1);
  return 1;
}

TEST(Translation, TextsComeFromTheCatalogueOnlyWhileOneIsInstalled) {
  // The catalogue is a local object, so it must be uninstalled before the test returns. The checks
  // are EXPECT, not ASSERT, so a failed one does not skip that step.
  TwoTexts catalogue;
  EXPECT_STREQ(TranslateText("&Hello"), "&Hello");
  EXPECT_FALSE(ShowsJapaneseScript()) << "without a catalogue Japanese is shown in romaji";
  InstallTextCatalogue(&catalogue);
  EXPECT_STREQ(TranslateText("&Hello"), "&Hallo");
  EXPECT_STREQ(TranslateText("Not in the catalogue"), "Not in the catalogue");
  EXPECT_TRUE(ShowsJapaneseScript());
  // A translation that would format other arguments than the English text is not used.
  EXPECT_STREQ(TranslateText("%s of %d"), "%s von %d");
  // With the order swapped, "%s" would read the integer as a string pointer, so the English text
  // is expected back.
  EXPECT_STREQ(TranslateText("%d files in %s"), "%d files in %s");
  EXPECT_STREQ(TranslateText("100%% of %s"), "%s zu 100%%");
  EXPECT_STREQ(TranslateText("No number"), "No number");

  char buffer[16];
  EXPECT_EQ(LoadString(&kResources, 1, buffer, sizeof buffer), 6);
  EXPECT_STREQ(buffer, "&Hallo");
  LoadString(&kResources, 2, buffer, sizeof buffer);
  // Of the 16 bytes, 15 hold characters and the last holds the NUL.
  EXPECT_STREQ(buffer, "Not in the cata") << "an untranslated text is the English one, cut to the buffer";

  g_Seen.clear();
  DialogBox(&kResources, "BOX", nullptr, RecordingProc);
  // The caption comes first, then the controls in template order, so "Ein Kasten" appears twice.
  EXPECT_EQ(g_Seen, (std::vector<std::string>{"Ein Kasten", "&Hallo", "Ein Kasten", "Untranslated"}));

  InstallTextCatalogue(nullptr);
  LoadString(&kResources, 1, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "&Hello");
}

}  // namespace
