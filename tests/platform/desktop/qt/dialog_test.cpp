// Dialogs built from the program's templates on the Qt back end, driven by the keys and clicks of the dialog manager.
//
// The dialogs run with a recording dialog procedure, so that these tests pin what the
// back end and the core's dialog manager do, whatever the program's procedures do.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstring>

#include "resources/resources.h"
#include "tests/platform/desktop/qt/desktop_support.h"

namespace desktoptest {
namespace {

// Qt clicks a button by its mnemonic after a short animation; a step that checks
// that Qt did not act waits longer than that.
constexpr int64_t kLongerThanAnAnimatedClickMs = 250;

// Ends a dialog from a step of the script and lets its modal loop see it.
void EndFromScript(HWND dialog, int result) {
  EndDialog(dialog, result);
  PostMessage(nullptr, WM_NULL, 0, 0);
}

QString Shown(const char* text) { return QString::fromUtf8(text); }

// Place and size are each converted from dialog units to pixels; the offset then moves the place
// and leaves the size alone.
QRect PixelsOf(const ControlTemplate& control, const DialogBaseUnits& base, QPoint offset) {
  return QRect(DialogUnitsToPixelsX(control.x, base), DialogUnitsToPixelsY(control.y, base),
               DialogUnitsToPixelsX(control.width, base), DialogUnitsToPixelsY(control.height, base))
      .translated(offset);
}

// The parameter is the name of a dialog template, so each TEST_P below runs once for every name in
// the list at INSTANTIATE_TEST_SUITE_P.
class TemplateTest : public DesktopTest, public ::testing::WithParamInterface<const char*> {};

// The commands a dialog was sent, without the focus notices of its edit boxes (a
// dialog that opens on a box is told that the box got the focus).
std::vector<Command> CommandsWithoutFocusNotices() {
  std::vector<Command> commands;
  for (const Command& command : Recorded().dialogCommands)
    if (command.code != EN_SETFOCUS && command.code != EN_KILLFOCUS) commands.push_back(command);
  return commands;
}

// Every control of the template exists in template order as the widget of its kind,
// with its text, place, size and state.
TEST_P(TemplateTest, EveryControlIsBuiltFromTheTemplate) {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(&kProgramResources, GetParam());
  ASSERT_NE(dialogTemplate, nullptr);
  // The step has to be queued before DialogBox is called, since that call returns only once the
  // dialog has ended. For the same reason the step can capture the test's locals by reference:
  // they live on while the modal loop runs.
  backend.Then([&] {
    HWND dialog = OpenDialog();
    // A failed ASSERT in a step leaves the step, not the test. EndFromScript is then not reached,
    // and the dialog stays open until the watchdog ends it.
    ASSERT_NE(dialog, nullptr);
    QWidget* window = WidgetOf(dialog);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), Shown(dialogTemplate->caption));

    DialogBaseUnits base = BaseUnitsOf(DialogFont(dialogTemplate->fontName, dialogTemplate->fontPoints));
    // WS_CAPTION is made of two bits, one of which is WS_BORDER. Comparing with the whole mask
    // keeps a dialog that merely has a border from counting as one with a title bar.
    bool titleBar = (dialogTemplate->style & WS_CAPTION) == WS_CAPTION;
    // A dialog without a title bar has a 3-pixel margin inside its widget on every side. Its
    // controls move by (3, 3) and the widget grows by 6 each way, so a client area of 200 x 100
    // gives a widget of 206 x 106.
    QPoint offset = titleBar ? QPoint(0, 0) : QPoint(3, 3);
    QSize client(DialogUnitsToPixelsX(dialogTemplate->width, base), DialogUnitsToPixelsY(dialogTemplate->height, base));
    EXPECT_EQ(window->size(), client + QSize(2 * offset.x(), 2 * offset.y()));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "a dialog is not resizable";

    // This must hold before the loop, which uses the template's index to reach into the children.
    ASSERT_EQ(dialog->children.size(), static_cast<size_t>(dialogTemplate->controlCount));
    for (int i = 0; i < dialogTemplate->controlCount; ++i) {
      const ControlTemplate& control = dialogTemplate->controls[i];
      HWND hwnd = dialog->children[static_cast<size_t>(i)];
      QWidget* widget = WidgetOf(hwnd);
      // The trace names the control in each failure of this round, counting from 1.
      SCOPED_TRACE(std::string("control ") + std::to_string(i + 1) + " \"" + control.text + "\"");
      ASSERT_NE(widget, nullptr);
      EXPECT_EQ(widget->parentWidget(), window);
      EXPECT_TRUE(widget->isVisible());
      EXPECT_EQ(widget->isEnabled(), !(control.style & WS_DISABLED));
      QRect expected = PixelsOf(control, base, offset);
      // These bits mean a button type only for the class BUTTON, so each use of `type` below sits
      // behind a check of the class name.
      DWORD type = control.style & BS_TYPEMASK;
      // A group box has the class BUTTON in the template, but QGroupBox is no QAbstractButton. It
      // must be picked out before the general button branch, whose cast would give null for it.
      if (std::strcmp(control.className, "BUTTON") == 0 && type == BS_GROUPBOX) {
        auto* group = qobject_cast<QGroupBox*>(widget);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->title(), Shown(control.text));
        EXPECT_EQ(widget->geometry(), expected);
      } else if (std::strcmp(control.className, "BUTTON") == 0) {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        ASSERT_NE(button, nullptr);
        // The text is compared with its "&" marks still in it, since Qt marks a mnemonic the same
        // way.
        EXPECT_EQ(button->text(), Shown(control.text));
        EXPECT_EQ(widget->geometry(), expected);
        if (type == BS_AUTOCHECKBOX) {
          EXPECT_NE(qobject_cast<QCheckBox*>(widget), nullptr);
        }
        if (type == BS_AUTORADIOBUTTON) {
          EXPECT_NE(qobject_cast<QRadioButton*>(widget), nullptr);
        }
        // The recording procedure sets no check when the dialog opens, so both kinds start out
        // unchecked.
        if (type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON) {
          EXPECT_FALSE(button->isChecked());
        }
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
          auto* push = qobject_cast<QPushButton*>(widget);
          ASSERT_NE(push, nullptr);
          // Exactly the BS_DEFPUSHBUTTON of the template may be Qt's default button; a plain push
          // button must not become one by itself.
          EXPECT_EQ(push->isDefault(), type == BS_DEFPUSHBUTTON);
        }
      } else if (std::strcmp(control.className, "EDIT") == 0) {
        auto* edit = qobject_cast<QLineEdit*>(widget);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), Shown(control.text));
        EXPECT_TRUE(edit->hasFrame());
        EXPECT_EQ(widget->geometry(), expected);
      } else if ((control.style & SS_TYPEMASK) == SS_ICON) {
        auto* label = qobject_cast<QLabel*>(widget);
        ASSERT_NE(label, nullptr);
        // Only the place is compared, because the icon's own size replaces the one in the
        // template.
        EXPECT_EQ(widget->pos(), expected.topLeft());
        EXPECT_GE(widget->width(), 32) << "an icon is drawn at its own size";
        EXPECT_FALSE(label->pixmap().isNull()) << "the image of " << control.text;
      } else {
        auto* label = qobject_cast<QLabel*>(widget);
        ASSERT_NE(label, nullptr);
        // Both sides lose their mnemonic marks first, so the check holds whether or not the label
        // keeps the "&" in its text.
        EXPECT_EQ(WithoutMnemonic(label->text()), WithoutMnemonic(Shown(control.text)));
        EXPECT_TRUE(label->wordWrap());
        bool centred = (control.style & SS_TYPEMASK) == SS_CENTER;
        EXPECT_EQ(bool(label->alignment() & Qt::AlignHCenter), centred);
        EXPECT_EQ(widget->geometry(), expected);
      }
    }
    // 7 is neither IDOK nor IDCANCEL, nor the -2 of a watchdog abort. When DialogBox returns it,
    // the script itself ended the dialog, and no button or key did.
    EndFromScript(dialog, 7);
  });
  EXPECT_EQ(DialogBox(&kProgramResources, GetParam(), nullptr, RecordingDialogProc), 7);
  // Building and showing the dialog must not look like a click to the procedure; the focus notice
  // of an edit box is the one thing it may be told.
  EXPECT_TRUE(CommandsWithoutFocusNotices().empty());
}

