// The main window on the Qt back end: its frame, speak button, title, context menu, close and minimize.
#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidgetAction>

#include "resources/resources.h"
#include "tests/platform/desktop/qt/desktop_support.h"

namespace desktoptest {
namespace {

// Drives the main window's real Qt widgets and then checks what reached the core, and also sets
// core state and checks the widgets. Tests that need events queue their steps with `backend.Then`
// before calling `RunMessageLoop`, which blocks while the steps run in order. `Recorded()` then
// holds the commands that arrived: button presses as window commands, menu choices and closing as
// system commands. A loop ends through a queued `PostQuitMessage` or because the window was
// destroyed. The value 201 has to equal the id under which the speak button reports its clicks.
constexpr int kSpeakId = 201;

class MainWindowTest : public DesktopTest {};

TEST_F(MainWindowTest, HasAFixedClientAreaFilledByTheSpeakButton) {
  HWND speak = nullptr;
  HWND main = CreateMainWindow(&speak);
  QWidget* frame = WidgetOf(main);
  QWidget* button = WidgetOf(speak);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(frame->isWindow());
  EXPECT_TRUE(frame->isVisible());
  // 220 x 28 as the program asks, wider when the title needs it (below).
  EXPECT_GE(frame->width(), 220);
  EXPECT_EQ(frame->height(), 28);
  EXPECT_EQ(frame->minimumSize(), frame->size()) << "not resizable";
  EXPECT_EQ(frame->maximumSize(), frame->size()) << "not resizable";
  EXPECT_EQ(button->parentWidget(), frame);
  // A child's geometry is relative to its parent, so origin (0, 0) and the frame's size mean that
  // the button covers the whole client area.
  EXPECT_EQ(button->geometry(), QRect(QPoint(0, 0), frame->size()));
  EXPECT_NE(qobject_cast<QPushButton*>(button), nullptr);
  EXPECT_EQ(static_cast<QPushButton*>(button)->text(), QStringLiteral("What's the time?"));
}

TEST_F(MainWindowTest, HasAMinimizeButtonAndNoMaximizeButton) {
  HWND main = CreateMainWindow();
  // The hints are tested bit by bit because the flags also carry the window type and other hints.
  Qt::WindowFlags flags = WidgetOf(main)->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

TEST_F(MainWindowTest, UsesTheClassIcon) {
  HWND main = CreateMainWindow();
  QIcon icon = WidgetOf(main)->windowIcon();
  ASSERT_FALSE(icon.isNull());
  // An icon can be non-null and still have nothing to draw, for instance when its file cannot be
  // read, so a real pixmap is requested.
  EXPECT_FALSE(icon.pixmap(32, 32).isNull());
}

// The program's texts are UTF-8; the screen shows them as such.
TEST_F(MainWindowTest, TitleAndButtonTextsAreConvertedFromTheProgramCodePage) {
  HWND speak = nullptr;
  HWND main = CreateMainWindow(&speak);
  // In UTF-8 the euro sign takes three bytes and the a-umlaut below two. A conversion byte by byte
  // would show several wrong characters for each.
  SetWindowText(main, " 09:05  03/05/97 \u20AC");
  SetWindowText(speak, "Wie sp\u00E4t ist es?");
  EXPECT_EQ(WidgetOf(main)->windowTitle(), QString::fromUtf8(" 09:05  03/05/97 \u20AC"));
  EXPECT_EQ(static_cast<QPushButton*>(WidgetOf(speak))->text(), QString::fromUtf8("Wie sp\u00E4t ist es?"));
}

TEST_F(MainWindowTest, SpeakButtonDescribesTheTimeInTheTitle) {
  HWND speak = nullptr;
  HWND main = CreateMainWindow(&speak);
  SetWindowText(main, " 09:05  03/05/97");
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(WidgetOf(speak));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("What's the time?"));
  // The description drops the caption's leading blank but keeps the two blanks between time and
  // date.
  EXPECT_EQ(button->text(QAccessible::Description), QStringLiteral("09:05  03/05/97"));
  SetWindowText(main, " 09:06  03/05/97");
  // The same interface object is asked again, so a description fixed when the object was made
  // would still say 09:05 here.
  EXPECT_EQ(button->text(QAccessible::Description), QStringLiteral("09:06  03/05/97"));
}

TEST_F(MainWindowTest, IsAFrameNamedByItsTitle) {
  HWND main = CreateMainWindow();
  SetWindowText(main, " 09:05 am 03/05/97");
  QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(WidgetOf(main));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->role(), QAccessible::Window);
  // Unlike the button's description, the frame's name keeps the leading blank of the caption.
  EXPECT_EQ(frame->text(QAccessible::Name), QStringLiteral(" 09:05 am 03/05/97"));
}

// A title bar shows its window manager's buttons beside the title: the window is wide
// enough for both with the longest clock, and for every shorter one. It keeps its
// height, never narrows again, and the speak button fills it.
TEST_F(MainWindowTest, WidensForItsTitleKeepingItsHeightAndTheButtonFillingIt) {
  HWND speak = nullptr;
  HWND main = CreateMainWindow(&speak);
  QWidget* frame = WidgetOf(main);
  QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  // Bold text is usually the wider, so room measured in bold also covers a title bar that draws
  // its title in the plain weight.
  titleFont.setBold(true);
  QFontMetrics metrics(titleFont);
  // The captions grow from the bare time to time with date, and the last is short again, so the
  // loop also covers a long title followed by a short one.
  const char* captions[] = {" 09:05", " 12:00 pm", " 12:58 pm 28.12.26", " 12:58 pm 26-12-28", " 12:58 pm 12/28/26",
                            " 10:10"};
  int widest = 0;
  for (const char* caption : captions) {
    SetWindowText(main, caption);
    int text = metrics.horizontalAdvance(QString::fromLatin1(caption).trimmed());
    widest = std::max(widest, text);
    // The bound uses the widest text so far, not the current one. With a widest text of 180 pixels
    // and a font height of 16, the frame must be at least 180 + 4 * 16 = 244 wide, and " 10:10" at
    // the end must still meet that bound.
    EXPECT_GE(frame->width(), widest + 4 * metrics.height()) << caption << ": room for the text and the buttons";
    EXPECT_EQ(frame->height(), 28) << caption;
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize()) << "not resizable";
    // The button has to be resized together with the frame; otherwise a widened window would show
    // a bare strip beside it.
    EXPECT_EQ(WidgetOf(speak)->geometry(), QRect(QPoint(0, 0), frame->size())) << caption;
  }
  // Taken after the longest captions have been set, so this is the width that the short title must
  // leave alone.
  int wide = frame->width();
  SetWindowText(main, " 1:00");
  EXPECT_EQ(frame->width(), wide) << "a shorter title leaves the width";
}

