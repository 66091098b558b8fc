// The program's own Options, About and Author dialogs on the Qt back end, operated from the keyboard and the mouse.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "resources/resources.h"
#include "settings/about_dialogs.h"
#include "settings/options_dialog.h"
#include "speech/vocabulary.h"
#include "state/program_state.h"
#include "tests/platform/desktop/qt/desktop_support.h"

namespace desktoptest {
namespace {

// Runs the dialogs modally against a temporary folder and checks both their widgets and the
// program state behind them. `DialogBox` blocks until the dialog closes, so each test queues its
// steps first, and these act from inside the dialog's own loop. The helpers look the dialog up
// anew on each call because it exists only while that loop runs. Voice files and settings live
// under `root`, and `XDG_CONFIG_HOME` points there so that the user's own settings stay untouched.
// `g_State` is shared by all tests and is therefore reset before and after each one.
class ProgramDialogTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    ASSERT_TRUE(root.isValid());
    voiceDir = root.filePath(QStringLiteral("voices")).toStdString();
    configDir = root.filePath(QStringLiteral("config")).toStdString();
    std::filesystem::create_directories(voiceDir);
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    hadConfig = oldConfig != nullptr;
    // The value is copied at once because the later `setenv` may invalidate the pointer that
    // `getenv` returned.
    if (hadConfig) savedConfig = oldConfig;
    setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
    // 0x1F has bits 0 to 4 set, one for each of the five languages.
    MakeVoices(0x1F);
    // The reset must come before the assignments below, or it would wipe them.
    ResetProgramState();
    g_State.hInstance = &kProgramResources;
    // The state holds the folder with a closing slash, `voiceDir` without one, so paths built from
    // `voiceDir` add their own.
    CopyText(g_State.VoiceFolder, sizeof g_State.VoiceFolder, (voiceDir + "/").c_str());
    g_State.settings.Language = kEnglish;
    g_State.settings.Interval = 15;
    owner = CreateMainWindow();
  }
  void TearDown() override {
    // The base class is taken down while the variable still names the temporary folder, so nothing
    // it does can reach the user's settings.
    DesktopTest::TearDown();
    // A variable that was not set before is removed again, because an empty value is not the same
    // as none.
    if (hadConfig) setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    ResetProgramState();
  }

  // Every voice file of the languages in `languages` (bit i = language i).
  void MakeVoices(unsigned languages) {
    for (int language = 0; language < kLanguageCount; ++language) {
      // A clear bit skips the language: 0x1F without the bit of `kFrench` writes the files of the
      // other four.
      if (!(languages & (1u << language))) continue;
      for (int slot = 0; slot < kRequiredSlots; ++slot) {
        // An empty name marks a slot for which the language needs no file.
        if (!RequiredWords[language][slot][0]) continue;
        // One byte is enough because these tests need the files to exist, not to play. The stream
        // is a temporary, so the file is closed at the end of the statement.
        std::ofstream(voiceDir + "/" + LanguageTable[language].code + RequiredWords[language][slot] + ".wav") << "x";
      }
    }
  }
  // A missing file gives an empty string, so a search in it fails the test instead of stopping it.
  std::string SettingsText() const {
    std::ifstream in(configDir + "/hourherald/" + kSettingsFileName);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Returns the dialog's result, which is 1 when it was closed with OK.
  int RunOptions() { return DialogBox(&kProgramResources, "OPTIONS", owner, APPOPTIONS); }
  QLineEdit* Edit(int id) { return qobject_cast<QLineEdit*>(ItemWidget(OpenDialog(), id)); }
  QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(ItemWidget(OpenDialog(), id)); }
  // Clicks into an edit box and replaces its text as a user would.
  void Retype(int id, const QString& text) {
    ClickWidget(Edit(id));
    // Ctrl+A selects the old text, so the first typed character replaces it. Without this the new
    // digits would be added to the old ones.
    QTest::keyClick(Edit(id), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Edit(id), text);
  }

  QTemporaryDir root;
  std::string voiceDir, configDir, savedConfig;
  bool hadConfig = false;
  HWND owner = nullptr;
};