// Neither box has a system menu or a close box; the Author box has no title bar.
TEST_P(TemplateTest, HasNoCloseBoxAndATitleBarOnlyWithACaption) {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(&kProgramResources, GetParam());
  ASSERT_NE(dialogTemplate, nullptr);
  backend.Then([&] {
    HWND dialog = OpenDialog();
    Qt::WindowFlags flags = WidgetOf(dialog)->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    bool titleBar = (dialogTemplate->style & WS_CAPTION) == WS_CAPTION;
    EXPECT_EQ(bool(flags & Qt::WindowTitleHint), titleBar);
    EXPECT_EQ(bool(flags & Qt::FramelessWindowHint), !titleBar);
    // A close request from the window manager leaves the dialog open.
    EXPECT_FALSE(WidgetOf(dialog)->close());
  });
  // The check is a step of its own, so that Qt has handled whatever the close request caused
  // before the dialog is looked at again.
  backend.Then([&] {
    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(WidgetOf(dialog)->isVisible());
    EndFromScript(dialog, 7);
  });
  EXPECT_EQ(DialogBox(&kProgramResources, GetParam(), nullptr, RecordingDialogProc), 7);
}

// The dialog manager gives the focus to the first enabled tab stop, and Qt shows it there.
TEST_P(TemplateTest, OpensWithTheFocusOnTheFirstTabStop) {
  const DialogTemplate* dialogTemplate = FindDialogTemplate(&kProgramResources, GetParam());
  // 0 means that none is found yet, and the loop stops at the first hit. Disabled controls are
  // passed over even if they are tab stops. In OPTIONS the search ends at IDC_ALARM_ENABLED, which
  // is also where the Tab walk further down starts.
  int firstTabStop = 0;
  for (int i = 0; i < dialogTemplate->controlCount && !firstTabStop; ++i) {
    const ControlTemplate& control = dialogTemplate->controls[i];
    if ((control.style & WS_TABSTOP) && !(control.style & WS_DISABLED)) firstTabStop = control.id;
  }
  backend.Then([&] {
    HWND dialog = OpenDialog();
    // The core and Qt each keep a focus of their own, so both are asked, and the dialog must be
    // Qt's active window as well.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, firstTabStop));
    EXPECT_EQ(QApplication::focusWidget(), ItemWidget(dialog, firstTabStop));
    EXPECT_EQ(QApplication::activeWindow(), WidgetOf(dialog));
    EndFromScript(dialog, 7);
  });
  EXPECT_EQ(DialogBox(&kProgramResources, GetParam(), nullptr, RecordingDialogProc), 7);
}

