// The scripted user, the recording procedures and the fixture of the Qt back end's widget tests.
#include "tests/platform/desktop/qt/desktop_support.h"

#include <QApplication>
#include <QTest>

#include <ostream>

#include "platform/inspection.h"
#include "resources/resources.h"

namespace desktoptest {

// --- Scripted user -----------------------------------------------------------------

void ScriptedQtBackend::Then(std::function<void()> step) { steps_.push_back(Step{std::move(step), 0}); }

void ScriptedQtBackend::Pause(int64_t ms) { steps_.push_back(Step{nullptr, ms}); }

// A null action together with a set `until` marks this kind of step. WaitForEvents leaves it at
// the front and polls it, whereas it pops a plain Pause at once.
void ScriptedQtBackend::PauseUntil(std::function<bool()> done, int64_t maxMs) {
  steps_.push_back(Step{nullptr, maxMs, std::move(done)});
}

void ScriptedQtBackend::Clear() {
  steps_.clear();
  watchdogAt_ = -1;
  untilStartedAt_ = -1;
  timedOut_ = false;
}

// Each call runs at most one action or plain pause before it hands over to Qt; a PauseUntil that
// has just ended may be followed by the next step in the same call.
void ScriptedQtBackend::WaitForEvents(int64_t deadlineMs) {
  int64_t now = MonotonicMs();
  if (watchdogAt_ < 0) {
    // The first step, too, waits until Qt has shown and activated what is open.
    watchdogAt_ = now + kWatchdogMs;
    nextStepAt_ = now + kSettleMs;
  }
  // timedOut_ lets Abort run once. Later waits find no steps and a wake time already past, so the
  // modal loops can unwind.
  if (now >= watchdogAt_ && !timedOut_) {
    Abort();
    QtBackend::WaitForEvents(now);
    return;
  }
  if (!steps_.empty() && now >= nextStepAt_ && steps_.front().until) {
    // The limit counts from the first look, not from queueing: first looked at at 1030 with a
    // maxMs of 5000, the step gives up at 6030.
    if (untilStartedAt_ < 0) untilStartedAt_ = now;
    if (steps_.front().until() || now - untilStartedAt_ >= steps_.front().pauseMs) {
      steps_.pop_front();
      untilStartedAt_ = -1;
      nextStepAt_ = now;
    } else {
      nextStepAt_ = now + kPollMs;
    }
  }
  if (!steps_.empty() && now >= nextStepAt_ && !steps_.front().until) {
    // The step is popped before it runs, because an action that itself waits re-enters this
    // function and must find the following step at the front.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (step.action) {
      step.action();
      // The clock is read again, since the settling time counts from the end of the action,
      // however long that took.
      nextStepAt_ = MonotonicMs() + kSettleMs;
    } else {
      nextStepAt_ = MonotonicMs() + step.pauseMs;
    }
    QtBackend::WaitForEvents(now);  // take what the step caused, without blocking
    return;
  }
  // With no deadline (-1), a next step at 1030 and the watchdog at 16000, the wait ends at 1030.
  // With no steps left, the watchdog alone sets the wake time.
  int64_t wake = steps_.empty() ? watchdogAt_ : std::min(nextStepAt_, watchdogAt_);
  QtBackend::WaitForEvents(deadlineMs < 0 ? wake : std::min(deadlineMs, wake));
}

void ScriptedQtBackend::Abort() {
  timedOut_ = true;
  ADD_FAILURE() << "the scripted user timed out with " << steps_.size() << " steps left";
  steps_.clear();
  // The loop runs over a copy, so that closing a box cannot disturb the list being walked.
  for (MessageBoxState* box : std::vector<MessageBoxState*>(OpenMessageBoxes())) CloseMessageBox(box);
  if (FileDialogState* dialog = OpenFileDialog()) FinishFileDialog(dialog, false, std::string());
  for (HWND top : TopLevelWindows())
    if (top->kind == WindowKind::Dialog) EndDialog(top, -2);
  // This ends a main message loop too: RunMessageLoop then returns -2, as the dialogs do.
  PostQuitMessage(-2);
  PostMessage(nullptr, WM_NULL, 0, 0);
}

// --- Recording procedures ------------------------------------------------------------

std::ostream& operator<<(std::ostream& out, const Command& command) {
  // std::hex stays set on a stream, so std::dec restores it for what is printed next. Code 768 of
  // control 5 prints as {id 5, code 0x300}.
  return out << "{id " << command.id << ", code 0x" << std::hex << command.code << std::dec << "}";
}

Record& Recorded() {
  static Record record;
  return record;
}