TEST_F(ProgramDialogTest, TabOutOfTheIntervalBoxClampsItOnScreenAndInTheSettings) {
  backend.Then([&] {
    EXPECT_EQ(Edit(IDC_INTERVAL)->text(), QStringLiteral("15"));
    Retype(IDC_INTERVAL, QStringLiteral("75"));
  });
  backend.Then([&] {
    // The number stays as typed while the box has the focus; 75 becomes 60 when Tab leaves the
    // box.
    EXPECT_EQ(Edit(IDC_INTERVAL)->text(), QStringLiteral("75"));
    PressKey(OpenDialog(), Qt::Key_Tab);
  });
  backend.Then([&] {
    EXPECT_EQ(Edit(IDC_INTERVAL)->text(), QStringLiteral("60"));
    EXPECT_EQ(g_State.settings.Interval, 60);
    Retype(IDC_INTERVAL, QStringLiteral("-3"));
  });
  // Leaving backwards has to clamp as well: -3 becomes 0, the lower end of the range.
  backend.Then([&] { PressKey(OpenDialog(), Qt::Key_Tab, Qt::ShiftModifier); });
  backend.Then([&] {
    EXPECT_EQ(Edit(IDC_INTERVAL)->text(), QStringLiteral("0"));
    EXPECT_EQ(g_State.settings.Interval, 0);
    PressKey(OpenDialog(), Qt::Key_Return);
  });
  EXPECT_EQ(RunOptions(), 1);
}

// Enter confirms with OK from any control, and OK takes the interval clamped even
// though its box never lost the focus.
TEST_F(ProgramDialogTest, EnterGivesOkAndSavesTheSettings) {
  backend.Then([&] { Retype(IDC_INTERVAL, QStringLiteral("99")); });
  backend.Then([&] { PressKey(OpenDialog(), Qt::Key_Return); });
  EXPECT_EQ(RunOptions(), 1);
  EXPECT_EQ(g_State.settings.Interval, 60);
  // Looks for the value behind any key, with the whole text printed if it is absent.
  EXPECT_NE(SettingsText().find("=60"), std::string::npos) << SettingsText();
}

// The dialog has no Cancel button: Escape is command 2, "Select...", which opens the
// file-open dialog and leaves the Options dialog open.
TEST_F(ProgramDialogTest, EscapeGivesSelectWhichOpensTheFileDialog) {
  g_State.settings.AlarmEnabled = 1;
  // With the alarm on, OK needs a file that exists.
  CopyText(g_State.settings.AlarmWave, kTextSize, (voiceDir + "/en_itis.wav").c_str());
  backend.Then([&] {
    // "Select..." is greyed while the alarm is off, which is why the test switches the alarm on
    // first.
    EXPECT_TRUE(Button(IDC_SELECT)->isEnabled());
    PressKey(OpenDialog(), Qt::Key_Escape);
  });
  backend.Then([&] {
    ASSERT_NE(OpenFileDialog(), nullptr);
    QFileDialog* files = backend.FileDialogOf(OpenFileDialog());
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(files->isVisible());
    EXPECT_EQ(files->windowTitle(), QStringLiteral("Select WAV-file"));
    EXPECT_EQ(files->parentWidget(), WidgetOf(OpenDialog()));
    // This Escape goes to the file dialog and cancels it alone; the next step finds the Options
    // dialog still open.
    QTest::keyClick(files, Qt::Key_Escape);
  });
  backend.Then([&] {
    EXPECT_EQ(OpenFileDialog(), nullptr);
    ASSERT_NE(OpenDialog(), nullptr);
    EXPECT_TRUE(WidgetOf(OpenDialog())->isVisible());
    PressKey(OpenDialog(), Qt::Key_Return);
  });
  EXPECT_EQ(RunOptions(), 1);
}