TEST_F(MainWindowTest, ClickOnTheSpeakButtonSendsOneClickCommand) {
  HWND speak = nullptr;
  CreateMainWindow(&speak);
  // The lambda may capture locals by reference because it runs inside `RunMessageLoop`, while this
  // function is still active.
  backend.Then([&] { ClickWidget(WidgetOf(speak)); });
  backend.Then([] { PostQuitMessage(0); });
  RunMessageLoop();
  // Comparing the whole list also catches a press and a release that each send a command, where
  // one click must give one entry.
  EXPECT_EQ(Recorded().windowCommands, (std::vector<Command>{{kSpeakId, BN_CLICKED}}));
  EXPECT_EQ(GetFocus(), speak) << "a clicked button takes the focus";
}

// Activating the window puts the focus on its button, and the core follows, so
// that a keyboard user can press it without a mouse.
TEST_F(MainWindowTest, SpaceAndEnterPressTheFocusedSpeakButton) {
  HWND speak = nullptr;
  HWND main = CreateMainWindow(&speak);
  // Activation has a step to itself because the focus change follows as an event; the next step
  // can then rely on it.
  backend.Then([&] { WidgetOf(main)->activateWindow(); });
  backend.Then([&] {
    // Core and Qt each keep their own idea of the focus, so both are compared. If they differed,
    // the key could reach Qt's button while the core took another window for the focused one.
    EXPECT_EQ(GetFocus(), speak);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(speak));
    // The helper gets the main window, not the button, so the press depends on the focus being on
    // the button.
    PressKey(main, Qt::Key_Space);
  });
  backend.Then([&] { PressKey(main, Qt::Key_Return); });
  backend.Then([] { PostQuitMessage(0); });
  RunMessageLoop();
  EXPECT_EQ(Recorded().windowCommands, (std::vector<Command>{{kSpeakId, BN_CLICKED}, {kSpeakId, BN_CLICKED}}));
}