TEST_P(TemplateTest, EnterGivesTheDefaultButtonsId) {
  backend.Then([&] { PressKey(OpenDialog(), Qt::Key_Return); });
  EXPECT_EQ(DialogBox(&kProgramResources, GetParam(), nullptr, RecordingDialogProc), IDOK);
  // The list holds a single command. Had Qt also pressed its default button by itself, a second
  // IDOK would stand here.
  EXPECT_EQ(CommandsWithoutFocusNotices(), (std::vector<Command>{{IDOK, BN_CLICKED}}));
}

// Without a button 2 the Escape key still sends the cancel command.
TEST_P(TemplateTest, EscapeGivesIdTwo) {
  // In OPTIONS the button with the cancel id starts out disabled, and Escape does nothing while it
  // is. It is enabled here so that Escape can give its command in this template too.
  if (std::strcmp(GetParam(), "OPTIONS") == 0)
    Recorded().onInitDialog = [](HWND dialog) { EnableWindow(GetDlgItem(dialog, IDC_SELECT), 1); };
  backend.Then([&] { PressKey(OpenDialog(), Qt::Key_Escape); });
  EXPECT_EQ(DialogBox(&kProgramResources, GetParam(), nullptr, RecordingDialogProc), IDCANCEL);
  EXPECT_EQ(CommandsWithoutFocusNotices(), (std::vector<Command>{{IDCANCEL, BN_CLICKED}}));
}

TEST_P(TemplateTest, EveryControlAndTheDialogHaveAnAccessibleName) {
  // These ids belong to different templates. GetDlgItem gives null for one that the open dialog
  // lacks, and that one is skipped.
  Recorded().onInitDialog = [](HWND dialog) {
    // What the program's procedures put into the placeholder texts.
    for (int id : {IDC_TITLE_TEXT, IDC_ADDRESS, IDC_AUTHOR_TEXT, IDC_ALARMS_LIST})
      if (HWND text = GetDlgItem(dialog, id)) SetWindowText(text, "Placeholder\nset at opening");
  };
  backend.Then([&] {
    HWND dialog = OpenDialog();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(WidgetOf(dialog));
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->text(QAccessible::Name).isEmpty());
    for (HWND control : dialog->children) {
      QAccessibleInterface* item = QAccessible::queryAccessibleInterface(WidgetOf(control));
      ASSERT_NE(item, nullptr);
      EXPECT_FALSE(item->text(QAccessible::Name).isEmpty())
          << "control \"" << control->text << "\" (id " << control->id << ")";
      // A screen reader would read a mnemonic mark aloud or stumble over it, so none may remain in
      // the name.
      EXPECT_FALSE(item->text(QAccessible::Name).contains(QLatin1Char('&'))) << control->text;
    }
    EndFromScript(dialog, 7);
  });
  DialogBox(&kProgramResources, GetParam(), nullptr, RecordingDialogProc);
}