// File names are UTF-8 on Linux: a typed path with letters beyond ASCII names its file,
// a picked one shows as it is named, and both reach the settings file as they are.
TEST_F(ProgramDialogTest, PathsWithLettersBeyondAsciiAreTypedPickedShownAndSaved) {
  g_State.settings.AlarmEnabled = 1;
  const std::string folder = root.filePath(QStringLiteral("Kl\u00E4nge \u65E5\u672C")).toStdString();
  std::filesystem::create_directories(folder);
  const std::string typed = folder + "/Gl\u00F6ckchen \u00E9t\u00E9.wav";
  const std::string picked = folder + "/\u00C5ngstr\u00F6m.wav";
  std::ofstream(typed) << "x";
  std::ofstream(picked) << "x";
  backend.Then([&] {
    ClickWidget(Edit(IDC_ALARM_WAVE));
    QTest::keyClick(Edit(IDC_ALARM_WAVE), Qt::Key_A, Qt::ControlModifier);
    QInputMethodEvent composed;  // as an input method or a paste delivers such letters
    composed.setCommitString(QString::fromStdString(typed));
    QApplication::sendEvent(Edit(IDC_ALARM_WAVE), &composed);
  });
  // Leaving the box makes the dialog check the typed path, and a path damaged in conversion would
  // bring up a message box.
  backend.Then([&] { PressKey(OpenDialog(), Qt::Key_Tab); });
  backend.Then([&] {
    EXPECT_TRUE(OpenMessageBoxes().empty()) << "the typed file exists";
    EXPECT_EQ(Edit(IDC_ALARM_WAVE)->text(), QString::fromStdString(typed));
    // Compares the core's bytes as well as Qt's text, since a fault in the conversion could show
    // in just one of them.
    EXPECT_EQ(TextOf(GetDlgItem(OpenDialog(), IDC_ALARM_WAVE)), typed);
    ClickWidget(Button(IDC_SELECT));
  });
  // Looked up on each use, because the file dialog comes and goes between the steps; null means
  // that none is open.
  auto files = [&]() -> QFileDialog* { return OpenFileDialog() ? backend.FileDialogOf(OpenFileDialog()) : nullptr; };
  backend.Then([&] {
    ASSERT_NE(files(), nullptr);
    files()->setDirectory(QString::fromStdString(folder));
  });
  backend.Then([&] {
    ASSERT_NE(files(), nullptr);
    // Typed into its file-name box, as a keyboard user picks a file.
    auto* name = files()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // The object name belongs to the dialog Qt draws itself; a native file dialog would have no
    // such child.
    ASSERT_NE(name, nullptr);
    // The bare file name is enough because the step before has set the folder.
    name->setText(QString::fromStdString(std::filesystem::path(picked).filename().string()));
    // `QFileDialog` makes `accept` protected while `QDialog` has it public, hence the cast. The
    // call is virtual, so the file dialog's own version still runs.
    static_cast<QDialog*>(files())->accept();  // as its Open button does
  });
  backend.Then([&] {
    EXPECT_EQ(OpenFileDialog(), nullptr);
    EXPECT_EQ(Edit(IDC_ALARM_WAVE)->text(), QString::fromStdString(picked));
    // Picking a file changes the setting at once, before OK is pressed.
    EXPECT_STREQ(g_State.settings.AlarmWave, picked.c_str());
    ClickWidget(Button(IDOK));  // Enter would press "Select..." again, which has the focus
  });
  EXPECT_EQ(RunOptions(), 1);
  // The line break at the end of the pattern makes sure that the path is saved whole, with nothing
  // after it.
  EXPECT_NE(SettingsText().find("Alarm_Wave=" + picked + "\n"), std::string::npos) << SettingsText();
}

TEST_F(ProgramDialogTest, TheAlarmCheckBoxSwitchesItsFiveControlsOnScreen) {
  const int alarmControls[] = {IDC_TIME_LABEL, IDC_ALARM_TIME, IDC_WAVE_LABEL, IDC_ALARM_WAVE, IDC_SELECT};
  backend.Then([&] {
    for (int id : alarmControls) EXPECT_FALSE(ItemWidget(OpenDialog(), id)->isEnabled()) << id;
    ClickWidget(Button(IDC_ALARM_ENABLED));
  });
  backend.Then([&] {
    EXPECT_TRUE(Button(IDC_ALARM_ENABLED)->isChecked());
    for (int id : alarmControls) EXPECT_TRUE(ItemWidget(OpenDialog(), id)->isEnabled()) << id;
    // The click has left the focus on the check box, so Space switches the same box off again.
    PressKey(OpenDialog(), Qt::Key_Space);
  });
  backend.Then([&] {
    EXPECT_FALSE(Button(IDC_ALARM_ENABLED)->isChecked());
    for (int id : alarmControls) EXPECT_FALSE(ItemWidget(OpenDialog(), id)->isEnabled()) << id;
    PressKey(OpenDialog(), Qt::Key_Return);
  });
  EXPECT_EQ(RunOptions(), 1);
  EXPECT_EQ(g_State.settings.AlarmEnabled, 0);
}

struct LanguageCase {
  const char* name;
  unsigned voices;  // languages with all their files, bit i = language i
  std::vector<int> enabled;
  int checked;       // the checked language button
  bool noteEnabled;  // the note is greyed when every language is there
};

// Lets GoogleTest show a failing row by its name.
void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.name; }

