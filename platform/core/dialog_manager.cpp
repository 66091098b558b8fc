// The dialog manager: what user input does to windows and controls.
//
// Controls behave as the classic platform's: an auto check box toggles itself, an auto
// radio button checks itself and unchecks the rest of its group (from a WS_GROUP
// control to the next), a push button reports BN_CLICKED, an edit box reports
// EN_KILLFOCUS to its parent when the focus leaves it. Tab moves between tab stops,
// the arrow keys within a group of radio buttons, a mnemonic to the control it names
// (a letter that several controls share only moves the focus on to the next of them);
// Enter gives the default button's id, Escape IDCANCEL; Up and Down in an edit box go
// to its dialog as WM_VSCROLL, as an up-down control's would. Disabled controls, and windows
// under a modal dialog or box, take no input.
#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/api.h"
#include "platform/core/core_internal.h"

using core::TheCore;

namespace core {

namespace {

void SendNotify(HWND control, WORD code) {
  if (control->parent && control->id != -1)
    SendMessage(control->parent, WM_COMMAND, static_cast<WPARAM>(control->id & 0xFFFF), MAKELPARAM(0, code));
}

// Whether the window may take user input now: it and its top-level are enabled, the
// top-level is the active one, and no message box or file dialog is open above it.
bool AcceptsInput(HWND w) {
  CoreState& s = TheCore();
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

// A stop of the Tab key: the control that takes the focus, and the index in the
// top-level window's children of the control that places it in the order.
struct TabStop {
  HWND control;
  size_t index;
};

// The stops of `top` in order. A control with WS_TABSTOP that can take the focus is
// one; a group of radio buttons of which any has WS_TABSTOP is one stop, placed at its
// first button, whose control is the checked button (else the first that can take the
// focus), so that Tab enters the group once and the arrows move within it.
std::vector<TabStop> TabStops(HWND top) {
  std::vector<TabStop> stops;
  auto& kids = top->children;
  for (size_t i = 0; i < kids.size(); ++i) {
    HWND c = kids[i];
    if (!IsRadioButton(c)) {
      if ((c->style & WS_TABSTOP) && CanFocus(c)) stops.push_back(TabStop{c, i});
      continue;
    }
    const std::vector<HWND> group = GroupOf(c);
    HWND firstRadio = nullptr;
    bool tabStop = false;
    HWND checked = nullptr;
    HWND firstFocusable = nullptr;
    for (HWND member : group) {
      if (!IsRadioButton(member)) continue;
      if (!firstRadio) firstRadio = member;
      tabStop = tabStop || (member->style & WS_TABSTOP);
      if (!CanFocus(member)) continue;
      if (!firstFocusable) firstFocusable = member;
      if (member->check && !checked) checked = member;
    }
    if (c != firstRadio || !tabStop) continue;
    if (HWND entry = checked ? checked : firstFocusable) stops.push_back(TabStop{entry, i});
  }
  return stops;
}

// The index that places `w` in the Tab order: a radio button stands at its group's
// first button.
size_t TabIndexOf(HWND top, HWND w) {
  auto& kids = top->children;
  size_t index = static_cast<size_t>(std::find(kids.begin(), kids.end(), w) - kids.begin());
  if (index < kids.size() && IsRadioButton(w)) {
    for (HWND member : GroupOf(w)) {
      if (!IsRadioButton(member)) continue;
      index = static_cast<size_t>(std::find(kids.begin(), kids.end(), member) - kids.begin());
      break;
    }
  }
  return index;
}

}  // namespace

HWND NextTabStop(HWND top, HWND from, bool backwards) {
  const std::vector<TabStop> stops = TabStops(top);
  if (stops.empty()) return nullptr;
  const auto& kids = top->children;
  if (!from || std::find(kids.begin(), kids.end(), from) == kids.end())
    return backwards ? stops.back().control : stops.front().control;
  const size_t at = TabIndexOf(top, from);
  if (backwards) {
    for (auto it = stops.rbegin(); it != stops.rend(); ++it)
      if (it->index < at) return it->control;
    return stops.back().control;  // round to the last
  }
  for (const TabStop& stop : stops)
    if (stop.index > at) return stop.control;
  return stops.front().control;  // round to the first
}

namespace {

// What a mnemonic letter leads to: the control that takes the focus, and whether the
// letter is the control's own (a button's or check box's text) rather than a label's
// or a group box's, which only name the control they lead into.
struct MnemonicTarget {
  HWND control = nullptr;
  bool own = false;
};

// The control that the mnemonic of `c` leads to, when `c` has one for `letter` and that
// control can take input now.
MnemonicTarget MnemonicTargetOf(HWND top, size_t index, char letter) {
  auto& kids = top->children;
  HWND c = kids[index];
  if (c->kind == WindowKind::Edit || IsStaticIcon(c) || !c->visible) return {};
  if (MnemonicOf(c->text) != letter) return {};
  if (c->kind == WindowKind::Static) {
    // A label names the control right after it; a disabled one takes nothing.
    for (size_t j = index + 1; j < kids.size(); ++j)
      if (TakesFocus(kids[j])) return {CanFocus(kids[j]) ? kids[j] : nullptr, false};
    return {};
  }
  if (IsGroupBox(c)) {
    // A group box leads into its group: the checked button, else the first that can
    // take the focus, up to the next group box.
    HWND first = nullptr;
    for (size_t j = index + 1; j < kids.size() && !IsGroupBox(kids[j]); ++j) {
      if (!CanFocus(kids[j])) continue;
      if (IsRadioButton(kids[j]) && kids[j]->check) return {kids[j], false};
      if (!first) first = kids[j];
    }
    return {first, false};
  }
  return {c->enabled ? c : nullptr, true};
}

// The controls that a mnemonic letter leads to, searching onwards from the focus, each
// once: the first is the one the next press goes to.
std::vector<MnemonicTarget> MnemonicTargets(HWND top, char letter) {
  std::vector<MnemonicTarget> targets;
  auto& kids = top->children;
  long n = static_cast<long>(kids.size());
  long start = -1;
  for (long i = 0; i < n; ++i)
    if (kids[static_cast<size_t>(i)] == top->focus) start = i;
  for (long step = 1; step <= n; ++step) {
    size_t i = static_cast<size_t>((start + step) % n);
    MnemonicTarget target = MnemonicTargetOf(top, i, letter);
    if (!target.control) continue;
    bool seen = false;
    for (const MnemonicTarget& other : targets) seen = seen || other.control == target.control;
    if (!seen) targets.push_back(target);
  }
  return targets;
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
    std::vector<MnemonicTarget> targets = MnemonicTargets(top, letter);
    if (targets.empty()) return;
    HWND target = targets.front().control;
    // A letter that several controls share only moves the focus on to the next of
    // them, so that a user who cannot see the dialog never changes a setting by
    // pressing it again. A letter of one button or check box alone presses it.
    if (targets.size() > 1 || !targets.front().own || target->kind == WindowKind::Edit) {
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
      } else {
        // A window that is no dialog has no cancel button: its procedure gets the key.
        SendMessage(top, WM_KEYDOWN, VK_ESCAPE, 0);
      }
      return;
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT: {
      // Up and Down in an edit box step its number, when its dialog takes them.
      if (focus && focus->kind == WindowKind::Edit && (key == VK_UP || key == VK_DOWN) && focus->parent) {
        SendMessage(focus->parent, WM_VSCROLL, key == VK_UP ? SB_LINEUP : SB_LINEDOWN, reinterpret_cast<LPARAM>(focus));
        return;
      }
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
    default: return;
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
    case InputKind::End:
      // Whatever is open: the window's destruction ends every modal loop with the quit.
      DestroyWindow(TopLevelOf(target));
      return;
    case InputKind::Pointer:
    case InputKind::KeyboardFocus:
      // What the user points at or holds the focus on, told to a button that asks, so
      // that its program can get ready for a press; a disabled button is told too, as
      // it may be enabled while the pointer rests on it.
      if (IsPushButton(target) && (target->style & BS_NOTIFY)) {
        const bool pointer = input.kind == InputKind::Pointer;
        SendNotify(target, pointer ? (input.flag ? BN_POINTERENTER : BN_POINTERLEAVE)
                                   : (input.flag ? BN_SETFOCUS : BN_KILLFOCUS));
      }
      return;
    case InputKind::Minimized:
      if (target->minimized != input.flag) {
        target->minimized = input.flag;
        NotifyChange(target, WindowChange::Minimized);
      }
      return;
  }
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
void InputEnd(HWND window) { QueueInput(window, core::Input{core::InputKind::End}); }
void InputPointer(HWND control, bool over) {
  core::Input in{core::InputKind::Pointer};
  in.flag = over;
  QueueInput(control, std::move(in));
}
void InputKeyboardFocus(HWND control, bool has) {
  core::Input in{core::InputKind::KeyboardFocus};
  in.flag = has;
  QueueInput(control, std::move(in));
}
void InputMinimized(HWND window, bool minimized) {
  core::Input in{core::InputKind::Minimized};
  in.flag = minimized;
  QueueInput(window, std::move(in));
}

// ---------------------------------------------------------------------------
// Focus
// ---------------------------------------------------------------------------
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