// The generator turns the template's name into the last part of the test's name. GoogleTest takes
// only letters, digits and underscores there, and each name once.
INSTANTIATE_TEST_SUITE_P(Templates, TemplateTest,
                         ::testing::Values("OPTIONS", "EXTRAS", "ALARMS", "ABOUTBOX", "AUTHOR"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

// --- The Options template's controls under the dialog manager ---------------------

class OptionsTemplateTest : public DesktopTest {
 protected:
  int Run() { return DialogBox(&kProgramResources, "OPTIONS", nullptr, RecordingDialogProc); }
  // Checked asks the core for its state, ShownChecked asks the Qt widget. The tests below compare
  // both, since a click handled twice or by the wrong side shows up as a difference between them.
  bool Checked(int id) { return SendDlgItemMessage(OpenDialog(), id, BM_GETCHECK, 0, 0) != 0; }
  bool ShownChecked(int id) { return qobject_cast<QAbstractButton*>(ItemWidget(OpenDialog(), id))->isChecked(); }
  // Unlike CommandsWithoutFocusNotices, this keeps the focus notices and narrows the list to one
  // control, in the order of arrival.
  std::vector<Command> CommandsOf(int id) {
    std::vector<Command> commands;
    for (const Command& command : Recorded().dialogCommands)
      if (command.id == id) commands.push_back(command);
    return commands;
  }
};

TEST_F(OptionsTemplateTest, TypingAndTabSendEditLostFocusAndMoveToTheNextTabStop) {
  backend.Then([&] { ClickWidget(ItemWidget(OpenDialog(), IDC_INTERVAL)); });
  backend.Then([&] {
    EXPECT_EQ(GetFocus(), GetDlgItem(OpenDialog(), IDC_INTERVAL));
    TypeText(GetDlgItem(OpenDialog(), IDC_INTERVAL), QStringLiteral("75"));
  });
  backend.Then([&] {
    EXPECT_EQ(TextOf(GetDlgItem(OpenDialog(), IDC_INTERVAL)), "75");
    EXPECT_TRUE(CommandsOf(IDC_INTERVAL).size() >= 2u) << "EN_SETFOCUS and EN_CHANGE";
    // EN_CHANGE has to be the last notice so far: the focus came with the click, and the text
    // after it.
    EXPECT_EQ(CommandsOf(IDC_INTERVAL).back(), (Command{IDC_INTERVAL, EN_CHANGE}));
    PressKey(OpenDialog(), Qt::Key_Tab);
  });
  backend.Then([&] {
    // Tab takes the focus away from the box, so its last notice is now EN_KILLFOCUS.
    EXPECT_EQ(CommandsOf(IDC_INTERVAL).back(), (Command{IDC_INTERVAL, EN_KILLFOCUS}));
    // "-" comes next, then "+".
    EXPECT_EQ(GetFocus(), GetDlgItem(OpenDialog(), IDC_MINUS));
    EXPECT_EQ(QApplication::focusWidget(), ItemWidget(OpenDialog(), IDC_MINUS));
    PressKey(OpenDialog(), Qt::Key_Tab, Qt::ShiftModifier);
  });
  backend.Then([&] {
    EXPECT_EQ(GetFocus(), GetDlgItem(OpenDialog(), IDC_INTERVAL));
    EXPECT_EQ(QApplication::focusWidget(), ItemWidget(OpenDialog(), IDC_INTERVAL));
    // Return is pressed while the edit box has the focus, and it still has to reach the default
    // button: Run gives IDOK.
    PressKey(OpenDialog(), Qt::Key_Return);
  });
  EXPECT_EQ(Run(), IDOK);
}

// Every enabled tab stop in template order, round to the first again, and back with
// Shift+Tab; Qt's focus is where the core's is at every step. The style buttons are
// one stop (none is checked here: the first); the language buttons are all disabled.
TEST_F(OptionsTemplateTest, TabWalksTheEnabledTabStopsInTemplateOrder) {
  // The dialog opens on IDC_ALARM_ENABLED, so the first Tab leads to IDC_12HOUR and the tenth
  // comes round to the start again.
  const std::vector<int> forwards = {IDC_12HOUR,   IDC_INTERVAL,   IDC_MINUS,      IDC_PLUS, IDC_SHOW_DATE,
                                     IDC_NO_IT_IS, IDC_NO_STARTUP, IDC_NO_MESSAGE, IDOK,     IDC_ALARM_ENABLED};
  std::vector<int> seen;
  std::vector<bool> qtAgrees;
  auto record = [&] {
    // Without a focus, 0 is recorded, so the comparison at the end fails and nothing is read
    // through a null pointer.
    seen.push_back(GetFocus() ? GetFocus()->id : 0);
    qtAgrees.push_back(QApplication::focusWidget() == WidgetOf(GetFocus()));
  };
  // Key press and record are separate steps. The settling time between them lets the focus arrive
  // in Qt before it is compared with the core's.
  for (size_t i = 0; i < forwards.size(); ++i) {
    backend.Then([&] { PressKey(OpenDialog(), Qt::Key_Tab); });
    backend.Then(record);
  }
  backend.Then([&] { PressKey(OpenDialog(), Qt::Key_Tab, Qt::ShiftModifier); });
  backend.Then(record);
  backend.Then([&] { EndFromScript(OpenDialog(), 7); });
  EXPECT_EQ(Run(), 7);
  std::vector<int> expected = forwards;
  // The eleventh entry is from Shift+Tab: it goes back from IDC_ALARM_ENABLED, the first stop, to
  // IDOK, the last one.
  expected.push_back(IDOK);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(qtAgrees, std::vector<bool>(expected.size(), true));
}

// The edit box's own menu opens without a loop of its own.
TEST_F(OptionsTemplateTest, TheEditBoxMenuLeavesTheLoopRunning) {
  backend.Then([&] {
    QWidget* edit = ItemWidget(OpenDialog(), IDC_INTERVAL);
    QContextMenuEvent request(QContextMenuEvent::Mouse, edit->rect().center(),
                              edit->mapToGlobal(edit->rect().center()));
    QApplication::sendEvent(edit, &request);  // returns at once: no nested loop
  });
  // A step runs only when the core waits again, so reaching this one already shows that the menu
  // did not hold up the loop. The menu is a top-level widget of its own and is looked for among
  // those.
  backend.Then([&] {
    QMenu* menu = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* candidate = qobject_cast<QMenu*>(widget); candidate && candidate->isVisible()) menu = candidate;
    ASSERT_NE(menu, nullptr);
    menu->close();
    EndFromScript(OpenDialog(), 7);
  });
  EXPECT_EQ(Run(), 7);
}

// Any character typed reaches the program as its UTF-8 bytes and stays on screen as typed.
TEST_F(OptionsTemplateTest, TypedTextReachesTheProgramAsUtf8) {
  backend.Then([&] { ClickWidget(ItemWidget(OpenDialog(), IDC_INTERVAL)); });
  backend.Then([&] {
    // Composed by an input method, as such letters usually arrive.
    QInputMethodEvent typed;
    // Two characters that take two bytes each in UTF-8: the program has to read the four bytes C3
    // A4 D0 96, while the line edit still shows two characters.
    typed.setCommitString(QString::fromUtf8("\u00E4\u0416"));
    QApplication::sendEvent(ItemWidget(OpenDialog(), IDC_INTERVAL), &typed);
  });
  backend.Then([&] {
    EXPECT_EQ(TextOf(GetDlgItem(OpenDialog(), IDC_INTERVAL)), "\u00E4\u0416");
    EXPECT_EQ(qobject_cast<QLineEdit*>(ItemWidget(OpenDialog(), IDC_INTERVAL))->text(),
              QString::fromUtf8("\u00E4\u0416"));
    EndFromScript(OpenDialog(), 7);
  });
  EXPECT_EQ(Run(), 7);
}

TEST_F(OptionsTemplateTest, EscapeDoesNothingWhileButtonTwoIsDisabled) {
  backend.Then([&] { PressKey(OpenDialog(), Qt::Key_Escape); });
  backend.Then([&] {
    EXPECT_NE(OpenDialog(), nullptr);
    EXPECT_TRUE(WidgetOf(OpenDialog())->isVisible()) << "Qt must not reject the dialog itself";
    // Return ends the dialog through OK, which also shows that it still takes keys after the
    // ignored Escape.
    PressKey(OpenDialog(), Qt::Key_Return);
  });
  EXPECT_EQ(Run(), IDOK);
  // There is no IDCANCEL in the list: Escape sent no command at all, not merely one without
  // effect.
  EXPECT_EQ(CommandsWithoutFocusNotices(), (std::vector<Command>{{IDOK, BN_CLICKED}}));
}

// The core toggles an auto check box; Qt must not toggle it a second time.
TEST_F(OptionsTemplateTest, ClickAndSpaceToggleACheckBoxOnce) {
  backend.Then([&] { ClickWidget(ItemWidget(OpenDialog(), IDC_NO_IT_IS)); });
  backend.Then([&] {
    // Two toggles would end where they began, so a click handled by both the core and Qt would
    // show here as an unchecked box.
    EXPECT_TRUE(Checked(IDC_NO_IT_IS));
    EXPECT_TRUE(ShownChecked(IDC_NO_IT_IS));
    EXPECT_EQ(GetFocus(), GetDlgItem(OpenDialog(), IDC_NO_IT_IS));
    PressKey(OpenDialog(), Qt::Key_Space);
  });
  backend.Then([&] {
    EXPECT_FALSE(Checked(IDC_NO_IT_IS));
    EXPECT_FALSE(ShownChecked(IDC_NO_IT_IS));
    EndFromScript(OpenDialog(), 7);
  });
  EXPECT_EQ(Run(), 7);
  // One command for the click and one for the space bar; a key or click handled twice would add a
  // third.
  EXPECT_EQ(CommandsOf(IDC_NO_IT_IS), (std::vector<Command>{{IDC_NO_IT_IS, BN_CLICKED}, {IDC_NO_IT_IS, BN_CLICKED}}));
}

TEST_F(OptionsTemplateTest, RadioButtonsOfAGroupCheckOneAnotherByClickAndArrows) {
  // The steps go from one button to the other and back, then click the checked one again, and at
  // last use an arrow key. After each move the core and the widgets must agree that exactly one of
  // the two is checked.
  backend.Then([&] { ClickWidget(ItemWidget(OpenDialog(), IDC_24HOUR)); });
  backend.Then([&] {
    EXPECT_TRUE(Checked(IDC_24HOUR));
    EXPECT_FALSE(Checked(IDC_12HOUR));
    ClickWidget(ItemWidget(OpenDialog(), IDC_12HOUR));
  });
  backend.Then([&] {
    EXPECT_TRUE(Checked(IDC_12HOUR));
    EXPECT_FALSE(Checked(IDC_24HOUR));
    EXPECT_TRUE(ShownChecked(IDC_12HOUR));
    EXPECT_FALSE(ShownChecked(IDC_24HOUR)) << "Qt must let the core uncheck a radio button";
    ClickWidget(ItemWidget(OpenDialog(), IDC_12HOUR));
  });
  backend.Then([&] {
    EXPECT_TRUE(Checked(IDC_12HOUR));
    EXPECT_TRUE(ShownChecked(IDC_12HOUR)) << "a click on a checked radio button leaves it checked";
    // An arrow key does two things in a group: it moves the focus to the next button and checks
    // it. The next step looks for both, in the core and in Qt.
    PressKey(OpenDialog(), Qt::Key_Down);
  });
  backend.Then([&] {
    EXPECT_EQ(GetFocus(), GetDlgItem(OpenDialog(), IDC_24HOUR));
    EXPECT_EQ(QApplication::focusWidget(), ItemWidget(OpenDialog(), IDC_24HOUR));
    EXPECT_TRUE(Checked(IDC_24HOUR));
    EXPECT_FALSE(ShownChecked(IDC_12HOUR));
    EXPECT_TRUE(ShownChecked(IDC_24HOUR));
    EndFromScript(OpenDialog(), 7);
  });
  EXPECT_EQ(Run(), 7);
}

TEST_F(OptionsTemplateTest, DisabledControlsTakeNoClicks) {
  // The language buttons are disabled in the template, so the click has to change neither the
  // check nor the focus, and no command may be sent.
  backend.Then([&] { ClickWidget(ItemWidget(OpenDialog(), IDC_ENGLISH)); });
  backend.Then([&] {
    EXPECT_FALSE(Checked(IDC_ENGLISH));
    EXPECT_FALSE(ShownChecked(IDC_ENGLISH));
    EXPECT_NE(GetFocus(), GetDlgItem(OpenDialog(), IDC_ENGLISH));
    EndFromScript(OpenDialog(), 7);
  });
  EXPECT_EQ(Run(), 7);
  EXPECT_TRUE(CommandsOf(IDC_ENGLISH).empty());
}

TEST_F(OptionsTemplateTest, StaticTextsBreakLinesAtLineFeedsAndWrap) {
  // The text is set in WM_INITDIALOG, before the dialog is first used, as a program's own
  // procedure would do it.
  Recorded().onInitDialog = [](HWND dialog) {
    SetWindowText(GetDlgItem(dialog, IDC_LANG_NOTE), "First line\nSecond line, long enough to be wrapped");
  };
  backend.Then([&] {
    auto* note = qobject_cast<QLabel*>(ItemWidget(OpenDialog(), IDC_LANG_NOTE));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("First line\nSecond line, long enough to be wrapped"));
    EXPECT_TRUE(note->wordWrap());
    // The line feed gives two lines, and the second one has to wrap at the label's width, which
    // makes at least three. With a font 15 pixels high the label needs 45 pixels or more.
    EXPECT_GE(note->heightForWidth(note->width()), 3 * note->fontMetrics().height()) << "two lines, one wrapped";
    EndFromScript(OpenDialog(), 7);
  });
  EXPECT_EQ(Run(), 7);
}