class LanguageButtonsTest : public ProgramDialogTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageButtonsTest, ShowWhichLanguagesCanBeSpoken) {
  const LanguageCase& c = GetParam();
  // The set-up has already written the files of all five languages, so the folder is emptied
  // before the row's own selection is made.
  std::filesystem::remove_all(voiceDir);
  std::filesystem::create_directories(voiceDir);
  MakeVoices(c.voices);
  backend.Then([&] {
    for (int id : {IDC_ENGLISH, IDC_FRENCH, IDC_GERMAN, IDC_JAPANESE, IDC_SWEDISH}) {
      bool enabled = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
      EXPECT_EQ(Button(id)->isEnabled(), enabled) << id;
      // Compared for every button, so exactly one of the five may be checked.
      EXPECT_EQ(Button(id)->isChecked(), id == c.checked) << id;
    }
    EXPECT_EQ(ItemWidget(OpenDialog(), IDC_LANG_NOTE)->isEnabled(), c.noteEnabled);
    PressKey(OpenDialog(), Qt::Key_Return);
  });
  EXPECT_EQ(RunOptions(), 1);
}

// The second row clears just the French bit: its button is greyed, the note is enabled, and
// English stays checked as the language from the set-up.
INSTANTIATE_TEST_SUITE_P(
    Voices, LanguageButtonsTest,
    ::testing::Values(
        LanguageCase{
            "AllFive", 0x1F, {IDC_ENGLISH, IDC_FRENCH, IDC_GERMAN, IDC_JAPANESE, IDC_SWEDISH}, IDC_ENGLISH, false},
        LanguageCase{"FrenchMissing",
                     0x1F & ~(1u << kFrench),
                     {IDC_ENGLISH, IDC_GERMAN, IDC_JAPANESE, IDC_SWEDISH},
                     IDC_ENGLISH,
                     true}),
    [](const ::testing::TestParamInfo<LanguageCase>& param) { return std::string(param.param.name); });

// The About box shows its texts with line breaks for the stars; Escape leaves it
// open, Enter closes it.
TEST_F(ProgramDialogTest, AboutBoxBreaksItsTextsAndClosesOnlyWithItsButton) {
  backend.Then([&] {
    auto* title = qobject_cast<QLabel*>(ItemWidget(OpenDialog(), IDC_TITLE_TEXT));
    ASSERT_NE(title, nullptr);
    // The text must hold a line break and no star, which shows that the stars were replaced and
    // not merely joined by breaks.
    EXPECT_TRUE(title->text().contains(QLatin1Char('\n')));
    EXPECT_FALSE(title->text().contains(QLatin1Char('*')));
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(ItemWidget(OpenDialog(), IDOK));
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("I love this program!"));
    // The button has the focus from the start, so Enter can close the box without a Tab or a
    // click.
    EXPECT_EQ(QApplication::focusWidget(), ItemWidget(OpenDialog(), IDOK));
    PressKey(OpenDialog(), Qt::Key_Escape);
  });
  // Gives a dialog that did react to Escape the time to close, so that the next step would notice
  // it.
  backend.Pause(100);
  backend.Then([&] {
    ASSERT_NE(OpenDialog(), nullptr);
    EXPECT_TRUE(WidgetOf(OpenDialog())->isVisible());
    PressKey(OpenDialog(), Qt::Key_Return);
  });
  EXPECT_EQ(DialogBox(&kProgramResources, "ABOUTBOX", owner, APPABOUT), 1);
}

TEST_F(ProgramDialogTest, AuthorBoxHasNoTitleBarAndNamesItsPictures) {
  backend.Then([&] {
    HWND dialog = OpenDialog();
    QWidget* window = WidgetOf(dialog);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    auto* text = qobject_cast<QLabel*>(ItemWidget(dialog, IDC_AUTHOR_TEXT));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("You have just clicked on Orrin and Tavia!"));
    // Without a title bar there is no caption to announce, so the window takes its accessible name
    // from the text.
    EXPECT_EQ(window->accessibleName(), QStringLiteral("You have just clicked on Orrin and Tavia!"));
    QStringList pictures;
    // The children are walked in the core's order, so the comparison checks the order of the
    // pictures as well as their names.
    for (HWND control : dialog->children)
      if (IsStaticIcon(control)) pictures << WidgetOf(control)->accessibleName();
    EXPECT_EQ(pictures, (QStringList{"Orrin", "Tavia"}));
    ClickWidget(ItemWidget(dialog, IDOK));
  });
  EXPECT_EQ(DialogBox(&kProgramResources, "AUTHOR", owner, APPAUTHOR), 1);
}

}  // namespace
}  // namespace desktoptest
