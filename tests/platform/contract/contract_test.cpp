// What the program relies on from the platform, checked against each back end alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/backend.h"
#include "platform/input.h"
#include "platform/inspection.h"
#include "platform/resource_types.h"
#include "tests/platform/contract/contract_backend.h"

namespace {

// A probe window that records what it is sent and runs scheduled actions on timers.
struct Probe {
  Backend* clock = nullptr;                                     // the back end whose time the messages are stamped with
  std::vector<MSG> messages;                                    // `time`: the back end's milliseconds when it came
  std::vector<std::pair<UINT, std::function<void()>>> actions;  // timer id -> action
};
Probe* g_probe = nullptr;
constexpr UINT kStopTimer = 99;
// The longest a scripted run may take; runs that script a dialog end when it is over.
constexpr UINT kLimitMs = 10'000;

LRESULT ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_probe) {
    DWORD at = g_probe->clock ? static_cast<DWORD>(g_probe->clock->MonotonicMs()) : 0;
    g_probe->messages.push_back(MSG{hwnd, message, wParam, lParam, at});
  }
  if (message == WM_TIMER) {
    if (wParam == kStopTimer) {
      KillTimer(hwnd, kStopTimer);
      PostQuitMessage(0);
      return 0;
    }
    // An action may schedule more actions, which can move the list: find it by index
    // and run a copy, touching the list no more afterwards.
    for (size_t i = 0; i < g_probe->actions.size(); ++i) {
      if (g_probe->actions[i].first != wParam) continue;
      KillTimer(hwnd, g_probe->actions[i].first);
      auto run = g_probe->actions[i].second;
      run();
      break;
    }
    return 0;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// A small dialog: an edit, an auto check box, two radio groups, a push button with
// the cancel id, a disabled button and the default OK button.
const ControlTemplate kControls[] = {
    {"STATIC", "&Name", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 4, 4, 30, 8},
    {"EDIT", "", 100, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 40, 4, 60, 12},
    {"BUTTON", "&Check", 101, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 4, 20, 60, 10},
    {"BUTTON", "Red", 102, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, 4, 32, 40, 10},
    {"BUTTON", "Green", 103, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 4, 42, 40, 10},
    {"BUTTON", "Small", 104, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP, 50, 32, 40, 10},
    {"BUTTON", "Large", 105, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 50, 42, 40, 10},
    {"EDIT", "", 106, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_GROUP, 40, 56, 60, 12},
    {"BUTTON", "&Browse", IDCANCEL, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 4, 72, 40, 14},
    {"BUTTON", "Off", 107, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 50, 72, 40, 14},
    {"BUTTON", "OK", IDOK, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 100, 72, 40, 14},
};
const DialogTemplate kDialogs[] = {
    {"PROBE", "Probe", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME, 10, 10, 150, 90, "MS Sans Serif", 8,
     kControls, static_cast<int>(sizeof kControls / sizeof kControls[0])},
};
const StringResource kStrings[] = {{1, "One"}, {2, "Two\nlines"}};
const ProgramResources kResources = {"Probe", kStrings, 2, kDialogs, 1, nullptr, 0};

struct Command {
  int id;
  WORD code;
};
std::vector<Command> g_commands;
std::function<void(HWND)> g_onInit;

BOOL ProbeDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    if (!g_onInit) return 1;  // the dialog manager focuses the first tab stop
    g_onInit(dialog);
    return 0;  // the procedure has set the focus itself
  }
  if (message == WM_COMMAND) {
    g_commands.push_back(Command{static_cast<int>(wParam), HIWORD(lParam)});
    if (wParam == IDOK) EndDialog(dialog, 7);
    return 1;
  }
  return 0;
}