struct MnemonicCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  int focusedId;             // the control with the focus afterwards
  std::vector<int> checked;  // controls checked afterwards, among those named below
  // The full list the dialog procedure must have received, focus notices included, in order.
  std::vector<Command> commands;
};

// GoogleTest finds this overload by argument type and prints the case by its name in a failure,
// not as raw bytes.
void PrintTo(const MnemonicCase& c, std::ostream* out) { *out << c.name; }

class MnemonicTest : public OptionsTemplateTest, public ::testing::WithParamInterface<MnemonicCase> {};

// Qt's own mnemonic shortcuts must not act besides the core: each mnemonic acts
// exactly once, and the widgets show what the core holds.
TEST_P(MnemonicTest, SelectsItsControlOnce) {
  const MnemonicCase& c = GetParam();
  backend.Then([&] { PressKey(OpenDialog(), c.key, c.modifiers); });
  backend.Pause(kLongerThanAnAnimatedClickMs);
  backend.Then([&] {
    HWND dialog = OpenDialog();
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, c.focusedId));
    EXPECT_EQ(QApplication::focusWidget(), ItemWidget(dialog, c.focusedId));
    // Every listed control is checked against the case, not just the expected one, so a mnemonic
    // that also checks a neighbour is noticed.
    for (int id : {IDC_ALARM_ENABLED, IDC_12HOUR, IDC_24HOUR, IDC_SHOW_DATE, IDC_NO_STARTUP, IDC_ENGLISH}) {
      bool expected = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
      EXPECT_EQ(Checked(id), expected) << "control " << id;
      EXPECT_EQ(ShownChecked(id), expected) << "control " << id;
    }
    EndFromScript(dialog, 7);
  });
  EXPECT_EQ(Run(), 7);
  // The list is compared unfiltered. A second click from Qt's own shortcut or a stray focus notice
  // makes it differ.
  EXPECT_EQ(Recorded().dialogCommands, c.commands);
}

