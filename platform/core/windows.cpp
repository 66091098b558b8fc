// Windows and controls: classes, creation, destruction, texts, states, and the sending
// of messages to window and dialog procedures.
//
// The dialog manager's handling of user input (focus, keys, groups, mnemonics) is in
// dialog_manager.cpp; menus in menus.cpp; icons, cursors, bitmaps and brushes in
// gdi_objects.cpp.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/api.h"
#include "platform/core/core_internal.h"
#include "platform/faults.h"

using core::TheCore;

// ---------------------------------------------------------------------------
// Kinds
// ---------------------------------------------------------------------------
DWORD ButtonType(HWND w) { return w->style & BS_TYPEMASK; }
bool IsPushButton(HWND w) {
  return w->kind == WindowKind::Button && (ButtonType(w) == BS_PUSHBUTTON || ButtonType(w) == BS_DEFPUSHBUTTON);
}
bool IsDefaultPushButton(HWND w) { return w->kind == WindowKind::Button && ButtonType(w) == BS_DEFPUSHBUTTON; }
bool IsCheckBox(HWND w) {
  return w->kind == WindowKind::Button && (ButtonType(w) == BS_CHECKBOX || ButtonType(w) == BS_AUTOCHECKBOX);
}
bool IsRadioButton(HWND w) {
  return w->kind == WindowKind::Button && (ButtonType(w) == BS_RADIOBUTTON || ButtonType(w) == BS_AUTORADIOBUTTON);
}
bool IsGroupBox(HWND w) { return w->kind == WindowKind::Button && ButtonType(w) == BS_GROUPBOX; }
bool IsStaticIcon(HWND w) { return w->kind == WindowKind::Static && (w->style & SS_TYPEMASK) == SS_ICON; }
// A group box is of kind Button too, but it is only a frame and must be left out.
bool TakesFocus(HWND w) { return (w->kind == WindowKind::Button && !IsGroupBox(w)) || w->kind == WindowKind::Edit; }

