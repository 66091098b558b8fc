// The core's internal contract: its one state record, and the procedures its files share.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/backend.h"
#include "platform/input.h"
#include "platform/window_model.h"

namespace core {

// A private message that carries one user input to the window it concerns.
constexpr UINT WM_PLATFORM_INPUT = 0x7F01;

enum class InputKind { Click, Key, Focus, EditText, SystemCommand, Close, Minimized, End, Pointer, KeyboardFocus };

struct Input {
  InputKind kind;
  UINT key = 0;
  unsigned modifiers = 0;
  bool flag = false;
  std::string text;
};

struct TimerEntry {
  HWND hwnd;
  UINT id;
  UINT elapseMs;
  int64_t dueMs;
  uint64_t order;         // creation order, to break ties between timers due together
  bool atMinute = false;  // set by SetMinuteTimer: due at each start of a wall-clock minute
  int64_t leadMs = 0;     // set by SetMinuteLeadTimer: due once, this long before a minute's start
};

// When `timer` is next due after coming at the monotonic ms `now`.
int64_t NextDueMs(const TimerEntry& timer, int64_t now);

struct WindowClassEntry {
  std::string name;
  WNDCLASS wc;
};

// Everything the core holds, in one record: the installed back end, the message queue,
// the timers, and every window, class, box, menu and GDI object alive.
struct CoreState {
  Backend* backend = nullptr;  // installed by InstallBackend; null before

  std::mutex queueMutex;     // guards `queue`: PostMessage may come from a device thread
  std::deque<MSG> queue;     // posted messages, oldest first
  bool quitPending = false;  // PostQuitMessage was called; WM_QUIT follows the queue
  int quitCode = 0;          // its exit code

  std::vector<TimerEntry> timers;  // every timer set and not killed
  uint64_t timerOrder = 0;         // creation count, the next timer's `order`

  std::vector<WindowClassEntry> classes;               // registered classes, in registration order
  std::vector<std::unique_ptr<WindowObject>> windows;  // every live window
  std::unordered_set<HWND> live;                       // the same windows, for IsLive
  std::vector<HWND> topLevels;                         // live top-level windows in creation order
  std::vector<HWND> modalDialogs;                      // innermost last
  std::vector<MessageBoxState*> messageBoxes;          // open message boxes, innermost last
  FileDialogState* fileDialog = nullptr;               // the open file dialog, or null
  std::vector<std::unique_ptr<MenuObject>> menus;      // system menus of live windows
  std::vector<std::unique_ptr<GdiObject>> gdiObjects;  // icons, cursors, bitmaps, brushes loaded
  int liveProcInstances = 0;                           // MakeProcInstance calls not yet matched by FreeProcInstance
};

// The core's one state record.
CoreState& TheCore();

bool IsLive(HWND hwnd);
HWND TopLevelOf(HWND hwnd);
// Waits for and removes the next message; false on WM_QUIT (msg holds it).
bool NextMessage(MSG* msg);
// Frees what a posted message that will never be dispatched owns (an input's record).
void DiscardMessage(const MSG& msg);
// Runs a modal loop until `done()` holds; a WM_QUIT ends it early and is posted again.
template <typename Done>
void RunModalLoop(Done done) {
  while (!done()) {
    MSG msg;
    if (!NextMessage(&msg)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}
void HandleInput(HWND target, Input& input);
// The control that Tab (Shift+Tab when `backwards`) moves the focus to from `from` in
// `top`; with `from` null, the first (last) stop. A group of radio buttons holding a
// WS_TABSTOP is one stop, entered at its checked button. Null when there is no stop.
HWND NextTabStop(HWND top, HWND from, bool backwards);
void KillTimersOf(HWND hwnd);
void NotifyChange(HWND hwnd, WindowChange change);
void ResetWindows();
HWND CreateWindowObject(WindowKind kind, const std::string& className, const char* text, DWORD style, int x, int y,
                        int width, int height, HWND parent, int id);
LRESULT DefaultMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace core