// A button that asks is told where the pointer and the keyboard focus are, so that
// its program can get ready for a press. (One that does not ask is told nothing: the
// click above records its click alone.)
TEST_F(MainWindowTest, ANotifyingButtonHearsOfThePointerAndTheFocus) {
  HWND speak = nullptr;
  HWND main = CreateMainWindow(&speak, BS_PUSHBUTTON | BS_NOTIFY);
  // The last notice of each kind the button's parent was given (Qt may say a thing
  // twice: a window shown under the pointer is entered by itself).
  auto last = [](WORD first, WORD second) {
    WORD code = 0xFFFF;
    for (const Command& c : Recorded().windowCommands)
      if (c.id == kSpeakId && (c.code == first || c.code == second)) code = c.code;
    return code;
  };
  backend.Then([&] {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(WidgetOf(speak), &enter);
  });
  backend.Then([&] {
    EXPECT_EQ(last(BN_POINTERENTER, BN_POINTERLEAVE), BN_POINTERENTER);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(WidgetOf(speak), &leave);
  });
  backend.Then([&] {
    EXPECT_EQ(last(BN_POINTERENTER, BN_POINTERLEAVE), BN_POINTERLEAVE);
    WidgetOf(main)->activateWindow();
  });
  backend.Then([&] {
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(speak));
    EXPECT_EQ(last(BN_SETFOCUS, BN_KILLFOCUS), BN_SETFOCUS);
    WidgetOf(speak)->clearFocus();
  });
  backend.Then([&] { EXPECT_EQ(last(BN_SETFOCUS, BN_KILLFOCUS), BN_KILLFOCUS); });
  backend.Then([] { PostQuitMessage(0); });
  RunMessageLoop();
  for (const Command& c : Recorded().windowCommands) EXPECT_NE(c.code, BN_CLICKED) << "nothing was pressed";
}

// Escape, which no control of the main window takes, reaches its procedure (where it
// snoozes a ringing alarm) and presses nothing.
TEST_F(MainWindowTest, EscapeReachesTheWindowProcedureAndPressesNothing) {
  HWND speak = nullptr;
  HWND main = CreateMainWindow(&speak);
  backend.Then([&] { WidgetOf(main)->activateWindow(); });
  backend.Then([&] { PressKey(main, Qt::Key_Escape); });
  backend.Then([] { PostQuitMessage(0); });
  RunMessageLoop();
  EXPECT_EQ(Recorded().keys, (std::vector<WPARAM>{VK_ESCAPE}));
  EXPECT_TRUE(Recorded().windowCommands.empty());
  EXPECT_TRUE(IsWindow(main));
}

// The button is greyed while the time is spoken. Qt drops its focus then; once the
// button is enabled again, Space and Enter must reach it as before, whether it had the
// focus before it was greyed or was greyed already when the window was first
// activated (the announcement at start-up).
struct GreyedCase {
  const char* name;
  // True disables the button before the window is first activated, so it never had Qt's focus to
  // lose. False lets it gain the focus first and then lose it.
  bool greyedBeforeActivation;
  Qt::Key key;
};