// Returns the lower-case character after the first single '&', or 0 if there is none. "Save &&
// E&xit" gives 'x'. The bound i + 1 < size copes with an empty text and ignores a '&' at the very
// end.
char MnemonicOf(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      // Steps over the second '&' of a pair, which would otherwise be read as a marker itself:
      // "&&x" must give 0, not 'x'.
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

const std::vector<HWND>& TopLevelWindows() { return TheCore().topLevels; }

HWND MainWindow() {
  // topLevels is in order of creation, so this finds the oldest registered-class window still
  // there; dialogs are passed over by their kind.
  for (HWND w : TheCore().topLevels)
    if (w->kind == WindowKind::Registered) return w;
  return nullptr;
}

HWND ActiveWindow() {
  if (!TheCore().modalDialogs.empty()) return TheCore().modalDialogs.back();
  return MainWindow();
}

const std::vector<MessageBoxState*>& OpenMessageBoxes() { return TheCore().messageBoxes; }
FileDialogState* OpenFileDialog() { return TheCore().fileDialog; }

namespace core {

// Looks the pointer up without following it, so it can be asked about a handle whose window has
// already been freed.
bool IsLive(HWND hwnd) { return hwnd && TheCore().live.count(hwnd) != 0; }

HWND TopLevelOf(HWND hwnd) {
  while (hwnd && hwnd->parent) hwnd = hwnd->parent;
  return hwnd;
}

void NotifyChange(HWND hwnd, WindowChange change) {
  if (TheCore().backend) TheCore().backend->WindowChanged(hwnd, change);
}

namespace {

// The list `windows` owns the object and `live` only records its address. As the object is on the
// heap, the handle stays valid when the list grows.
HWND NewWindow(WindowKind kind) {
  auto w = std::make_unique<WindowObject>();
  w->kind = kind;
  HWND h = w.get();
  TheCore().windows.push_back(std::move(w));
  TheCore().live.insert(h);
  return h;
}

// Removes the window from the core's lists and frees its system menu. The parent's child list and
// focus are not touched here; DestroyWindow clears those first.
void FreeWindow(HWND hwnd) {
  CoreState& s = TheCore();
  s.live.erase(hwnd);
  s.topLevels.erase(std::remove(s.topLevels.begin(), s.topLevels.end(), hwnd), s.topLevels.end());
  if (hwnd->systemMenu) {
    MenuObject* menu = hwnd->systemMenu;
    s.menus.erase(std::remove_if(s.menus.begin(), s.menus.end(), [menu](const auto& m) { return m.get() == menu; }),
                  s.menus.end());
  }
  // This destroys the object, so it comes last: hwnd must not be followed afterwards.
  s.windows.erase(std::remove_if(s.windows.begin(), s.windows.end(), [hwnd](const auto& w) { return w.get() == hwnd; }),
                  s.windows.end());
}

}  // namespace

// Drops all windows at once without sending WM_DESTROY to their procedures. The back end is told
// first, while the objects can still be read. Registered classes are kept.
void ResetWindows() {
  CoreState& s = TheCore();
  if (s.backend)
    for (auto& w : s.windows) s.backend->WindowDestroyed(w.get());
  s.windows.clear();
  s.live.clear();
  s.topLevels.clear();
  s.modalDialogs.clear();
  s.messageBoxes.clear();
  s.fileDialog = nullptr;
}

// Creates a window of `kind` and tells the back end. Shared by CreateWindow and DialogBox.
HWND CreateWindowObject(WindowKind kind, const std::string& className, const char* text, DWORD style, int x, int y,
                        int width, int height, HWND parent, int id) {
  HWND w = NewWindow(kind);
  w->className = className;
  w->text = text ? text : "";
  w->style = style;
  w->x = x, w->y = y, w->width = width, w->height = height;
  w->id = id;
  w->enabled = !(style & WS_DISABLED);
  w->visible = (style & WS_VISIBLE) != 0;
  // A window is linked either as a child or as a top-level window, never both. Without WS_CHILD
  // the given parent becomes the owner, which is how DestroyWindow later finds the dialogs to take
  // down with it.
  if (parent && (style & WS_CHILD)) {
    w->parent = parent;
    parent->children.push_back(w);
  } else {
    w->owner = parent;
    TheCore().topLevels.push_back(w);
  }
  return w;
}

}  // namespace core

// ---------------------------------------------------------------------------
// Classes and windows
// ---------------------------------------------------------------------------
ATOM RegisterClass(const WNDCLASS* wc) {
  if (FaultFires(Fault::RegisterClass) || !wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  auto& classes = TheCore().classes;
  // A second registration of the same name fails and leaves the first class as it was.
  for (auto& c : classes)
    if (c.name == wc->lpszClassName) return 0;
  classes.push_back(core::WindowClassEntry{wc->lpszClassName, *wc});
  // The atom is the class's position counted from 1, so the first class gets 1 and 0 remains free
  // to mean failure.
  return static_cast<ATOM>(classes.size());
}

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU menu, HINSTANCE instance, void*) {
  if (FaultFires(Fault::CreateWindow) || !className) return nullptr;
  if (parent && !core::IsLive(parent)) return nullptr;
  std::string name = className;
  std::string upper = name;
  // Only the built-in names match in any case: "button" makes a Button. Registered classes are
  // compared below in the spelling given.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  WindowKind kind;
  const core::WindowClassEntry* entry = nullptr;
  if (upper == "BUTTON") {
    kind = WindowKind::Button;
  } else if (upper == "STATIC") {
    kind = WindowKind::Static;
  } else if (upper == "EDIT") {
    kind = WindowKind::Edit;
  } else {
    for (auto& c : TheCore().classes)
      if (c.name == name) entry = &c;
    if (!entry) return nullptr;
    kind = WindowKind::Registered;
  }
  if ((style & WS_CHILD) && !parent) return nullptr;
  // For a child the menu argument carries the control's id, as in Win32; a top-level window gets
  // -1.
  int id = (style & WS_CHILD) ? static_cast<int>(reinterpret_cast<intptr_t>(menu)) : -1;
  HWND w = core::CreateWindowObject(kind, name, windowName, style, x, y, width, height, parent, id);
  w->instance = instance ? instance : entry ? entry->wc.hInstance : nullptr;
  if (entry) {
    w->proc = entry->wc.lpfnWndProc;
    w->icon = entry->wc.hIcon;
  }
  // Told after instance, procedure and icon are filled in, but before WM_CREATE, so that the back
  // end already knows the window when its procedure begins to change it.
  if (TheCore().backend) TheCore().backend->WindowCreated(w);
  if (entry) SendMessage(w, WM_CREATE, 0, 0);
  // The procedure may have destroyed the window while handling WM_CREATE; the caller then gets
  // null instead of a dangling handle.
  return core::IsLive(w) ? w : nullptr;
}

// Works from the outside in: owned windows, WM_DESTROY, children, then the links to the parent,
// timers, back end and finally the object. Owned windows and children go through this same
// function, so whole trees come down.
BOOL DestroyWindow(HWND hwnd) {
  if (!core::IsLive(hwnd)) return 0;
  core::CoreState& s = TheCore();
  // Owned top-level windows (dialogs) go first, as the platform does.
  std::vector<HWND> owned;
  // Collected first, because each nested DestroyWindow removes entries from topLevels and would
  // upset a loop over it.
  for (HWND t : s.topLevels)
    if (t->owner == hwnd) owned.push_back(t);
  for (HWND t : owned) {
    // Set before the call, since t is freed by the time it returns.
    t->modalEnded = true;
    DestroyWindow(t);
  }
  // Sent while the children still exist, so the procedure can still read its controls.
  if (hwnd->proc) SendMessage(hwnd, WM_DESTROY, 0, 0);
  // A copy, because each child erases itself from hwnd->children as it goes.
  std::vector<HWND> kids = hwnd->children;
  for (HWND c : kids) DestroyWindow(c);
  if (hwnd->parent && core::IsLive(hwnd->parent)) {
    auto& siblings = hwnd->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
    // Otherwise the parent's focus would point to a freed window.
    if (hwnd->parent->focus == hwnd) hwnd->parent->focus = nullptr;
  }
  core::KillTimersOf(hwnd);
  hwnd->destroyed = true;
  // The object is still whole here, so the back end can read it while letting go of its own part.
  if (s.backend) s.backend->WindowDestroyed(hwnd);
  core::FreeWindow(hwnd);
  return 1;
}

BOOL IsWindow(HWND hwnd) { return core::IsLive(hwnd) ? 1 : 0; }

BOOL ShowWindow(HWND hwnd, int) {
  if (!core::IsLive(hwnd)) return 0;
  bool was = hwnd->visible;
  if (!was) {
    hwnd->visible = true;
    core::NotifyChange(hwnd, WindowChange::Visible);
  }
  return was ? 1 : 0;
}

BOOL UpdateWindow(HWND hwnd) { return core::IsLive(hwnd) ? 1 : 0; }

// Returns the earlier state, not success: 1 if the window was disabled before, so enabling a
// disabled window gives 1 and disabling an enabled one gives 0. The back end hears only of real
// changes.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  if (!core::IsLive(hwnd)) return 0;
  bool wasDisabled = !hwnd->enabled;
  bool now = enable != 0;
  if (hwnd->enabled != now) {
    hwnd->enabled = now;
    core::NotifyChange(hwnd, WindowChange::Enabled);
  }
  return wasDisabled ? 1 : 0;
}

