// The catalogues of the interface: each English text of the program translated in each language, its form kept, its mnemonics unique, and the one chosen from the locale variables.
#include "platform/desktop/catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QString>
#include <QTranslator>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/window_model.h"
#include "resources/resources.h"

#ifndef HH_CATALOGUE_DIR
#error "HH_CATALOGUE_DIR must name the build's catalogues"
#endif

namespace {

struct Catalogue {
  const char* file;  // below HH_CATALOGUE_DIR, without ".qm"
  bool japaneseScript;
};
const Catalogue kCatalogues[] = {{"hourherald_de", false},
                                 {"hourherald_fr", false},
                                 {"hourherald_sv", false},
                                 {"hourherald_ja", true},
                                 {"hourherald_ja_Latn", false}};

// The desktop back end's own texts: the menus' last entry, the spoken names of "+"
// and "-", of the unit "min." and of the images, and why it finds no display.
const char* const kBackEndTexts[] = {
    "&Close",
    "Increase",
    "Decrease",
    "Increase %s",
    "Decrease %s",
    "minutes",
    "Picture",
    "Chimer",
    "Studio Logo",
    "Germany",
    "UK",
    "Sweden",
    "France",
    "Japan",
    "Orrin and Tavia",
    "there is no display: neither DISPLAY nor WAYLAND_DISPLAY is set",
    "Qt could use no window system (%s, %s)",
};

// The menus' entries, which share one set of mnemonics.
std::vector<std::string> MenuTexts() {
  std::vector<std::string> texts;
  for (UINT id : {IDS_MENU_OPTIONS, IDS_MENU_MORE_OPTIONS, IDS_MENU_ALARMS, IDS_MENU_ABOUT, IDS_MENU_STOP_ALARM,
                  IDS_MENU_SNOOZE, IDS_MENU_ALARMS})
    texts.push_back(FindStringResource(&kProgramResources, id)->text);
  texts.push_back("&Close");
  return texts;
}

bool HasLetter(const std::string& text) {
  for (char c : text)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return false;
}

bool IsTextControl(const ControlTemplate& control) {
  return !(std::string(control.className) == "STATIC" && (control.style & SS_TYPEMASK) == SS_ICON) &&
         HasLetter(control.text);
}

// Every English text the program shows: the string table, the templates' captions and
// control texts (not icon names, not "+" and "-"), the back end's own.
std::vector<std::string> SourceTexts() {
  std::vector<std::string> texts;
  for (int i = 0; i < kStringTableCount; ++i) texts.push_back(kStringTable[i].text);
  for (int i = 0; i < kDialogTemplateCount; ++i) {
    const DialogTemplate& dialog = kDialogTemplates[i];
    if (dialog.caption && dialog.caption[0]) texts.push_back(dialog.caption);
    for (int j = 0; j < dialog.controlCount; ++j)
      if (IsTextControl(dialog.controls[j])) texts.push_back(dialog.controls[j].text);
  }
  for (const char* text : kBackEndTexts) texts.push_back(text);
  return texts;
}

// The mnemonics of a text: "&Options" has 'o'; "&&" is an ampersand.
std::vector<char> Mnemonics(const std::string& text) {
  std::vector<char> letters;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') letters.push_back(MnemonicOf(text.substr(i)));
    ++i;
  }
  return letters;
}

QStringList Conversions(const QString& text) {
  static const QRegularExpression kConversion(QStringLiteral("%[-+ #0]*[0-9]*(\\.[0-9]+)?[a-z]"));
  QStringList found;
  for (auto it = kConversion.globalMatch(text); it.hasNext();) found << it.next().captured();
  return found;
}

// The sound errors whose path comes first, so that their translation starts with the line break after it.
const std::set<UINT> kPathFirst = {2, 3, 7, 9, 10, 41};

class CatalogueTest : public ::testing::TestWithParam<Catalogue> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(translator_.load(QString::fromLatin1(GetParam().file), QStringLiteral(HH_CATALOGUE_DIR)))
        << GetParam().file << " in " << HH_CATALOGUE_DIR;
  }
  std::string Translate(const std::string& english) const {
    return translator_.translate("HourHerald", english.c_str()).toStdString();
  }
  QTranslator translator_;
};

TEST_P(CatalogueTest, TranslatesEveryTextKeepingItsForm) {
  for (const std::string& english : SourceTexts()) {
    const std::string translated = Translate(english);
    ASSERT_FALSE(translated.empty()) << "no translation of \"" << english << "\"";
    const QString text = QString::fromStdString(translated);
    EXPECT_EQ(Conversions(text), Conversions(QString::fromStdString(english))) << translated;
    const std::vector<char> mnemonics = Mnemonics(translated);
    EXPECT_EQ(mnemonics.size(), Mnemonics(english).size()) << translated;
    for (char letter : mnemonics)
      EXPECT_TRUE((letter >= 'a' && letter <= 'z') || (letter >= '0' && letter <= '9'))
          << "a mnemonic a keyboard of any layout types: " << translated;
    // Romaji and the European languages: no character of Japanese script.
    if (!GetParam().japaneseScript) {
      for (QChar c : text) EXPECT_LT(c.unicode(), 0x2E80) << translated;
    }
  }
}

