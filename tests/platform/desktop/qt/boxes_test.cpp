// Message boxes and the file-open dialog on the Qt back end: their looks, their closing, and the loop that keeps running meanwhile.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <set>

#include "resources/resources.h"
#include "tests/platform/desktop/qt/desktop_support.h"

namespace desktoptest {
namespace {

// The last entry is the box opened most recently. With no box open the result is null, so a step
// can fail an assertion instead of calling back() on an empty list.
QMessageBox* OpenBox(const ScriptedQtBackend& backend) {
  return OpenMessageBoxes().empty() ? nullptr : backend.MessageBoxOf(OpenMessageBoxes().back());
}

// One row of the table below: the flags given to MessageBox, the icon Qt must show for them and
// the way the box is closed. MB_ICONSTOP, for example, is paired with QMessageBox::Critical.
struct BoxCase {
  const char* name;
  UINT type;
  QMessageBox::Icon icon;
  Qt::Key closingKey;  // Qt::Key_unknown: the OK button is clicked
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

class MessageBoxTest : public DesktopTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxTest, ShowsTextCaptionIconAndOkOnlyUntilClosed) {
  const BoxCase& c = GetParam();
  HWND main = CreateMainWindow();
  // The step has to be queued before MessageBox, which blocks until the box is closed. It captures
  // locals by reference, which works because it runs inside that call, while this function is
  // still active.
  backend.Then([&] {
    QMessageBox* box = OpenBox(backend);
    // A failed ASSERT inside a lambda leaves just the lambda. The modal loop would then go on
    // until the watchdog ends it.
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("HourHerald"));
    EXPECT_EQ(box->text(), QString::fromUtf8("Datei f\u00FCr den Alarm\nfehlt!"));
    EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->parentWidget(), WidgetOf(main));
    if (c.closingKey == Qt::Key_unknown) {
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
    } else {
      QTest::keyClick(box, c.closingKey);
    }
  });
  // IDOK is expected for the Escape case too, since OK is the sole button the box has.
  EXPECT_EQ(MessageBox(main, "Datei f\u00FCr den Alarm\nfehlt!", "HourHerald", c.type), IDOK);
  EXPECT_TRUE(OpenMessageBoxes().empty());
  // Widget deletions that are still pending must be carried out first, otherwise a closed box
  // could still be found among the top-level widgets.
  backend.FlushDeletions();
  for (QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<QMessageBox*>(widget), nullptr) << "the box is deleted once closed";
}

// The last argument names the tests after their cases, for example
// Boxes/MessageBoxTest.…/StopClosedWithOk. GoogleTest wants such names unique and made of letters
// and digits, so keep spaces out of BoxCase::name.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxTest,
    ::testing::Values(BoxCase{"StopClosedWithOk", MB_OK | MB_ICONSTOP, QMessageBox::Critical, Qt::Key_unknown},
                      BoxCase{"ExclamationClosedWithEnter", MB_OK | MB_ICONEXCLAMATION, QMessageBox::Warning,
                              Qt::Key_Return},
                      BoxCase{"StopClosedWithEscape", MB_OK | MB_ICONSTOP, QMessageBox::Critical, Qt::Key_Escape}),
    [](const ::testing::TestParamInfo<BoxCase>& param) { return std::string(param.param.name); });

// The box's loop goes on dispatching the main window's timer messages.
TEST_F(DesktopTest, TimersKeepTickingWhileAMessageBoxIsOpen) {
  HWND main = CreateMainWindow();
  // With a null callback the ticks arrive as WM_TIMER at RecordingWindowProc, which counts them in
  // timerTicks.
  ASSERT_EQ(SetTimer(main, 5, 10, nullptr), 5u);
  int ticksAtOpening = -1;
  // The baseline is taken inside the box's own loop, so ticks from before the opening do not
  // count: with 2 ticks at that moment, the pause below waits for 12.
  backend.Then([&] { ticksAtOpening = Recorded().timerTicks; });
  // About 300 ms on an idle machine; a busy one takes longer, a box that stopped the
  // timers forever.
  backend.PauseUntil([&] { return Recorded().timerTicks - ticksAtOpening >= 10; }, 10000);
  // This step also runs when the pause gives up after 10 s. That limit lies below the watchdog's
  // 15 s, so stopped timers show up as a failed count and the box is still closed in the normal
  // way.
  backend.Then([&] {
    EXPECT_GE(Recorded().timerTicks - ticksAtOpening, 10) << "ten ticks of 10 ms while the box was open";
    OpenBox(backend)->button(QMessageBox::Ok)->click();
  });
  MessageBox(main, "No timer available!", "HourHerald", MB_OK | MB_ICONEXCLAMATION);
  KillTimer(main, 5);
}