BOOL IsWindowEnabled(HWND hwnd) { return core::IsLive(hwnd) && hwnd->enabled ? 1 : 0; }

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  // Goes through the window's procedure, which may handle or refuse the text; a null text is sent
  // as an empty one.
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? 1 : 0;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

// The standard text and state messages of windows and controls.
namespace core {
// Reached from SendMessage and DefWindowProc. It follows hwnd unchecked, so callers must have made
// sure that the window is live.
LRESULT DefaultMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      hwnd->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      NotifyChange(hwnd, WindowChange::Text);
      return 1;
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      CopyText(reinterpret_cast<char*>(lParam), wParam, hwnd->text.c_str());
      // Measured in the caller's buffer, not in hwnd->text, so a text that was cut to fit reports
      // its cut length.
      return static_cast<LRESULT>(std::strlen(reinterpret_cast<char*>(lParam)));
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(hwnd->text.size());
    case BM_GETCHECK: return hwnd->kind == WindowKind::Button ? hwnd->check : 0;
    case BM_SETCHECK:
      // Any nonzero wParam counts as 1, so setting 2 on a checked button changes nothing and sends
      // no notice.
      if (hwnd->kind == WindowKind::Button && hwnd->check != (wParam ? 1 : 0)) {
        hwnd->check = wParam ? 1 : 0;
        NotifyChange(hwnd, WindowChange::Check);
      }
      return 0;
    default: return 0;
  }
}
}  // namespace core

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Checked again although SendMessage has done so: a procedure may destroy its window before
  // passing the message on.
  if (!core::IsLive(hwnd)) return 0;
  switch (message) {
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a WM_SYSCOMMAND value are reserved for the system, so they are masked
      // off: 0xF063 still counts as SC_CLOSE, 0xF060.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        // Sent as a message rather than destroying at once, so the window's procedure can ask the
        // user or refuse.
        SendMessage(hwnd, WM_CLOSE, 0, 0);
      } else if ((wParam & 0xFFF0) == SC_MINIMIZE && !hwnd->minimized) {
        hwnd->minimized = true;
        core::NotifyChange(hwnd, WindowChange::Minimized);
      }
      return 0;
    default: return core::DefaultMessage(hwnd, message, wParam, lParam);
  }
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!core::IsLive(hwnd)) return 0;
  switch (hwnd->kind) {
    case WindowKind::Registered:
      // A window with a procedure gets the default handling only if that procedure calls
      // DefWindowProc itself.
      return hwnd->proc ? hwnd->proc(hwnd, message, wParam, lParam) : DefWindowProc(hwnd, message, wParam, lParam);
    case WindowKind::Dialog: {
      BOOL handled = hwnd->dialogProc ? hwnd->dialogProc(hwnd, message, wParam, lParam) : 0;
      // For WM_INITDIALOG the result says whether the dialog manager sets the focus.
      if (handled || !core::IsLive(hwnd) || message == WM_INITDIALOG) return handled;
      // Reached only when the dialog procedure declined the message and the window outlived the
      // call, as DefaultMessage needs.
      return core::DefaultMessage(hwnd, message, wParam, lParam);
    }
    default: return core::DefaultMessage(hwnd, message, wParam, lParam);
  }
}