BOOL RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Record& record = Recorded();
  switch (message) {
    case WM_INITDIALOG:
      if (record.onInitDialog) record.onInitDialog(dialog);
      return 1;
    case WM_COMMAND: {
      int id = static_cast<int>(wParam & 0xFFFF);
      // The notification code is taken from the high word of lParam and the id from the low word
      // of wParam, the 16-bit layout of WM_COMMAND.
      record.dialogCommands.push_back(Command{id, HIWORD(lParam)});
      if (record.endOnOkAndCancel && (id == IDOK || id == IDCANCEL)) EndDialog(dialog, id);
      return 1;
    }
    case WM_USER:
      if (record.onUserMessage) record.onUserMessage(dialog);
      return 1;
    default: return 0;
  }
}

LRESULT RecordingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Record& record = Recorded();
  switch (message) {
    case WM_COMMAND:
      record.windowCommands.push_back(Command{static_cast<int>(wParam & 0xFFFF), HIWORD(lParam)});
      return 0;
    // Unlike a command, a system command goes on to DefWindowProc after it is recorded, so its
    // default action still follows.
    case WM_SYSCOMMAND: record.systemCommands.push_back(static_cast<UINT>(wParam)); break;
    case WM_KEYDOWN: record.keys.push_back(wParam); return 0;
    case WM_TIMER:
      ++record.timerTicks;
      record.tickTimes.push_back(std::chrono::steady_clock::now());
      return 0;
    case WM_DESTROY: PostQuitMessage(0); break;
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// --- Fixture -----------------------------------------------------------------------

void DesktopTest::SetUp() {
  ResetPlatform();
  Recorded() = Record{};
  InstallBackend(&backend);
}

void DesktopTest::TearDown() {
  EXPECT_EQ(backend.StepsLeft(), 0u) << "the script did not run to its end";
  // Steps left over hold references to locals of the test body, which are gone by now, so they are
  // dropped before anything can wait again.
  backend.Clear();
  ResetPlatform();
  // Widgets whose deletion is still pending would otherwise be counted as left over below.
  backend.FlushDeletions();
  QStringList left;
  for (QWidget* widget : QApplication::topLevelWidgets())
    left << QString::fromLatin1(widget->metaObject()->className());
  EXPECT_TRUE(left.isEmpty()) << "top-level widgets left: " << left.join(QLatin1Char(' ')).toStdString();
  // The backend is a member of the fixture and dies with it, so the core must not keep its
  // address.
  InstallBackend(nullptr);
  // The record is static and outlives the test, while its hooks may refer to the test's locals.
  Recorded() = Record{};
}

HWND DesktopTest::CreateMainWindow(HWND* speakButton, DWORD buttonStyle) {
  WNDCLASS wc{};
  wc.lpfnWndProc = RecordingWindowProc;
  wc.hInstance = &kProgramResources;
  wc.hIcon = LoadIcon(&kProgramResources, "CHIMER");
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = "HourHeraldTest";
  // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
  EXPECT_NE(RegisterClass(&wc), 0);
  HWND main = CreateWindow("HourHeraldTest", "HourHerald", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                           CW_USEDEFAULT, CW_USEDEFAULT, 222, 49, nullptr, nullptr, &kProgramResources, nullptr);
  EXPECT_NE(main, nullptr);
  HWND button = CreateWindow("BUTTON", "What's the time?", WS_CHILD | WS_VISIBLE | buttonStyle, 0, 0, 220, 28, main,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(201)), &kProgramResources, nullptr);
  EXPECT_NE(button, nullptr);
  ShowWindow(main, SW_SHOWNORMAL);
  if (speakButton) *speakButton = button;
  return main;
}

int DesktopTest::RunMessageLoop() {
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // The result is the value given to PostQuitMessage: 0 after the main window is destroyed.
  return static_cast<int>(msg.wParam);
}

HWND DesktopTest::OpenDialog() {
  HWND dialog = nullptr;
  // The last dialog in the list wins, so the answer depends on the list's order.
  for (HWND top : TopLevelWindows())
    if (top->kind == WindowKind::Dialog) dialog = top;
  return dialog;
}

void DesktopTest::PressKey(HWND window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QWidget* top = backend.WidgetOf(window);
  // A failed ASSERT leaves this helper only; the calling step goes on.
  ASSERT_NE(top, nullptr);
  top = top->window();
  QWidget* target = top->focusWidget() ? top->focusWidget() : top;
  QTest::keyClick(target, key, modifiers);
}

void DesktopTest::TypeText(HWND edit, const QString& text) {
  QWidget* widget = backend.WidgetOf(edit);
  ASSERT_NE(widget, nullptr);
  QTest::keyClicks(widget, text);
}

void DesktopTest::ClickWidget(QWidget* widget, Qt::MouseButton button) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, button, Qt::NoModifier, widget->rect().center());
}

std::string DesktopTest::TextOf(HWND hwnd) const {
  char buffer[256];
  GetWindowText(hwnd, buffer, sizeof buffer);
  return buffer;
}

}  // namespace desktoptest
