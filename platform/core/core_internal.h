// State shared by the core's own files: queue, timers, windows, classes and boxes.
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

enum class InputKind { Click, Key, Focus, EditText, SystemCommand, Close, Minimized };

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
  uint64_t order;  // creation order, to break ties between timers due together
};

struct WindowClassEntry {
  std::string name;
  WNDCLASS wc;
};

struct State {
  Backend* backend = nullptr;

  std::mutex queueMutex;  // PostMessage may come from a device thread
  std::deque<MSG> queue;
  bool quitPending = false;
  int quitCode = 0;

  std::vector<TimerEntry> timers;
  uint64_t timerOrder = 0;

  std::vector<WindowClassEntry> classes;
  std::vector<std::unique_ptr<WindowObject>> windows;  // every live window
  std::unordered_set<HWND> live;
  std::vector<HWND> topLevels;  // live top-level windows in creation order
  std::vector<HWND> modalDialogs;  // innermost last
  std::vector<MessageBoxState*> messageBoxes;
  FileDialogState* fileDialog = nullptr;
  std::vector<std::unique_ptr<MenuObject>> menus;
  std::vector<std::unique_ptr<GdiObject>> gdiObjects;
  int liveProcInstances = 0;
};

State& S();

bool IsLive(HWND hwnd);
HWND TopLevelOf(HWND hwnd);
// Waits for and removes the next message; false on WM_QUIT (msg holds it).
bool NextMessage(MSG* msg);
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
void KillTimersOf(HWND hwnd);
void NotifyChange(HWND hwnd, WindowChange change);
void ResetWindows();
HWND CreateWindowObject(WindowKind kind, const std::string& className, const char* text, DWORD style, int x, int y,
                        int width, int height, HWND parent, int id);
LRESULT DefaultMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace core