class GreyedSpeakButton : public MainWindowTest, public ::testing::WithParamInterface<GreyedCase> {};

TEST_P(GreyedSpeakButton, TakesTheFocusBackAndSpeaksOnTheKeyOnceEnabledAgain) {
  const GreyedCase& c = GetParam();
  HWND speak = nullptr;
  HWND main = CreateMainWindow(&speak);
  // This runs before the loop starts, and so ahead of the activation step.
  if (c.greyedBeforeActivation) EnableWindow(speak, 0);
  backend.Then([&] { WidgetOf(main)->activateWindow(); });
  backend.Then([&] {
    if (!c.greyedBeforeActivation) {
      EXPECT_EQ(QApplication::focusWidget(), WidgetOf(speak));
      EnableWindow(speak, 0);
    }
  });
  backend.Then([&] {
    EXPECT_NE(QApplication::focusWidget(), WidgetOf(speak)) << "Qt keeps no focus on a disabled button";
    PressKey(main, c.key);  // while greyed: nothing
  });
  // Enabling is all that happens here: no click and no second activation, so the focus has to come
  // back through this call alone.
  backend.Then([&] { EnableWindow(speak, 1); });
  backend.Then([&] {
    EXPECT_EQ(GetFocus(), speak);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(speak));
    PressKey(main, c.key);
  });
  backend.Then([&] { PressKey(main, c.key); });
  backend.Then([] { PostQuitMessage(0); });
  RunMessageLoop();
  // The key is pressed three times, once while greyed and twice after enabling. Exactly two
  // commands show that the greyed press was dropped and not kept for later.
  EXPECT_EQ(Recorded().windowCommands, (std::vector<Command>{{kSpeakId, BN_CLICKED}, {kSpeakId, BN_CLICKED}}));
}

// The rows cross both focus histories with both keys. Their names become part of the test names,
// so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Keys, GreyedSpeakButton,
                         ::testing::Values(GreyedCase{"SpaceAfterAnAnnouncement", false, Qt::Key_Space},
                                           GreyedCase{"EnterAfterAnAnnouncement", false, Qt::Key_Return},
                                           GreyedCase{"SpaceAfterTheStartUpAnnouncement", true, Qt::Key_Space},
                                           GreyedCase{"EnterAfterTheStartUpAnnouncement", true, Qt::Key_Return}),
                         [](const ::testing::TestParamInfo<GreyedCase>& row) { return std::string(row.param.name); });

// Gives the main window a system menu filled as the program would fill it. The tests address
// entries by position, so a change to the order here shifts the indexes they use.
class MainWindowMenuTest : public DesktopTest {
 protected:
  HWND CreateWithSystemMenu(HWND* speak) {
    HWND main = CreateMainWindow(speak);
    // With 0 as its second argument the call gives the window's own menu for changing; a nonzero
    // value would ask for a reset to the default menu.
    HMENU menu = GetSystemMenu(main, 0);
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    // The ids do not follow the menu order: 258 comes before 257, and the expected command lists
    // below do the same.
    AppendMenu(menu, MF_STRING, 258, "&Options...");
    AppendMenu(menu, MF_STRING, 257, "&About HourHerald...");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    // For a bitmap item the text parameter carries the bitmap handle, hence the cast. The call
    // therefore passes no caption.
    AppendMenu(menu, MF_BITMAP, 260, reinterpret_cast<LPCSTR>(LoadBitmap(&kProgramResources, "ORRIN_AND_TAVIA")));
    return main;
  }
  // The menu's entries, separators as "-".
  static QStringList Entries(QMenu* menu) {
    QStringList entries;
    for (QAction* action : menu->actions()) entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return entries;
  }
};