// A box opened by a dialog's procedure is modal to the dialog, which takes no input
// while it is open and stays open after it.
TEST_F(DesktopTest, AMessageBoxOfADialogIsModalToTheDialog) {
  // Zero differs from IDOK, so the check further down also proves that MessageBox has returned.
  int boxResult = 0;
  // RecordingDialogProc calls this on WM_USER. The procedure then stays inside MessageBox while
  // the following steps run.
  Recorded().onUserMessage = [&](HWND dialog) {
    boxResult = MessageBox(dialog, "File does not exist!", "HourHerald", MB_OK | MB_ICONEXCLAMATION);
  };
  // Posted, not sent, so that this step finishes at once and the dialog's own loop opens the box
  // before the next step looks for it.
  backend.Then([&] { PostMessage(OpenDialog(), WM_USER, 0, 0); });
  backend.Then([&] {
    QMessageBox* box = OpenBox(backend);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), WidgetOf(OpenDialog()));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // The effect is checked one step later, when the core has had time to handle the key.
    InputKey(OpenDialog(), VK_RETURN);  // as if a key reached the dialog anyway
  });
  backend.Then([&] {
    // Had the Return key got through, an IDOK command would be recorded here and the dialog would
    // have ended.
    EXPECT_TRUE(Recorded().dialogCommands.empty()) << "the dialog takes no input under its box";
    OpenBox(backend)->button(QMessageBox::Ok)->click();
  });
  // By now the box is closed and the dialog's procedure has gone on. The Return key is pressed
  // again, this time through Qt, and must end the dialog, which shows that it takes input once
  // more.
  backend.Then([&] {
    EXPECT_EQ(boxResult, IDOK);
    ASSERT_NE(OpenDialog(), nullptr);
    EXPECT_TRUE(WidgetOf(OpenDialog())->isVisible());
    PressKey(OpenDialog(), Qt::Key_Return);
  });
  EXPECT_EQ(DialogBox(&kProgramResources, "AUTHOR", nullptr, RecordingDialogProc), IDOK);
}

// --- File-open dialog ---------------------------------------------------------------

class FileDialogTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, but TearDown still runs.
    ASSERT_TRUE(folder.isValid());
    // Three spellings of the extension test that the sound filter ignores case. The text file and
    // the name without an extension must appear under the second filter alone.
    for (const char* name : {"RING.WAV", "song.wav", "Other.Wav", "notes.txt", "README"})
      std::ofstream(folder.filePath(QString::fromLatin1(name)).toStdString()) << "x";
    std::error_code error;
    oldCwd = std::filesystem::current_path(error);
  }
  void TearDown() override {
    std::error_code error;
    // One test moves the process into the temporary folder, so the old directory is restored
    // before that folder is removed along with the fixture. The overload with an error code does
    // not throw on failure.
    std::filesystem::current_path(oldCwd, error);
    DesktopTest::TearDown();
  }
  // The request that the Select... button makes.
  OPENFILENAME Request() {
    // The structure points into the fixture's file, title and initialDir members, so it is usable
    // as long as the fixture lives and initialDir is left alone.
    OPENFILENAME request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = nullptr;
    // Pairs of label and pattern, each string ended by a NUL. The list ends with an empty string,
    // which the literal's own terminator supplies after the last \0.
    request.lpstrFilter = "Sound files (*.WAV)\0*.wav\0All files (*.*)\0*.*\0";
    // The index counts from one: 1 selects the sound files, the first pair.
    request.nFilterIndex = 1;
    request.lpstrFile = file;
    request.nMaxFile = sizeof file;
    request.lpstrFileTitle = title;
    request.nMaxFileTitle = sizeof title;
    // Kept in a member because lpstrInitialDir takes its c_str(), which must outlive this
    // function.
    initialDir = QFile::encodeName(folder.path()).toStdString() + "/";
    request.lpstrInitialDir = initialDir.c_str();
    request.lpstrTitle = "Select WAV-file";
    request.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    return request;
  }
  // Null while no file dialog is open, which is why the pause conditions below test it before they
  // use the view.
  QFileDialog* OpenView() { return OpenFileDialog() ? backend.FileDialogOf(OpenFileDialog()) : nullptr; }
  // The names the dialog lists in its folder now.
  std::set<std::string> Listed(QFileDialog* view) {
    // A set makes the comparison independent of the order in which the view sorts its rows.
    std::set<std::string> names;
    // The model belongs to Qt's own dialog widget. Without one the result is empty and the
    // comparisons with the expected names fail. Rows hidden by the name filter are not counted, so
    // the result shows the filter's effect.
    auto* model = view->findChild<QFileSystemModel*>();
    if (!model) return names;
    QModelIndex root = model->index(folder.path());
    for (int row = 0; row < model->rowCount(root); ++row)
      names.insert(model->index(row, 0, root).data().toString().toStdString());
    return names;
  }

  QTemporaryDir folder;
  std::filesystem::path oldCwd;
  std::string initialDir;
  char file[222] = "";
  char title[222] = "";
};