class Contract : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = MakeContractBackend();
    InstallBackend(backend.get());
    ResetPlatform();
    probe.clock = backend.get();
    g_probe = &probe;
    g_commands.clear();
    g_onInit = nullptr;
    WNDCLASS wc{};
    wc.lpfnWndProc = ProbeProc;
    wc.lpszClassName = "Probe";
    ASSERT_NE(RegisterClass(&wc), 0);
    window = CreateWindow("Probe", "Probe", WS_OVERLAPPED | WS_CAPTION, 0, 0, 200, 100, nullptr, nullptr, &kResources,
                          nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
  }
  void TearDown() override {
    if (IsWindow(window)) DestroyWindow(window);
    ResetPlatform();
    g_probe = nullptr;
    InstallBackend(nullptr);
  }
  // Runs `action` after `ms` inside the message loop.
  void After(UINT ms, std::function<void()> action) {
    UINT id = static_cast<UINT>(1000 + probe.actions.size());
    probe.actions.emplace_back(id, std::move(action));
    ASSERT_NE(SetTimer(window, id, ms, nullptr), 0u);
  }
  // Opens the probe dialog and runs `steps` in it one after the other: each starts
  // once the input of the one before has been handled (input is queued ahead of
  // timers), so no step can overtake another however slow the machine is. The run
  // ends when the dialog does.
  void InDialog(std::vector<std::function<void()>> steps) {
    auto remaining = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [this, remaining, next](size_t i) {
      if (i >= remaining->size()) return;
      After(10, [remaining, next, i] {
        (*remaining)[i]();
        (*next)(i + 1);
      });
    };
    After(20, [this, next] {
      (*next)(0);
      RunDialog();
      PostQuitMessage(0);
    });
    RunFor(kLimitMs);
    *next = nullptr;  // breaks the cycle between the step function and itself
  }
  // Runs the message loop for `ms`.
  void RunFor(UINT ms) {
    SetTimer(window, kStopTimer, ms, nullptr);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  int TimerCount(UINT id) const {
    int n = 0;
    for (const MSG& m : probe.messages)
      if (m.message == WM_TIMER && m.wParam == id) ++n;
    return n;
  }
  int RunDialog() { return DialogBox(&kResources, "PROBE", window, ProbeDialog); }
  // Ids of the button commands, in order (edit notifications left out).
  std::vector<int> Clicks() const {
    std::vector<int> ids;
    for (const Command& c : g_commands)
      if (c.code == BN_CLICKED) ids.push_back(c.id);
    return ids;
  }
  bool HasCommand(int id, WORD code) const {
    for (const Command& c : g_commands)
      if (c.id == id && c.code == code) return true;
    return false;
  }

  std::unique_ptr<Backend> backend;
  Probe probe;
  HWND window = nullptr;
};

TEST_F(Contract, TimerMessagesCarryTheirIdAndSettingAgainReplacesTheElapse) {
  ASSERT_EQ(SetTimer(window, 5, 10, nullptr), 5u);
  ASSERT_EQ(SetTimer(window, 5, 1000, nullptr), 5u);  // replaces 10 ms
  RunFor(500);
  EXPECT_EQ(TimerCount(5), 0);
  EXPECT_EQ(TimerElapse(window, 5), 1000u);
  EXPECT_EQ(KillTimer(window, 5), 1);
  EXPECT_EQ(TimerElapse(window, 5), 0u);
}

// A minute timer comes as the wall clock begins each minute; a change of the clock
// is told first (WM_TIMECHANGE), and the timer comes at once after it.
TEST_F(Contract, AMinuteTimerComesAtOnceAfterTheClockIsChangedAndTheChangeIsToldFirst) {
  ASSERT_EQ(SetMinuteTimer(window, 9), 9u);
  DWORD changedAt = 0;
  After(30, [&] {
    changedAt = static_cast<DWORD>(backend->MonotonicMs());
    WallClockChanged();
  });
  RunFor(300);
  size_t change = probe.messages.size(), tick = probe.messages.size();
  for (size_t i = 0; i < probe.messages.size(); ++i) {
    const MSG& m = probe.messages[i];
    if (m.message == WM_TIMECHANGE && change == probe.messages.size()) change = i;
    if (m.message == WM_TIMER && m.wParam == 9 && i > change && tick == probe.messages.size()) tick = i;
  }
  ASSERT_LT(change, probe.messages.size()) << "no WM_TIMECHANGE";
  ASSERT_LT(tick, probe.messages.size()) << "the minute timer did not come after the change";
  EXPECT_LE(probe.messages[tick].time - changedAt, 100u);
  EXPECT_EQ(TimerElapse(window, 9), MINUTE_TIMER_ELAPSE);
  EXPECT_EQ(KillTimer(window, 9), 1);
}