// Every case starts with the focus on IDC_ALARM_ENABLED, where OPTIONS opens. A group box cannot
// take the focus, so its mnemonic passes it to the edit box IDC_INTERVAL, which reports
// EN_SETFOCUS and no click. The letter alone works because the starting control is a check box and
// not an edit box. A mnemonic of a disabled control leaves the focus where it was and sends
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Options, MnemonicTest,
    ::testing::Values(
        MnemonicCase{"AltC",
                     Qt::Key_C,
                     Qt::AltModifier,
                     IDC_ALARM_ENABLED,
                     {IDC_ALARM_ENABLED},
                     {{IDC_ALARM_ENABLED, BN_CLICKED}}},
        MnemonicCase{"AltD", Qt::Key_D, Qt::AltModifier, IDC_SHOW_DATE, {IDC_SHOW_DATE}, {{IDC_SHOW_DATE, BN_CLICKED}}},
        MnemonicCase{"Alt2", Qt::Key_2, Qt::AltModifier, IDC_12HOUR, {IDC_12HOUR}, {{IDC_12HOUR, BN_CLICKED}}},
        MnemonicCase{"AltIOnAGroupBox", Qt::Key_I, Qt::AltModifier, IDC_INTERVAL, {}, {{IDC_INTERVAL, EN_SETFOCUS}}},
        // A letter alone is a mnemonic while the focus is on a button.
        MnemonicCase{
            "LetterAlone", Qt::Key_U, Qt::NoModifier, IDC_NO_STARTUP, {IDC_NO_STARTUP}, {{IDC_NO_STARTUP, BN_CLICKED}}},
        MnemonicCase{"DisabledControl", Qt::Key_E, Qt::AltModifier, IDC_ALARM_ENABLED, {}, {}}),
    [](const ::testing::TestParamInfo<MnemonicCase>& param) { return std::string(param.param.name); });

// --- Accessibility of the Options template ---------------------------------------

struct NameCase {
  int id;
  const char* name;
};