TEST_F(MainWindowMenuTest, ContextMenuHoldsTheSystemMenuItemsInOrder) {
  HWND speak = nullptr;
  CreateWithSystemMenu(&speak);
  QMenu* menu = backend.ContextMenu();
  ASSERT_NE(menu, nullptr);
  // The five appended items take indexes 0 to 4. The separator and "&Close" after them are not
  // appended by the fixture.
  EXPECT_EQ(Entries(menu),
            (QStringList{"-", "&Options...", "&About HourHerald...", "-", "Orrin and Tavia", "-", "&Close"}));
  // Index 4 is the fifth appended item, the bitmap.
  auto* portraits = qobject_cast<QWidgetAction*>(menu->actions()[4]);
  ASSERT_NE(portraits, nullptr) << "the bitmap item shows the picture";
  ASSERT_NE(portraits->defaultWidget(), nullptr);
  EXPECT_EQ(portraits->defaultWidget()->accessibleName(), QStringLiteral("Orrin and Tavia"));
  EXPECT_GE(portraits->defaultWidget()->sizeHint().width(), 190);
  EXPECT_GE(portraits->defaultWidget()->sizeHint().height(), 111);
}

TEST_F(MainWindowMenuTest, ChoosingAnEntrySendsItsSystemCommand) {
  HWND speak = nullptr;
  HWND main = CreateWithSystemMenu(&speak);
  backend.Then([&] {
    // `actions()` returns the list by value, so the loop walks its own copy even though the last
    // entry leads to the window's closing.
    for (QAction* action : backend.ContextMenu()->actions())
      if (!action->isSeparator()) action->trigger();
  });
  // No step posts a quit message here; the loop ends because "&Close" leads to the window's
  // destruction.
  EXPECT_EQ(RunMessageLoop(), 0);
  // "Close" last: the system command whose default processing closes the window.
  EXPECT_EQ(Recorded().systemCommands, (std::vector<UINT>{258, 257, 260, static_cast<UINT>(SC_CLOSE)}));
  EXPECT_FALSE(IsWindow(main));
}

TEST_F(MainWindowMenuTest, CloseOfTheTrayMenuClosesTheWindow) {
  HWND speak = nullptr;
  HWND main = CreateWithSystemMenu(&speak);
  backend.Then([&] {
    // The entry is taken by position and its text checked before it is triggered, so a changed
    // order cannot set off a different command.
    QAction* close = backend.TrayMenu()->actions().last();
    ASSERT_EQ(close->text(), QStringLiteral("&Close"));
    close->trigger();
  });
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_EQ(Recorded().systemCommands, (std::vector<UINT>{static_cast<UINT>(SC_CLOSE)}));
  EXPECT_FALSE(IsWindow(main));
}

struct MenuKeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

// GoogleTest finds this function through the argument's namespace and uses it to show a row by
// name instead of as raw bytes. It therefore has to stay in the same namespace as the struct.
void PrintTo(const MenuKeyCase& c, std::ostream* out) { *out << c.name; }

class MenuKeyTest : public MainWindowMenuTest, public ::testing::WithParamInterface<MenuKeyCase> {};

