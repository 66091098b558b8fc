// Windows and controls: classes, creation, texts, states, menus, images, focus and the
// dialog manager's handling of user input.
//
// Controls behave as the classic platform's: an auto check box toggles itself, an auto
// radio button checks itself and unchecks the rest of its group (from a WS_GROUP
// control to the next), a push button reports BN_CLICKED, an edit box reports
// EN_KILLFOCUS to its parent when the focus leaves it. Disabled controls, and windows
// under a modal dialog or box, take no input.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/api.h"
#include "platform/core/core_internal.h"
#include "platform/faults.h"

using core::S;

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
bool TakesFocus(HWND w) { return (w->kind == WindowKind::Button && !IsGroupBox(w)) || w->kind == WindowKind::Edit; }

char MnemonicOf(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

const std::vector<HWND>& TopLevelWindows() { return S().topLevels; }

HWND MainWindow() {
  for (HWND w : S().topLevels)
    if (w->kind == WindowKind::Registered) return w;
  return nullptr;
}

HWND ActiveWindow() {
  if (!S().modalDialogs.empty()) return S().modalDialogs.back();
  return MainWindow();
}

const std::vector<MessageBoxState*>& OpenMessageBoxes() { return S().messageBoxes; }
FileDialogState* OpenFileDialog() { return S().fileDialog; }

namespace core {

bool IsLive(HWND hwnd) { return hwnd && S().live.count(hwnd) != 0; }

HWND TopLevelOf(HWND hwnd) {
  while (hwnd && hwnd->parent) hwnd = hwnd->parent;
  return hwnd;
}

void NotifyChange(HWND hwnd, WindowChange change) {
  if (S().backend) S().backend->WindowChanged(hwnd, change);
}

namespace {

HWND NewWindow(WindowKind kind) {
  auto w = std::make_unique<WindowObject>();
  w->kind = kind;
  HWND h = w.get();
  S().windows.push_back(std::move(w));
  S().live.insert(h);
  return h;
}

void FreeWindow(HWND hwnd) {
  State& s = S();
  s.live.erase(hwnd);
  s.topLevels.erase(std::remove(s.topLevels.begin(), s.topLevels.end(), hwnd), s.topLevels.end());
  if (hwnd->systemMenu) {
    MenuObject* menu = hwnd->systemMenu;
    s.menus.erase(std::remove_if(s.menus.begin(), s.menus.end(), [menu](const auto& m) { return m.get() == menu; }),
                  s.menus.end());
  }
  s.windows.erase(
      std::remove_if(s.windows.begin(), s.windows.end(), [hwnd](const auto& w) { return w.get() == hwnd; }),
      s.windows.end());
}

void SendNotify(HWND control, WORD code) {
  if (control->parent && control->id != -1)
    SendMessage(control->parent, WM_COMMAND, static_cast<WPARAM>(control->id & 0xFFFF), MAKELPARAM(0, code));
}

// Whether the window may take user input now: it and its top-level are enabled, the
// top-level is the active one, and no message box or file dialog is open above it.
bool AcceptsInput(HWND w) {
  State& s = S();
  if (!IsLive(w) || !s.messageBoxes.empty() || s.fileDialog) return false;
  HWND top = TopLevelOf(w);
  if (top != ActiveWindow()) return false;
  for (HWND p = w; p; p = p->parent)
    if (!p->enabled || !p->visible) return false;
  return true;
}

bool CanFocus(HWND w) { return TakesFocus(w) && w->enabled && w->visible; }

// The group of radio buttons or controls that `w` belongs to: from the control with
// WS_GROUP at or before it to the control before the next WS_GROUP.
std::vector<HWND> GroupOf(HWND w) {
  std::vector<HWND> group;
  HWND parent = w->parent;
  if (!parent) return group;
  auto& kids = parent->children;
  auto it = std::find(kids.begin(), kids.end(), w);
  if (it == kids.end()) return group;
  size_t index = static_cast<size_t>(it - kids.begin());
  size_t start = index;
  while (start > 0 && !(kids[start]->style & WS_GROUP)) --start;
  for (size_t i = start; i < kids.size(); ++i) {
    if (i > start && (kids[i]->style & WS_GROUP)) break;
    group.push_back(kids[i]);
  }
  return group;
}

void CheckRadio(HWND radio) {
  for (HWND other : GroupOf(radio)) {
    if (IsRadioButton(other) && other != radio && other->check) {
      other->check = 0;
      NotifyChange(other, WindowChange::Check);
    }
  }
  if (!radio->check) {
    radio->check = 1;
    NotifyChange(radio, WindowChange::Check);
  }
}

// What a button does when it is pressed (click, Space, mnemonic, Enter on a push button).
void PressButton(HWND button) {
  if (!IsLive(button) || !button->enabled) return;
  if (ButtonType(button) == BS_AUTOCHECKBOX) {
    button->check = button->check ? 0 : 1;
    NotifyChange(button, WindowChange::Check);
  } else if (ButtonType(button) == BS_AUTORADIOBUTTON) {
    CheckRadio(button);
  } else if (IsGroupBox(button)) {
    return;
  }
  SendNotify(button, BN_CLICKED);
}

HWND NextTabStop(HWND top, HWND from, bool backwards) {
  auto& kids = top->children;
  if (kids.empty()) return nullptr;
  long n = static_cast<long>(kids.size());
  long start = -1;
  for (long i = 0; i < n; ++i)
    if (kids[static_cast<size_t>(i)] == from) start = i;
  for (long step = 1; step <= n; ++step) {
    long i = start < 0 ? (backwards ? n - step : step - 1) : ((start + (backwards ? -step : step)) % n + n) % n;
    HWND c = kids[static_cast<size_t>(i)];
    if ((c->style & WS_TABSTOP) && CanFocus(c)) return c;
  }
  return nullptr;
}

// The control that a mnemonic letter selects, searching onwards from the focus.
// `byLabel` tells that the letter belongs to a label or a group box, which only
// moves the focus to the control it names and never presses it.
HWND FindMnemonic(HWND top, char letter, bool* byLabel) {
  auto& kids = top->children;
  long n = static_cast<long>(kids.size());
  long start = -1;
  for (long i = 0; i < n; ++i)
    if (kids[static_cast<size_t>(i)] == top->focus) start = i;
  for (long step = 1; step <= n; ++step) {
    size_t i = static_cast<size_t>((start + step) % n);
    HWND c = kids[i];
    if (c->kind == WindowKind::Edit || IsStaticIcon(c) || !c->visible) continue;
    if (MnemonicOf(c->text) != letter) continue;
    *byLabel = c->kind == WindowKind::Static || IsGroupBox(c);
    if (c->kind == WindowKind::Static) {
      // A label names the control right after it; a disabled one takes nothing.
      for (size_t j = i + 1; j < kids.size(); ++j)
        if (TakesFocus(kids[j])) return CanFocus(kids[j]) ? kids[j] : nullptr;
      return nullptr;
    }
    if (IsGroupBox(c)) {
      // A group box leads into its group: the checked button, else the first that can
      // take the focus, up to the next group box.
      HWND first = nullptr;
      for (size_t j = i + 1; j < kids.size() && !IsGroupBox(kids[j]); ++j) {
        if (!CanFocus(kids[j])) continue;
        if (IsRadioButton(kids[j]) && kids[j]->check) return kids[j];
        if (!first) first = kids[j];
      }
      return first;
    }
    if (c->enabled) return c;
  }
  return nullptr;
}

void MoveFocus(HWND control) {
  if (!IsLive(control)) return;
  HWND top = TopLevelOf(control);
  HWND old = top->focus;
  if (old == control) return;
  top->focus = control;
  NotifyChange(top, WindowChange::Focus);
  // The edit box that loses the focus tells its parent; its handler may open a box.
  if (old && IsLive(old) && old->kind == WindowKind::Edit) SendNotify(old, EN_KILLFOCUS);
  if (IsLive(control) && control->kind == WindowKind::Edit && top->focus == control) SendNotify(control, EN_SETFOCUS);
}

void HandleKey(HWND top, UINT key, unsigned modifiers) {
  HWND focus = IsLive(top->focus) ? top->focus : nullptr;
  bool isDialog = top->kind == WindowKind::Dialog;
  if ((modifiers & KeyAlt) || (isDialog && key >= 'a' && key <= 'z' && focus && focus->kind != WindowKind::Edit) ||
      (key >= '0' && key <= '9' && (modifiers & KeyAlt))) {
    char letter = static_cast<char>(std::tolower(static_cast<int>(key)));
    bool byLabel = false;
    HWND target = FindMnemonic(top, letter, &byLabel);
    if (!target) return;
    if (byLabel || target->kind == WindowKind::Edit) {
      MoveFocus(target);
    } else if (IsPushButton(target)) {
      PressButton(target);
    } else {
      MoveFocus(target);
      if (AcceptsInput(target)) PressButton(target);
    }
    return;
  }
  switch (key) {
    case VK_TAB: {
      HWND next = NextTabStop(top, focus, modifiers & KeyShift);
      if (next) MoveFocus(next);
      return;
    }
    case VK_SPACE:
      if (focus && focus->kind == WindowKind::Button) PressButton(focus);
      return;
    case VK_RETURN:
      if (focus && IsPushButton(focus)) {
        PressButton(focus);
      } else if (isDialog) {
        HWND defaultButton = nullptr;
        for (HWND c : top->children)
          if (IsDefaultPushButton(c)) defaultButton = c;
        if (!defaultButton || defaultButton->enabled) {
          int id = defaultButton ? defaultButton->id : IDOK;
          SendMessage(top, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(0, BN_CLICKED));
        }
      }
      return;
    case VK_ESCAPE:
      if (isDialog) {
        HWND cancel = GetDlgItem(top, IDCANCEL);
        if (!cancel || cancel->enabled) SendMessage(top, WM_COMMAND, IDCANCEL, MAKELPARAM(0, BN_CLICKED));
      }
      return;
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT: {
      if (!focus || !IsRadioButton(focus)) return;
      std::vector<HWND> group = GroupOf(focus);
      std::vector<HWND> radios;
      for (HWND c : group)
        if (IsRadioButton(c) && CanFocus(c)) radios.push_back(c);
      auto it = std::find(radios.begin(), radios.end(), focus);
      if (radios.size() < 2 || it == radios.end()) return;
      long i = it - radios.begin();
      long n = static_cast<long>(radios.size());
      i = (key == VK_UP || key == VK_LEFT) ? (i + n - 1) % n : (i + 1) % n;
      HWND next = radios[static_cast<size_t>(i)];
      MoveFocus(next);
      if (AcceptsInput(next)) PressButton(next);
      return;
    }
    default:
      return;
  }
}

}  // namespace

void HandleInput(HWND target, Input& input) {
  switch (input.kind) {
    case InputKind::Click:
      if (!AcceptsInput(target)) return;
      if (TakesFocus(target)) MoveFocus(target);
      if (target->kind == WindowKind::Button && AcceptsInput(target)) PressButton(target);
      return;
    case InputKind::Key:
      if (!AcceptsInput(target)) return;
      HandleKey(TopLevelOf(target), input.key, input.modifiers);
      return;
    case InputKind::Focus:
      if (AcceptsInput(target) && CanFocus(target)) MoveFocus(target);
      return;
    case InputKind::EditText:
      if (!AcceptsInput(target) || target->kind != WindowKind::Edit) return;
      MoveFocus(target);
      if (!AcceptsInput(target)) return;
      target->text = input.text;
      NotifyChange(target, WindowChange::Text);
      SendNotify(target, EN_CHANGE);
      return;
    case InputKind::SystemCommand:
      if (AcceptsInput(target)) SendMessage(target, WM_SYSCOMMAND, input.key, 0);
      return;
    case InputKind::Close:
      if (AcceptsInput(target) && target->kind == WindowKind::Registered)
        SendMessage(target, WM_SYSCOMMAND, SC_CLOSE, 0);
      return;
    case InputKind::Minimized:
      if (target->minimized != input.flag) {
        target->minimized = input.flag;
        NotifyChange(target, WindowChange::Minimized);
      }
      return;
  }
}

void ResetWindows() {
  State& s = S();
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
  if (parent && (style & WS_CHILD)) {
    w->parent = parent;
    parent->children.push_back(w);
  } else {
    w->owner = parent;
    S().topLevels.push_back(w);
  }
  return w;
}

}  // namespace core

// ---------------------------------------------------------------------------
// Input entry points for back ends
// ---------------------------------------------------------------------------
namespace {
void QueueInput(HWND target, core::Input input) {
  if (!core::IsLive(target)) return;
  PostMessage(target, core::WM_PLATFORM_INPUT, 0, reinterpret_cast<LPARAM>(new core::Input(std::move(input))));
}
}  // namespace

void InputClick(HWND control) { QueueInput(control, core::Input{core::InputKind::Click}); }
void InputKey(HWND topLevel, UINT key, unsigned modifiers) {
  core::Input in{core::InputKind::Key};
  in.key = key;
  in.modifiers = modifiers;
  QueueInput(topLevel, std::move(in));
}
void InputFocus(HWND control) { QueueInput(control, core::Input{core::InputKind::Focus}); }
void InputEditText(HWND edit, const std::string& text) {
  core::Input in{core::InputKind::EditText};
  in.text = text;
  QueueInput(edit, std::move(in));
}
void InputSystemCommand(HWND window, UINT id) {
  core::Input in{core::InputKind::SystemCommand};
  in.key = id;
  QueueInput(window, std::move(in));
}
void InputClose(HWND window) { QueueInput(window, core::Input{core::InputKind::Close}); }
void InputMinimized(HWND window, bool minimized) {
  core::Input in{core::InputKind::Minimized};
  in.flag = minimized;
  QueueInput(window, std::move(in));
}

// ---------------------------------------------------------------------------
// Classes and windows
// ---------------------------------------------------------------------------
ATOM RegisterClass(const WNDCLASS* wc) {
  if (FaultFires(Fault::RegisterClass) || !wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  auto& classes = S().classes;
  for (auto& c : classes)
    if (c.name == wc->lpszClassName) return 0;
  classes.push_back(core::WindowClassEntry{wc->lpszClassName, *wc});
  return static_cast<ATOM>(classes.size());
}

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU menu, HINSTANCE, void*) {
  if (FaultFires(Fault::CreateWindow) || !className) return nullptr;
  if (parent && !core::IsLive(parent)) return nullptr;
  std::string name = className;
  std::string upper = name;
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
    for (auto& c : S().classes)
      if (c.name == name) entry = &c;
    if (!entry) return nullptr;
    kind = WindowKind::Registered;
  }
  if ((style & WS_CHILD) && !parent) return nullptr;
  int id = (style & WS_CHILD) ? static_cast<int>(reinterpret_cast<intptr_t>(menu)) : -1;
  HWND w = core::CreateWindowObject(kind, name, windowName, style, x, y, width, height, parent, id);
  if (entry) {
    w->proc = entry->wc.lpfnWndProc;
    w->icon = entry->wc.hIcon;
  }
  if (S().backend) S().backend->WindowCreated(w);
  if (entry) SendMessage(w, WM_CREATE, 0, 0);
  return core::IsLive(w) ? w : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  if (!core::IsLive(hwnd)) return 0;
  core::State& s = S();
  // Owned top-level windows (dialogs) go first, as the platform does.
  std::vector<HWND> owned;
  for (HWND t : s.topLevels)
    if (t->owner == hwnd) owned.push_back(t);
  for (HWND t : owned) {
    t->modalEnded = true;
    DestroyWindow(t);
  }
  if (hwnd->proc) SendMessage(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> kids = hwnd->children;
  for (HWND c : kids) DestroyWindow(c);
  if (hwnd->parent && core::IsLive(hwnd->parent)) {
    auto& siblings = hwnd->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
    if (hwnd->parent->focus == hwnd) hwnd->parent->focus = nullptr;
  }
  core::KillTimersOf(hwnd);
  hwnd->destroyed = true;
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
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? 1 : 0;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

HWND SetFocus(HWND hwnd) {
  HWND active = ActiveWindow();
  HWND old = active ? active->focus : nullptr;
  if (core::IsLive(hwnd)) core::MoveFocus(hwnd);
  return old;
}

HWND GetFocus() {
  HWND active = ActiveWindow();
  return active && core::IsLive(active->focus) ? active->focus : nullptr;
}

// The standard text and state messages of windows and controls.
namespace core {
LRESULT DefaultMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      hwnd->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      NotifyChange(hwnd, WindowChange::Text);
      return 1;
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      CopyText(reinterpret_cast<char*>(lParam), wParam, hwnd->text.c_str());
      return static_cast<LRESULT>(std::strlen(reinterpret_cast<char*>(lParam)));
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(hwnd->text.size());
    case BM_GETCHECK:
      return hwnd->kind == WindowKind::Button ? hwnd->check : 0;
    case BM_SETCHECK:
      if (hwnd->kind == WindowKind::Button && hwnd->check != (wParam ? 1 : 0)) {
        hwnd->check = wParam ? 1 : 0;
        NotifyChange(hwnd, WindowChange::Check);
      }
      return 0;
    default:
      return 0;
  }
}
}  // namespace core

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!core::IsLive(hwnd)) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        SendMessage(hwnd, WM_CLOSE, 0, 0);
      } else if ((wParam & 0xFFF0) == SC_MINIMIZE && !hwnd->minimized) {
        hwnd->minimized = true;
        core::NotifyChange(hwnd, WindowChange::Minimized);
      }
      return 0;
    default:
      return core::DefaultMessage(hwnd, message, wParam, lParam);
  }
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!core::IsLive(hwnd)) return 0;
  switch (hwnd->kind) {
    case WindowKind::Registered:
      return hwnd->proc ? hwnd->proc(hwnd, message, wParam, lParam) : DefWindowProc(hwnd, message, wParam, lParam);
    case WindowKind::Dialog: {
      BOOL handled = hwnd->dialogProc ? hwnd->dialogProc(hwnd, message, wParam, lParam) : 0;
      // For WM_INITDIALOG the result says whether the dialog manager sets the focus.
      if (handled || !core::IsLive(hwnd) || message == WM_INITDIALOG) return handled;
      return core::DefaultMessage(hwnd, message, wParam, lParam);
    }
    default:
      return core::DefaultMessage(hwnd, message, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------
// Menus and images
// ---------------------------------------------------------------------------
HMENU GetSystemMenu(HWND hwnd, BOOL) {
  if (!core::IsLive(hwnd) || hwnd->parent) return nullptr;
  if (!hwnd->systemMenu) {
    auto menu = std::make_unique<MenuObject>();
    menu->owner = hwnd;
    hwnd->systemMenu = menu.get();
    S().menus.push_back(std::move(menu));
  }
  return hwnd->systemMenu;
}

namespace {
MenuItem MakeMenuItem(UINT flags, UINT id, LPCSTR item) {
  MenuItem entry{flags & ~MF_BYPOSITION, id, {}, nullptr};
  if (flags & MF_BITMAP) {
    entry.bitmap = reinterpret_cast<HBITMAP>(item);
  } else if (!(flags & MF_SEPARATOR) && item) {
    entry.text = item;
  }
  return entry;
}

// Index of the item meant by `item`, or -1.
long FindMenuItem(HMENU menu, UINT item, UINT flags) {
  if (flags & MF_BYPOSITION) return item < menu->items.size() ? static_cast<long>(item) : -1;
  for (size_t i = 0; i < menu->items.size(); ++i)
    if (!(menu->items[i].flags & MF_SEPARATOR) && menu->items[i].id == item) return static_cast<long>(i);
  return -1;
}
}  // namespace

BOOL AppendMenu(HMENU menu, UINT flags, UINT id, LPCSTR item) {
  if (!menu) return 0;
  menu->items.push_back(MakeMenuItem(flags, id, item));
  if (core::IsLive(menu->owner)) core::NotifyChange(menu->owner, WindowChange::Menu);
  return 1;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, LPCSTR item) {
  if (!menu) return 0;
  size_t at = menu->items.size();
  if (flags & MF_BYPOSITION) {
    if (position < at) at = position;
  } else {
    long found = FindMenuItem(menu, position, flags);
    if (found < 0) return 0;
    at = static_cast<size_t>(found);
  }
  menu->items.insert(menu->items.begin() + static_cast<long>(at), MakeMenuItem(flags, id, item));
  if (core::IsLive(menu->owner)) core::NotifyChange(menu->owner, WindowChange::Menu);
  return 1;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  if (!menu) return 0;
  long found = FindMenuItem(menu, item, flags);
  if (found < 0) return 0;
  menu->items.erase(menu->items.begin() + found);
  if (core::IsLive(menu->owner)) core::NotifyChange(menu->owner, WindowChange::Menu);
  return 1;
}

namespace {
HGDIOBJ FindOrMakeGdi(GdiObject::Kind kind, const ImageResource* image, int stockId) {
  for (auto& g : S().gdiObjects)
    if (g->kind == kind && g->image == image && g->stockId == stockId) return g.get();
  S().gdiObjects.push_back(std::make_unique<GdiObject>(GdiObject{kind, image, stockId}));
  return S().gdiObjects.back().get();
}
}  // namespace

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
  const ImageResource* image = instance && name ? FindImageResource(instance, name) : nullptr;
  if (!image || image->isBitmap) return nullptr;
  return FindOrMakeGdi(GdiObject::Icon, image, 0);
}

HCURSOR LoadCursor(HINSTANCE, LPCSTR) { return FindOrMakeGdi(GdiObject::Cursor, nullptr, 0); }

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
  const ImageResource* image = instance && name ? FindImageResource(instance, name) : nullptr;
  if (!image || !image->isBitmap) return nullptr;
  return FindOrMakeGdi(GdiObject::Bitmap, image, 0);
}

BOOL DeleteObject(HGDIOBJ object) { return object ? 1 : 0; }

HGDIOBJ GetStockObject(int which) { return FindOrMakeGdi(GdiObject::Brush, nullptr, which); }