TEST_F(OptionsTemplateTest, EditBoxesAreNamedByTheirLabels) {
  // A label and its edit box give the same name, hence "Time" for both. The two step buttons show
  // only a sign, so their names say what they do instead.
  const NameCase cases[] = {
      {IDC_ALARM_TIME, "Time"},
      {IDC_ALARM_WAVE, "WAV-file"},
      {IDC_INTERVAL, "Intervals (minutes)"},
      {IDC_ALARM_ENABLED, "Alarm clock enabled"},
      {IDC_FRENCH, "French (Fran\u00E7ais)"},
      {IDC_TIME_LABEL, "Time"},
      {IDC_MINUS, "Decrease interval"},
      {IDC_PLUS, "Increase interval"},
  };
  backend.Then([&] {
    HWND dialog = OpenDialog();
    for (const NameCase& c : cases) {
      QAccessibleInterface* item = QAccessible::queryAccessibleInterface(ItemWidget(dialog, c.id));
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf8(c.name)) << "control " << c.id;
    }
    // The buddy is Qt's link from a label to the control it describes; it has to point to the edit
    // box itself, beyond the names being equal.
    EXPECT_EQ(qobject_cast<QLabel*>(ItemWidget(dialog, IDC_TIME_LABEL))->buddy(), ItemWidget(dialog, IDC_ALARM_TIME));
    EXPECT_EQ(qobject_cast<QLabel*>(ItemWidget(dialog, IDC_WAVE_LABEL))->buddy(), ItemWidget(dialog, IDC_ALARM_WAVE));
    EXPECT_EQ(ItemWidget(dialog, IDC_PLUS)->accessibleDescription(), QStringLiteral("Intervals"));
    EndFromScript(dialog, 7);
  });
  EXPECT_EQ(Run(), 7);
}

// Outside a titled group, "-" and "+" are named after the box they step.
TEST_F(DesktopTest, TheAlarmsStepButtonsAreNamedAfterTheirBox) {
  const NameCase cases[] = {{IDC_ALARMS_MINUS, "Decrease alarm"}, {IDC_ALARMS_PLUS, "Increase alarm"}};
  backend.Then([&] {
    HWND dialog = OpenDialog();
    for (const NameCase& c : cases) {
      QWidget* button = ItemWidget(dialog, c.id);
      QAccessibleInterface* item = QAccessible::queryAccessibleInterface(button);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf8(c.name)) << "control " << c.id;
      EXPECT_EQ(button->accessibleDescription(), QStringLiteral("Alarm")) << "control " << c.id;
      // The accessible name does not replace what is on screen: the buttons still show their bare
      // signs.
      EXPECT_EQ(qobject_cast<QPushButton*>(button)->text(), c.id == IDC_ALARMS_PLUS ? "+" : "-");
    }
    EndFromScript(dialog, 7);
  });
  EXPECT_EQ(DialogBox(&kProgramResources, "ALARMS", nullptr, RecordingDialogProc), 7);
}