TEST_P(MenuKeyTest, OpensTheContextMenuAndEnterChoosesTheFirstCommand) {
  HWND speak = nullptr;
  HWND main = CreateWithSystemMenu(&speak);
  backend.Then([&] { WidgetOf(main)->activateWindow(); });
  backend.Then([&] { PressKey(main, GetParam().key, GetParam().modifiers); });
  backend.Then([&] {
    QMenu* menu = backend.ContextMenu();
    ASSERT_TRUE(menu->isVisible());
    ASSERT_NE(menu->activeAction(), nullptr);
    // The menu begins with a separator, so the entry selected on opening is the second one.
    EXPECT_EQ(menu->activeAction()->text(), QStringLiteral("&Options..."));
    // The key goes to the menu itself, since an open popup takes the keyboard in place of the
    // window behind it.
    QTest::keyClick(menu, Qt::Key_Return);
  });
  backend.Then([&] {
    EXPECT_FALSE(backend.ContextMenu()->isVisible());
    PostQuitMessage(0);
  });
  RunMessageLoop();
  EXPECT_EQ(Recorded().systemCommands, (std::vector<UINT>{258}));
  EXPECT_TRUE(Recorded().windowCommands.empty()) << "the key must not also press the button";
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuKeyTest,
                         ::testing::Values(MenuKeyCase{"MenuKey", Qt::Key_Menu, Qt::NoModifier},
                                           MenuKeyCase{"ShiftF10", Qt::Key_F10, Qt::ShiftModifier}),
                         [](const ::testing::TestParamInfo<MenuKeyCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(MainWindowMenuTest, RightClickOpensTheContextMenuWithoutPressingTheButton) {
  HWND speak = nullptr;
  HWND main = CreateWithSystemMenu(&speak);
  backend.Then([&] {
    QWidget* button = WidgetOf(speak);
    QWidget* frame = button->window();
    // The click is sent to the native window, not straight to the button, so that Qt finds the
    // widget under the point and raises the context-menu event as for a real mouse. The position
    // must therefore be in the frame's coordinates.
    QTest::mouseClick(frame->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      button->mapTo(frame, button->rect().center()));
  });
  backend.Then([&] {
    EXPECT_TRUE(backend.ContextMenu()->isVisible());
    // The menu is hidden before quitting so that no open popup outlasts the loop.
    backend.ContextMenu()->hide();
    PostQuitMessage(0);
  });
  RunMessageLoop();
  EXPECT_TRUE(Recorded().windowCommands.empty());
  EXPECT_TRUE(IsWindow(main));
}

TEST_F(MainWindowMenuTest, TheBitmapEntryChosenWithTheMouseSendsItsCommand) {
  HWND speak = nullptr;
  HWND main = CreateWithSystemMenu(&speak);
  backend.Then([&] {
    QWidget* frame = WidgetOf(main);
    // `popup` returns at once, where `exec` would block, so the following step can click in the
    // open menu.
    backend.ContextMenu()->popup(frame->mapToGlobal(QPoint(10, 10)));
  });
  backend.Then([&] {
    auto* portraits = qobject_cast<QWidgetAction*>(backend.ContextMenu()->actions()[4]);
    ASSERT_NE(portraits, nullptr);
    QWidget* picture = portraits->defaultWidget();
    ASSERT_TRUE(picture->isVisible());
    // The click lands on the widget inside the entry, not on the menu. It has to be passed on for
    // the command to be sent and the menu to close.
    QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, picture->rect().center());
  });
  backend.Then([&] {
    EXPECT_FALSE(backend.ContextMenu()->isVisible());
    PostQuitMessage(0);
  });
  RunMessageLoop();
  EXPECT_EQ(Recorded().systemCommands, (std::vector<UINT>{260}));
}

// The tray menu asks the speak button's question and offers the same commands; it
// is there whether or not the desktop has a tray to show it in.
TEST_F(MainWindowMenuTest, TrayMenuAsksTheQuestionAndOffersTheCommands) {
  HWND speak = nullptr;
  CreateWithSystemMenu(&speak);
  QMenu* menu = backend.TrayMenu();
  ASSERT_NE(menu, nullptr);
  // The question and a separator come before the context menu's entries, so every index moves up
  // by two: "&Options..." from 1 to 3, the portraits from 4 to 6. The two separators in a row are
  // the added one and the system menu's own first item.
  EXPECT_EQ(Entries(menu), (QStringList{"What's the time?", "-", "-", "&Options...", "&About HourHerald...", "-",
                                        "Orrin and Tavia", "-", "&Close"}));
  EXPECT_FALSE(menu->actions()[6]->icon().isNull()) << "the portraits as the entry's icon";
  SetWindowText(speak, "Wie sp\u00E4t ist es?");
  // A new button text must reach the entry in the menu that already exists.
  EXPECT_EQ(menu->actions().first()->text(), QString::fromUtf8("Wie sp\u00E4t ist es?"));
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    EXPECT_EQ(backend.TrayIcon(), nullptr);
  }
  backend.Then([&] {
    menu->actions().first()->trigger();
    menu->actions()[3]->trigger();
  });
  backend.Then([] { PostQuitMessage(0); });
  RunMessageLoop();
  // The question arrives as a click of the speak button, whereas "&Options..." arrives as a system
  // command.
  EXPECT_EQ(Recorded().windowCommands, (std::vector<Command>{{kSpeakId, BN_CLICKED}}));
  EXPECT_EQ(Recorded().systemCommands, (std::vector<UINT>{258}));
}