TEST_F(FileDialogTest, OpensWithTitleFolderAndCaseBlindFilters) {
  OPENFILENAME request = Request();
  backend.Then([&] {
    QFileDialog* view = OpenView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Select WAV-file"));
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link, as /tmp is on macOS.
    EXPECT_EQ(QDir(view->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
    EXPECT_EQ(view->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(view->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(view->nameFilters().size(), 2);
    EXPECT_TRUE(view->selectedNameFilter().startsWith(QStringLiteral("Sound files (*.WAV)")))
        << view->selectedNameFilter().toStdString();
  });
  // The folder is read in the background: the view is looked at once it lists what
  // it should, or after 5 s. A list that stays short or wrong fails below.
  const std::set<std::string> sounds{"Other.Wav", "RING.WAV", "song.wav"};
  const std::set<std::string> everything{"Other.Wav", "README", "RING.WAV", "notes.txt", "song.wav"};
  // The two pauses of at most 5 s together stay below the 15 s of the watchdog, so a wrong list
  // fails in the comparison and not as a timeout.
  backend.PauseUntil([&] { return OpenView() && Listed(OpenView()) == sounds; }, 5000);
  backend.Then([&] {
    QFileDialog* view = OpenView();
    EXPECT_EQ(Listed(view), sounds);
    // The last filter is the one for all files. Changing it refills the list, hence the second
    // wait.
    view->selectNameFilter(view->nameFilters().last());
  });
  backend.PauseUntil([&] { return OpenView() && Listed(OpenView()) == everything; }, 5000);
  backend.Then([&] {
    QFileDialog* view = OpenView();
    EXPECT_EQ(Listed(view), everything) << "all files, with or without an extension";
    view->reject();
  });
  EXPECT_EQ(GetOpenFileName(&request), 0);
}

TEST_F(FileDialogTest, AcceptingGivesThePathAndMakesItsFolderCurrent) {
  OPENFILENAME request = Request();
  backend.Then([&] {
    // The user types the name and presses Enter.
    QFileDialog* view = OpenView();
    ASSERT_NE(view, nullptr);
    // This is the object name of the input line in Qt's own file dialog; a native system dialog
    // would have no such child.
    auto* name = view->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // A bare name is typed, so the dialog must complete it with the folder it shows.
    QTest::keyClicks(name, QStringLiteral("RING.WAV"));
    QTest::keyClick(name, Qt::Key_Return);
  });
  ASSERT_EQ(GetOpenFileName(&request), 1);
  // The file buffer must hold the full path in the file system's encoding, the title buffer just
  // the last part. A folder /tmp/x would give /tmp/x/RING.WAV and RING.WAV.
  std::string expected =
      QFile::encodeName(QDir(folder.path()).absoluteFilePath(QStringLiteral("RING.WAV"))).toStdString();
  EXPECT_EQ(std::string(file), expected);
  EXPECT_EQ(std::string(title), "RING.WAV");
  // A successful choice changes the current directory of the whole process; TearDown puts it back.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder.path().toStdString()));
  backend.FlushDeletions();
  for (QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_EQ(qobject_cast<QFileDialog*>(widget), nullptr) << "the dialog is deleted once finished";
}

TEST_F(FileDialogTest, CancellingLeavesEverythingAsItWas) {
  OPENFILENAME request = Request();
  backend.Then([&] { QTest::keyClick(OpenView(), Qt::Key_Escape); });
  EXPECT_EQ(GetOpenFileName(&request), 0);
  // The buffer was empty at the call, so an empty string shows that cancelling wrote no path into
  // it.
  EXPECT_STREQ(file, "");
  EXPECT_EQ(std::filesystem::current_path(), oldCwd);
}

}  // namespace
}  // namespace desktoptest