// A screen reader works a control through its accessible action ("Toggle" of a check
// box, "Press" of a button), which Qt runs on the widget itself: each is one click of
// the core, and OK's ends the dialog.
TEST_F(OptionsTemplateTest, AScreenReadersActionsAreTheCoresClicks) {
  // Finds the control's accessible interface in the open dialog and makes sure that it offers the
  // action before running it, so a missing action fails here and not as a wait without result.
  auto act = [&](int id, const QString& action) {
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(ItemWidget(OpenDialog(), id));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->actionInterface(), nullptr);
    ASSERT_TRUE(item->actionInterface()->actionNames().contains(action)) << id;
    item->actionInterface()->doAction(action);
  };
  backend.Then([&] { act(IDC_NO_IT_IS, QAccessibleActionInterface::toggleAction()); });
  // The click need not have reached the core when doAction returns, so the script waits for its
  // command, 5 seconds at most. A fixed pause could be too short on a busy machine.
  backend.PauseUntil([&] { return !CommandsOf(IDC_NO_IT_IS).empty(); }, 5'000);
  backend.Then([&] {
    EXPECT_TRUE(Checked(IDC_NO_IT_IS));
    EXPECT_TRUE(ShownChecked(IDC_NO_IT_IS));
    act(IDC_PLUS, QAccessibleActionInterface::pressAction());
  });
  backend.PauseUntil([&] { return !CommandsOf(IDC_PLUS).empty(); }, 5'000);
  // No EndFromScript follows: pressing OK has to end the dialog, and Run returns IDOK only if it
  // did.
  backend.Then([&] { act(IDOK, QAccessibleActionInterface::pressAction()); });
  EXPECT_EQ(Run(), IDOK);
  EXPECT_EQ(CommandsOf(IDC_NO_IT_IS), (std::vector<Command>{{IDC_NO_IT_IS, BN_CLICKED}}));
  EXPECT_EQ(CommandsOf(IDC_PLUS), (std::vector<Command>{{IDC_PLUS, BN_CLICKED}}));
  EXPECT_EQ(CommandsOf(IDOK), (std::vector<Command>{{IDOK, BN_CLICKED}}));
}

// Screen readers tell a choice of one from a set of boxes by the role alone.
TEST_F(OptionsTemplateTest, RadioButtonsAndCheckBoxesReportTheirTrueRoles) {
  backend.Then([&] {
    HWND dialog = OpenDialog();
    std::vector<int> radios, checkBoxes;
    for (HWND control : dialog->children) {
      QAccessibleInterface* item = QAccessible::queryAccessibleInterface(WidgetOf(control));
      ASSERT_NE(item, nullptr);
      // The ids are gathered in the order of the dialog's children. The comparison below thus
      // checks both which controls report a role and their order, and a control with the wrong
      // role is missing from one list and too many in the other.
      if (item->role() == QAccessible::RadioButton) radios.push_back(control->id);
      if (item->role() == QAccessible::CheckBox) checkBoxes.push_back(control->id);
      if (item->role() == QAccessible::Button) {
        EXPECT_FALSE(item->text(QAccessible::Name).isEmpty()) << control->id;
      }
    }
    // The language buttons are listed although they are disabled: the role does not depend on the
    // state.
    EXPECT_EQ(radios, (std::vector<int>{IDC_ENGLISH, IDC_FRENCH, IDC_GERMAN, IDC_JAPANESE, IDC_SWEDISH, IDC_12HOUR,
                                        IDC_24HOUR}));
    EXPECT_EQ(checkBoxes,
              (std::vector<int>{IDC_ALARM_ENABLED, IDC_SHOW_DATE, IDC_NO_IT_IS, IDC_NO_STARTUP, IDC_NO_MESSAGE}));
    EndFromScript(dialog, 7);
  });
  EXPECT_EQ(Run(), 7);
}

// The two groups of radio buttons are siblings in one dialog: checking one in each
// group, and unchecking a checked one, is the core's to do and Qt follows it.
TEST_F(OptionsTemplateTest, RadioButtonsFollowTheCoreInEachGroup) {
  backend.Then([&] {
    HWND dialog = OpenDialog();
    // Both buttons are disabled in the template. They are enabled so that French can take the
    // click at the end of this step.
    for (int id : {IDC_ENGLISH, IDC_FRENCH}) EnableWindow(GetDlgItem(dialog, id), 1);
    // BM_SETCHECK sets this one button and is no click. The widgets follow within the call, so the
    // same step can look at them.
    SendDlgItemMessage(dialog, IDC_ENGLISH, BM_SETCHECK, 1, 0);
    SendDlgItemMessage(dialog, IDC_12HOUR, BM_SETCHECK, 1, 0);
    // Qt by default treats radio buttons with one parent as a single exclusive group. Left to
    // that, checking IDC_12HOUR would have unchecked IDC_ENGLISH.
    EXPECT_TRUE(ShownChecked(IDC_ENGLISH)) << "a check in the other group leaves it";
    EXPECT_TRUE(ShownChecked(IDC_12HOUR));
    SendDlgItemMessage(dialog, IDC_12HOUR, BM_SETCHECK, 0, 0);
    EXPECT_FALSE(ShownChecked(IDC_12HOUR)) << "the core may uncheck the only checked button";
    // A real click, unlike BM_SETCHECK, makes the core uncheck the other button of the group,
    // which the next step verifies.
    ClickWidget(ItemWidget(dialog, IDC_FRENCH));
  });
  backend.Then([&] {
    EXPECT_TRUE(ShownChecked(IDC_FRENCH));
    EXPECT_FALSE(ShownChecked(IDC_ENGLISH));
    EXPECT_FALSE(Checked(IDC_ENGLISH));
    EndFromScript(OpenDialog(), 7);
  });
  EXPECT_EQ(Run(), 7);
}

// --- Owner, modality and place ------------------------------------------------------

TEST_F(DesktopTest, ADialogIsWindowModalToItsOwnerAndPlacedFromItsClientArea) {
  HWND main = CreateMainWindow();
  backend.Then([&] {
    HWND dialog = OpenDialog();
    QWidget* window = WidgetOf(dialog);
    EXPECT_EQ(window->parentWidget(), WidgetOf(main));
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    const DialogTemplate* options = FindDialogTemplate(&kProgramResources, "OPTIONS");
    DialogBaseUnits base = BaseUnitsOf(DialogFont(options->fontName, options->fontPoints));
    // The template's place is in dialog units and counts from the top left corner of the owner's
    // client area, not from its frame or the screen.
    QPoint expected = WidgetOf(main)->mapToGlobal(QPoint(0, 0)) +
                      QPoint(DialogUnitsToPixelsX(options->x, base), DialogUnitsToPixelsY(options->y, base));
    QRect screen = window->screen()->availableGeometry();
    // A dialog that would reach past the right or bottom edge is moved back onto the screen.
    // QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a dialog
    // 400 wide starts at 1520 at most, so a wanted x of 1700 becomes 1520.
    expected.setX(std::min(expected.x(), screen.right() + 1 - window->width()));
    expected.setY(std::min(expected.y(), screen.bottom() + 1 - window->height()));
    EXPECT_EQ(window->pos(), expected);
    EndFromScript(dialog, 7);
  });
  EXPECT_EQ(DialogBox(&kProgramResources, "OPTIONS", main, RecordingDialogProc), 7);
  // The closed dialog's widget may still be waiting for its deletion and would otherwise be listed
  // below.
  backend.FlushDeletions();
  // The main window, its context menu and its tray menu (popup windows of their own) are left.
  std::vector<std::string> left;
  for (QWidget* widget : QApplication::topLevelWidgets()) left.push_back(widget->metaObject()->className());
  // Qt promises no order for its top-level widgets, so the names are sorted. Capitals come first,
  // which puts the two QMenu entries before qtbackend::FrameWindow.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"QMenu", "QMenu", "qtbackend::FrameWindow"}));
}

}  // namespace
}  // namespace desktoptest