// The system menu's command that does what the window's button does (its resource
// record's twin: "Stop alarm" while the alarm repeats) is offered once in the tray
// menu, by the button's entry, whatever language the button speaks.
TEST_F(MainWindowMenuTest, TrayMenuOffersTheButtonsTwinCommandOnce) {
  HWND speak = nullptr;
  HWND main = CreateWithSystemMenu(&speak);
  const MainWindowResource& record = kProgramResources.mainWindow;
  InsertMenu(GetSystemMenu(main, 0), 0, MF_BYPOSITION | MF_STRING, record.buttonTwin, "&Stop alarm");
  SetWindowText(speak, "Alarm beenden");
  QMenu* tray = backend.TrayMenu();
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(Entries(tray), (QStringList{"Alarm beenden", "-", "-", "&Options...", "&About HourHerald...", "-",
                                        "Orrin and Tavia", "-", "&Close"}));
  EXPECT_EQ(Entries(backend.ContextMenu()).first(), QStringLiteral("&Stop alarm")) << "the context menu keeps it";
  backend.Then([&] {
    tray->actions().first()->trigger();
    PostQuitMessage(0);
  });
  RunMessageLoop();
  EXPECT_EQ(Recorded().windowCommands, (std::vector<Command>{{record.buttonId, BN_CLICKED}}))
      << "the entry clicks the button";
  EXPECT_TRUE(Recorded().systemCommands.empty());
}

// Qt's close is not acted upon: the core sends SC_CLOSE, the window procedure's
// default processing destroys the window, and its WM_DESTROY posts the quit message.
TEST_F(MainWindowTest, TitleBarCloseGoesThroughTheWindowProcedure) {
  HWND speak = nullptr;
  HWND main = CreateMainWindow(&speak);
  // `QPointer` turns null when its widget is deleted, so the test can ask about the frame later
  // without touching a dead object.
  QPointer<QWidget> frame = WidgetOf(main);
  backend.Then([&] {
    frame->close();
    EXPECT_TRUE(IsWindow(main)) << "only the core destroys the window";
  });
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_EQ(Recorded().systemCommands, (std::vector<UINT>{static_cast<UINT>(SC_CLOSE)}));
  EXPECT_FALSE(IsWindow(main));
  // The core's window is already gone at this point; pending widget deletions are carried out
  // before the pointer is checked.
  backend.FlushDeletions();
  EXPECT_TRUE(frame.isNull());
  EXPECT_EQ(backend.ContextMenu(), nullptr);
}

TEST_F(MainWindowTest, MinimizingIsReportedToTheCore) {
  HWND main = CreateMainWindow();
  backend.Then([&] { WidgetOf(main)->showMinimized(); });
  backend.Then([&] {
    // `minimized` is the core's own record. It is read one step after the widget call, once the
    // state change has been delivered.
    EXPECT_TRUE(main->minimized);
    WidgetOf(main)->showNormal();
  });
  backend.Then([&] {
    EXPECT_FALSE(main->minimized);
    PostQuitMessage(0);
  });
  RunMessageLoop();
}

TEST_F(MainWindowTest, SystemCommandMinimizeMinimizesTheWidget) {
  HWND main = CreateMainWindow();
  // This is the opposite direction, from core to widget. `SendMessage` returns after the message
  // has been handled, so no loop is needed.
  SendMessage(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(WidgetOf(main)->isMinimized());
}

}  // namespace
}  // namespace desktoptest