TEST_P(CatalogueTest, SoundErrorsKeepThePathsPlace) {
  for (UINT id = 1; id <= 41; ++id) {
    const StringResource* entry = FindStringResource(&kProgramResources, id);
    if (!entry || (id > 20 && id != 41)) continue;
    const std::string translated = Translate(entry->text);
    if (kPathFirst.count(id)) {
      EXPECT_EQ(translated.substr(0, 1), "\n") << id << ": " << translated;
    } else {
      ASSERT_FALSE(translated.empty());
      EXPECT_TRUE(translated.back() == '\n' || translated.back() == ' ') << id << ": " << translated;
    }
  }
}

// Two controls of a dialog (or two entries of a menu) share a mnemonic in a language
// only where their English texts share it.
void ExpectNoNewSharedMnemonic(const std::vector<std::string>& english, const std::vector<std::string>& translated,
                               const std::string& where) {
  for (size_t i = 0; i < english.size(); ++i)
    for (size_t j = i + 1; j < english.size(); ++j) {
      const char a = MnemonicOf(translated[i]), b = MnemonicOf(translated[j]);
      if (a == 0 || a != b) continue;
      EXPECT_EQ(MnemonicOf(english[i]), MnemonicOf(english[j]))
          << where << ": \"" << translated[i] << "\" and \"" << translated[j] << "\" share '" << a << "'";
    }
}

TEST_P(CatalogueTest, NoMnemonicIsSharedThatEnglishDoesNotShare) {
  for (int i = 0; i < kDialogTemplateCount; ++i) {
    const DialogTemplate& dialog = kDialogTemplates[i];
    std::vector<std::string> english, translated;
    for (int j = 0; j < dialog.controlCount; ++j) {
      if (!IsTextControl(dialog.controls[j])) continue;
      english.push_back(dialog.controls[j].text);
      translated.push_back(Translate(dialog.controls[j].text));
    }
    ExpectNoNewSharedMnemonic(english, translated, dialog.name);
  }
  std::vector<std::string> menu = MenuTexts(), translatedMenu;
  for (const std::string& text : menu) translatedMenu.push_back(Translate(text));
  ExpectNoNewSharedMnemonic(menu, translatedMenu, "menu");
}

INSTANTIATE_TEST_SUITE_P(Languages, CatalogueTest, ::testing::ValuesIn(kCatalogues),
                         [](const auto& param) { return std::string(param.param.file); });

TEST(JapaneseCatalogueTest, IsInJapaneseScript) {
  QTranslator translator;
  ASSERT_TRUE(translator.load(QStringLiteral("hourherald_ja"), QStringLiteral(HH_CATALOGUE_DIR)));
  for (const std::string& english : SourceTexts()) {
    const QString text = translator.translate("HourHerald", english.c_str());
    bool japanese = false;
    for (QChar c : text) japanese = japanese || c.unicode() >= 0x3000;
    // What stays Latin: names and codes (OK).
    if (!japanese) {
      EXPECT_TRUE(text.contains(QStringLiteral("OK"))) << english;
    }
  }
}

// The catalogue the program installs: chosen by the variables, its texts given by
// TranslateText and LoadString, none for English.
TEST(DesktopCatalogueTest, TheVariablesChooseTheCatalogue) {
  const char* saved = std::getenv("LANG");
  const std::string savedLang = saved ? saved : "";
  unsetenv("LANGUAGE");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "fr_FR.UTF-8", 1);
  {
    DesktopCatalogue catalogue(&kProgramResources, HH_CATALOGUE_DIR);
    EXPECT_EQ(catalogue.Language(), "fr");
    EXPECT_TRUE(catalogue.Loaded());
    InstallTextCatalogue(&catalogue);
    char text[222];
    LoadString(&kProgramResources, IDS_NO_FILE, text, sizeof text);
    EXPECT_STREQ(text, "Le fichier n'existe pas\u00A0!");
    InstallTextCatalogue(nullptr);
  }
  setenv("LANG", "C", 1);
  {
    DesktopCatalogue catalogue(&kProgramResources, HH_CATALOGUE_DIR);
    EXPECT_EQ(catalogue.Language(), "en");
    EXPECT_FALSE(catalogue.Loaded());
    EXPECT_EQ(catalogue.Find("File does not exist!"), nullptr);
  }
  if (saved) setenv("LANG", savedLang.c_str(), 1);
  else unsetenv("LANG");
}

// Qt's own texts (the file-open dialog's) follow the interface where Qt has them.
TEST(DesktopCatalogueTest, QtsOwnTextsFollowTheInterface) {
  if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm")))
    GTEST_SKIP() << "Qt's catalogues are not installed (qt6-translations-l10n)";
  const char* saved = std::getenv("LANG");
  const std::string savedLang = saved ? saved : "";
  unsetenv("LANGUAGE");
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "de_DE.UTF-8", 1);
  int argc = 1;
  char name[] = "catalogue_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  {
    DesktopCatalogue catalogue(&kProgramResources, HH_CATALOGUE_DIR);
    QTranslator translator;
    ASSERT_TRUE(InstallToolkitCatalogue(catalogue, translator));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&\u00D6ffnen"));
    QCoreApplication::removeTranslator(&translator);
  }
  if (saved) setenv("LANG", savedLang.c_str(), 1);
  else unsetenv("LANG");
}

}  // namespace