TEST_F(Contract, AMinuteTimerComesAtTheStartOfEachMinuteOfTheWallClock) {
  if (ContractBackendIsRealTime()) GTEST_SKIP() << "minutes of virtual time only";
  // The simulation starts at 12:00:00; the timer is set at 12:00:10.
  After(10'000, [this] { SetMinuteTimer(window, 9); });
  RunFor(200'000);
  std::vector<DWORD> times;
  for (const MSG& m : probe.messages)
    if (m.message == WM_TIMER && m.wParam == 9) times.push_back(m.time);
  EXPECT_EQ(times, (std::vector<DWORD>{60'000, 120'000, 180'000}));
}

// A minute's lead timer exists only while the device has a start lead; it is
// replaced and killed as any timer.
TEST_F(Contract, AMinuteLeadTimerIsSetOnlyForADeviceWithAStartLead) {
  SetContractDeviceStartLead(*backend, 0);
  EXPECT_EQ(SetMinuteLeadTimer(window, 11), 0u);
  EXPECT_EQ(TimerElapse(window, 11), 0u);
  SetContractDeviceStartLead(*backend, 40);
  EXPECT_EQ(SetMinuteLeadTimer(window, 11), 11u);
  EXPECT_EQ(TimerElapse(window, 11), MINUTE_LEAD_TIMER_ELAPSE);
  EXPECT_EQ(KillTimer(window, 11), 1);
  EXPECT_EQ(TimerElapse(window, 11), 0u);
  SetContractDeviceStartLead(*backend, 0);
}

// It comes once, the lead before the next minute, or at once when set inside the lead.
TEST_F(Contract, AMinuteLeadTimerComesOnceTheLeadBeforeTheNextMinute) {
  if (ContractBackendIsRealTime()) GTEST_SKIP() << "minutes of virtual time only";
  SetContractDeviceStartLead(*backend, 40);
  // The simulation starts at 12:00:00.
  After(10'000, [this] { SetMinuteLeadTimer(window, 11); });
  After(119'980, [this] { SetMinuteLeadTimer(window, 12); });
  RunFor(200'000);
  SetContractDeviceStartLead(*backend, 0);
  std::vector<std::pair<WPARAM, DWORD>> times;
  for (const MSG& m : probe.messages)
    if (m.message == WM_TIMER && (m.wParam == 11 || m.wParam == 12)) times.emplace_back(m.wParam, m.time);
  EXPECT_EQ(times, (std::vector<std::pair<WPARAM, DWORD>>{{11, 59'960}, {12, 119'980}}));
}

// A timer is due its interval after the tick before, so a coarse timer (15 ms, or
// even 5 ms) never gives two ticks 2 ms or less apart. Real time on a loaded machine
// loses many ticks, but a 1 ms timer still gives such close pairs whenever the
// process holds a core; virtual time loses none.
TEST_F(Contract, AFastTimerTicksRoughlyEveryMillisecond) {
  SetTimer(window, 6, 1, nullptr);
  RunFor(1000);
  std::vector<DWORD> times;
  for (const MSG& m : probe.messages)
    if (m.message == WM_TIMER && m.wParam == 6) times.push_back(m.time);
  int close = 0;
  for (size_t i = 1; i < times.size(); ++i)
    if (times[i] - times[i - 1] <= 2) ++close;
  std::printf("%zu ticks of 1 ms in 1000 ms, %d within 2 ms of the one before\n", times.size(), close);
  EXPECT_GE(close, ContractBackendIsRealTime() ? 50 : 995) << close << " close pairs in " << times.size() << " ticks";
  EXPECT_GE(times.size(), ContractBackendIsRealTime() ? 50u : 995u);
  EXPECT_LE(times.size(), 1001u);
}

TEST_F(Contract, PostedMessagesArriveInOrderBeforeTimers) {
  SetTimer(window, 7, 1, nullptr);
  After(20, [this] {
    PostMessage(window, WM_USER + 1, 1, 0);
    PostMessage(window, WM_USER + 2, 2, 0);
  });
  RunFor(60);
  std::vector<UINT> seen;
  for (const MSG& m : probe.messages)
    if (m.message == WM_USER + 1 || m.message == WM_USER + 2) seen.push_back(m.message);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
}

TEST_F(Contract, AMessageBoxKeepsDispatchingTimers) {
  SetTimer(window, 8, 10, nullptr);
  int ticksBefore = -1, ticksAfter = -1;
  After(50, [&] {
    ticksBefore = TimerCount(8);
    After(200, [&] {
      ASSERT_EQ(OpenMessageBoxes().size(), 1u);
      EXPECT_EQ(OpenMessageBoxes()[0]->text, "Two\nlines");
      CloseMessageBox(OpenMessageBoxes()[0]);
    });
    char text[222];
    LoadString(&kResources, 2, text, sizeof text);
    EXPECT_EQ(MessageBox(window, text, "Probe", MB_OK | MB_ICONEXCLAMATION), IDOK);
    ticksAfter = TimerCount(8);
    PostQuitMessage(0);
  });
  RunFor(kLimitMs);
  // The box was closed by a timer action, so timers ran under it; the other timer
  // ticked too (how often depends on how long the box took to draw).
  EXPECT_GE(ticksAfter - ticksBefore, ContractBackendIsRealTime() ? 1 : 20) << "ticks went on under the box";
  EXPECT_TRUE(OpenMessageBoxes().empty());
}

TEST_F(Contract, ADialogRunsModallyDispatchingTimersUntilEnded) {
  SetTimer(window, 9, 10, nullptr);
  int result = 0, ticksDuring = 0;
  After(30, [&] {
    int before = TimerCount(9);
    After(200, [&] {
      ticksDuring = TimerCount(9) - before;
      InputClick(GetDlgItem(ActiveWindow(), IDOK));
    });
    result = RunDialog();
    PostQuitMessage(0);
  });
  RunFor(kLimitMs);
  EXPECT_EQ(result, 7);
  EXPECT_GE(ticksDuring, ContractBackendIsRealTime() ? 1 : 20);
  EXPECT_TRUE(HasCommand(IDOK, BN_CLICKED));
}

TEST_F(Contract, EnterGivesTheDefaultIdAndEscapeTheCancelId) {
  InDialog({
      [] { InputKey(ActiveWindow(), VK_ESCAPE); },
      [] { InputKey(ActiveWindow(), VK_RETURN); },
  });
  EXPECT_EQ(Clicks(), (std::vector<int>{IDCANCEL, IDOK}));
}

TEST_F(Contract, EnterOnAFocusedPushButtonPressesThatButton) {
  g_onInit = [](HWND dialog) { SetFocus(GetDlgItem(dialog, IDCANCEL)); };
  InDialog({
      [] { InputKey(ActiveWindow(), VK_RETURN); },
      [] { InputClick(GetDlgItem(ActiveWindow(), IDOK)); },
  });
  EXPECT_EQ(Clicks(), (std::vector<int>{IDCANCEL, IDOK}));
}

TEST_F(Contract, LeavingAnEditBoxNotifiesItsParent) {
  int focusAtStart = 0;  // an id: the dialog's windows are gone after the run
  InDialog({
      [&] {
        focusAtStart = GetFocus() ? GetFocus()->id : 0;
        InputEditText(GetDlgItem(ActiveWindow(), 100), "typed");
      },
      [] { InputKey(ActiveWindow(), VK_TAB); },
      [] {
        char text[32] = "";
        SendDlgItemMessage(ActiveWindow(), 100, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(text, "typed");
        EXPECT_EQ(GetFocus(), GetDlgItem(ActiveWindow(), 101));
        InputClick(GetDlgItem(ActiveWindow(), IDOK));
      },
  });
  EXPECT_EQ(focusAtStart, 100) << "the first tab stop has the focus";
  EXPECT_TRUE(HasCommand(100, EN_KILLFOCUS));
  EXPECT_TRUE(HasCommand(100, EN_CHANGE));
}

TEST_F(Contract, TabOrderFollowsTheTemplateAndSkipsDisabledControls) {
  std::vector<int> order;
  std::vector<std::function<void()>> steps;
  for (int i = 0; i < 6; ++i) {
    steps.push_back([] { InputKey(ActiveWindow(), VK_TAB); });
    steps.push_back([&] { order.push_back(GetFocus() ? GetFocus()->id : 0); });
  }
  steps.push_back([] { InputClick(GetDlgItem(ActiveWindow(), IDOK)); });
  InDialog(steps);
  EXPECT_EQ(order, (std::vector<int>{101, 106, IDCANCEL, IDOK, 100, 101}));
}

TEST_F(Contract, AutoRadioButtonsUncheckTheirGroupAndCheckBoxesToggle) {
  std::vector<int> checks;
  auto state = [&] {
    HWND d = ActiveWindow();
    for (int id : {101, 102, 103, 104, 105})
      checks.push_back(static_cast<int>(SendDlgItemMessage(d, id, BM_GETCHECK, 0, 0)));
  };
  auto click = [](int id) { return [id] { InputClick(GetDlgItem(ActiveWindow(), id)); }; };
  InDialog({
      click(102),
      click(105),
      click(103),
      click(101),
      state,
      [] { InputKey(ActiveWindow(), 'c', KeyAlt); },  // the mnemonic toggles it back
      state,
      click(IDOK),
  });
  EXPECT_EQ(checks, (std::vector<int>{1, 0, 1, 0, 1, /* after Alt+C */ 0, 0, 1, 0, 1}));
  EXPECT_TRUE(HasCommand(102, BN_CLICKED));
}

TEST_F(Contract, ALabelMnemonicFocusesItsControlAndNeverPressesAnother) {
  int focusAfterLabel = 0, focusWhenDisabled = 0;  // ids: the windows are gone after the run
  InDialog({
      [] { SetFocus(GetDlgItem(ActiveWindow(), IDOK)); },
      [] { InputKey(ActiveWindow(), 'n', KeyAlt); },
      [&] {
        focusAfterLabel = GetFocus() ? GetFocus()->id : 0;
        SetFocus(GetDlgItem(ActiveWindow(), IDOK));
        EnableWindow(GetDlgItem(ActiveWindow(), 100), 0);
      },
      [] { InputKey(ActiveWindow(), 'n', KeyAlt); },
      [&] {
        focusWhenDisabled = GetFocus() ? GetFocus()->id : 0;
        InputClick(GetDlgItem(ActiveWindow(), IDOK));
      },
  });
  EXPECT_EQ(focusAfterLabel, 100);
  EXPECT_EQ(focusWhenDisabled, IDOK) << "the label of a disabled edit box selects nothing";
  EXPECT_EQ(Clicks(), (std::vector<int>{IDOK}));
}

TEST_F(Contract, DisabledControlsTakeNoInput) {
  InDialog({
      [] {
        EnableWindow(GetDlgItem(ActiveWindow(), 101), 0);
        EnableWindow(GetDlgItem(ActiveWindow(), IDCANCEL), 0);
      },
      [] { InputClick(GetDlgItem(ActiveWindow(), 107)); },
      [] { InputClick(GetDlgItem(ActiveWindow(), 101)); },
      [] { InputEditText(GetDlgItem(ActiveWindow(), 101), "x"); },
      [] { InputKey(ActiveWindow(), VK_ESCAPE); },  // the cancel button is disabled
      [] {
        EXPECT_EQ(SendDlgItemMessage(ActiveWindow(), 101, BM_GETCHECK, 0, 0), 0);
        InputClick(GetDlgItem(ActiveWindow(), IDOK));
      },
  });
  EXPECT_EQ(Clicks(), (std::vector<int>{IDOK}));
}

TEST_F(Contract, TheOwnerTakesNoInputWhileADialogIsOpen) {
  HWND button = CreateWindow("BUTTON", "Speak", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 100, 20, window,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(201)), &kResources, nullptr);
  ASSERT_NE(button, nullptr);
  InDialog({
      [&] { InputClick(button); },
      [] { InputClick(GetDlgItem(ActiveWindow(), IDOK)); },
  });
  int clicksDuring = 0;
  for (const MSG& m : probe.messages)
    if (m.message == WM_COMMAND && m.wParam == 201) ++clicksDuring;
  EXPECT_EQ(clicksDuring, 0);
  // After the dialog the button works again.
  After(10, [&] { InputClick(button); });
  After(30, [] { PostQuitMessage(0); });
  RunFor(kLimitMs);
  int clicks = 0;
  for (const MSG& m : probe.messages)
    if (m.message == WM_COMMAND && m.wParam == 201) ++clicks;
  EXPECT_EQ(clicks, 1);
}

TEST_F(Contract, WindowTextsAndStringsAreCutToTheirBuffers) {
  SetWindowText(window, "A caption");
  char small[4];
  EXPECT_EQ(GetWindowText(window, small, sizeof small), 3);
  EXPECT_STREQ(small, "A c");
  char text[8];
  EXPECT_EQ(LoadString(&kResources, 2, text, 4), 3);
  EXPECT_STREQ(text, "Two");
  EXPECT_EQ(LoadString(&kResources, 42, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
}

TEST_F(Contract, ClosingTheWindowDestroysItAndEndsTheLoop) {
  After(20, [&] { InputClose(window); });
  RunFor(2000);
  EXPECT_FALSE(IsWindow(window));
  bool destroyed = false;
  for (const MSG& m : probe.messages) destroyed |= m.message == WM_DESTROY;
  EXPECT_TRUE(destroyed);
}

}  // namespace
