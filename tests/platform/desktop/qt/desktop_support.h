// A bench for widget tests of the Qt back end: a scripted user who acts whenever the core waits, and recording window and dialog procedures.
//
// The core's modal loops block inside DialogBox, MessageBox and GetOpenFileName, so a
// test cannot act between its own statements. Instead it queues steps: each one runs
// when the core next waits with nothing of its own to do (its queue drained), and at
// least kSettleMs after the step before, so that Qt has shown, activated and painted
// what the previous step caused. A watchdog fails the test and ends every modal loop
// when a script does not finish in time.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/backend.h"
#include "platform/desktop/qt/qt_backend.h"
#include "platform/input.h"
#include "platform/no_wave_device.h"
#include "platform/window_model.h"

// Readable Qt texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace desktoptest {

class ScriptedQtBackend : public QtBackend {
 public:
  static constexpr int64_t kSettleMs = 30;
  static constexpr int64_t kWatchdogMs = 15000;

  explicit ScriptedQtBackend(WaveDevice& device) : QtBackend(device) {}

  // Queues a step of the scripted user.
  void Then(std::function<void()> step);
  // Queues a pause of `ms` before the next step.
  void Pause(int64_t ms);
  // Queues a pause that lasts until `done` holds or `maxMs` have passed, whichever
  // comes first; the next step then checks what came. A busy machine stretches what
  // Qt does in the background, so a test waits for it instead of for a fixed time.
  void PauseUntil(std::function<bool()> done, int64_t maxMs);
  size_t StepsLeft() const { return steps_.size(); }
  bool TimedOut() const { return timedOut_; }
  void Clear();

  void WaitForEvents(int64_t deadlineMs) override;

 private:
  static constexpr int64_t kPollMs = 10;  // how often a PauseUntil looks again

  struct Step {
    std::function<void()> action;
    int64_t pauseMs;
    std::function<bool()> until;  // a PauseUntil: ends early once this holds
  };
  void Abort();

  std::deque<Step> steps_;
  int64_t nextStepAt_ = 0;
  int64_t watchdogAt_ = -1;
  int64_t untilStartedAt_ = -1;  // when the PauseUntil at the front began
  bool timedOut_ = false;
};

// What a recording procedure saw.
struct Command {
  int id;
  WORD code;
  bool operator==(const Command& other) const { return id == other.id && code == other.code; }
};
std::ostream& operator<<(std::ostream& out, const Command& command);

// The record of the test procedures, cleared by the fixture.
struct Record {
  std::vector<Command> dialogCommands;                           // WM_COMMAND to a dialog, in order
  std::vector<Command> windowCommands;                           // WM_COMMAND to the test main window
  std::vector<UINT> systemCommands;                              // WM_SYSCOMMAND ids to the test main window
  std::vector<WPARAM> keys;                                      // WM_KEYDOWN to the test main window
  int timerTicks = 0;                                            // WM_TIMER to the test main window
  std::vector<std::chrono::steady_clock::time_point> tickTimes;  // when each of them came
  bool endOnOkAndCancel = true;                                  // the dialog procedure ends on command 1 and 2
  std::function<void(HWND)> onInitDialog;
  std::function<void(HWND)> onUserMessage;  // WM_USER to the dialog, as a procedure's own action
};
Record& Recorded();

// A dialog procedure that records its commands and ends the dialog with command 1 or 2.
BOOL RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// A window procedure that records commands, system commands and ticks, and posts the
// quit message when its window is destroyed.
LRESULT RecordingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Every test runs on a fresh core with the scripted Qt back end installed; at its end
// the core is reset and no top-level widget may be left.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Registers the test class and creates a main window with a speak button the way
  // the program does; returns the main window. `speakButton` receives the button.
  // `buttonStyle` replaces the button's BS_PUSHBUTTON (BS_PUSHBUTTON | BS_NOTIFY, say).
  HWND CreateMainWindow(HWND* speakButton = nullptr, DWORD buttonStyle = BS_PUSHBUTTON);
  // Gets and dispatches messages until the quit message.
  int RunMessageLoop();

  // The widget of `hwnd`, or of control `id` of a dialog.
  QWidget* WidgetOf(HWND hwnd) const { return backend.WidgetOf(hwnd); }
  QWidget* ItemWidget(HWND dialog, int id) const { return backend.WidgetOf(GetDlgItem(dialog, id)); }
  // The innermost dialog that is open, or null.
  static HWND OpenDialog();
  // Presses a key in the widget that Qt has focused in `window`'s top-level widget
  // (through the shortcut override, as a real key press arrives).
  void PressKey(HWND window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void TypeText(HWND edit, const QString& text);
  void ClickWidget(QWidget* widget, Qt::MouseButton button = Qt::LeftButton);
  std::string TextOf(HWND hwnd) const;

  NoWaveDevice device;
  ScriptedQtBackend backend{device};
};

}  // namespace desktoptest
